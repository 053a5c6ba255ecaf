#pragma once
// Every exit code the four programs give, in one table. A failed file operation exits
// with its errno value (1 to 63 on Linux), so the programs' own codes lie above that
// range, in the sysexits.h style, where cron and scripts can tell them apart.

constexpr int exitOk = 0;               // a night, a fixed message, --help
constexpr int exitEndOfInput = 3;       // an interactive program's input ended
constexpr int exitUsage = 64;           // a wrong argument (EX_USAGE)
constexpr int exitInternal = 70;        // an error nobody expected (EX_SOFTWARE)
constexpr int exitLocked = 75;          // another run holds the engine's lock (EX_TEMPFAIL)
constexpr int exitCheckFailed = 78;     // brevock --check found what would stop a night
constexpr int exitRollbackRefused = 79; // --rollback found files changed since the night

// brevock --strict: the night's expected stops, which otherwise exit 0, each with a code of
// its own, for a scheduler that alerts on a failure.
constexpr int exitStrictOnline = 90;       // a record of player.dat is marked on-line
constexpr int exitStrictNoPlayerFile = 91; // no player.dat where brevock.cfg says
constexpr int exitStrictAlreadyRun = 92;   // the night has already run today

// A file that was read but cannot be used. These keep the numbers they have always given
// (those of EINVAL, EIO and EFBIG), so the scripts that know them still do.
constexpr int exitDamagedFile = 22; // a line missing, a word for a number, a torn record
constexpr int exitEmptyFile = 5;    // a player file without a record, a level without monsters
constexpr int exitTooLarge = 27;    // more records than the program can hold

// A file refused as it stands. These too keep the numbers they have always given (those of
// ENOENT, EPERM, EEXIST and ELOOP).
constexpr int exitFileMissing = 2;    // a file the program cannot start without (npcbull.cfg)
constexpr int exitOutsideFolders = 1; // a record naming a file outside the game's folders
constexpr int exitNotOurFile = 17;    // a file of the same name that we did not write
constexpr int exitRecordIsLink = 40;  // the night's record, or another user's file, is a link
// A file its owner made read-only, which no run writes (the number of EACCES, which a write
// to one has always given where the permission bites).
constexpr int exitReadOnlyFile = 13;
