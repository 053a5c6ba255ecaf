#pragma once
// The journal: what a night has changed so far, kept in the engine's directory (night.rec)
// while it runs, so a killed or failed night can be taken back or finished. Its one
// interface: begin (beginNightRecord), intend (noteArrivals, noteDueWrites), note (every
// change, noted by the RecordingFileSystem layer before it is made), commit
// (finishNightRecord). It reaches the disk through a JournalDisk, which knows nothing of it.
//
// What stands on the disk before each kind of change, and why a kill at any instant leaves
// the night either taken back or finished:
//  1. Begin: the header entry is synced before the night's first change. A journal without
//     a whole header names no file, and its night changed nothing.
//  2. Every entry is appended before the change it allows. An entry torn by a kill ends the
//     journal; it never allowed its change, and a journal carried on cuts it off first.
//  3. Append: before a file is first appended to, its size and the bytes the appends go over
//     (DOS end marks) are in the journal; taking back cuts the file there and puts them back.
//     A killed append stops only at a page boundary: the state at each one it crosses is noted.
//  4. Rewrite by temporary and rename, or removal: the old file is first kept by a second name
//     in night.rec.keep/ (the link and its entry reach the disk ahead of the rename, on a
//     journalled file system), or copied into the journal and synced. Until the rename the
//     file is as it was; after it the old one is still there to be put back.
//  5. Write over then cut (a small file whose former content is held apart, by 4): the state
//     between the two steps and the one after are noted, so either is known as the night's.
//  6. Write in place of more than a sector: the new bytes are in the journal, so a file mixed
//     of old and new bytes is told as the night's own.
//  7. After every change the journal holds the state it leaves (size and fingerprint), so a
//     later run tells a file as the night left it from one somebody changed since.
//  8. Intents, work that belongs together: arrivals (their records and their list) and a
//     compaction's due writes (player.dat, then the mail moves and renumbering) are noted whole
//     and synced before the first of them; a note after the first says it was made, one after
//     all says they are done. A run after a kill finishes them when the first was made (noted,
//     or told from its file), and makes none of them otherwise.
//  9. Commit: every changed file and directory is synced, then the journal is removed, then
//     the kept files: a journal never names a kept file that is gone.
// 10. Recovery: with every file in a state the night left it, everything is put back, newest
//     first, every kept file checked before any file is touched; with any file changed since,
//     what the night wrote stays, its intents are finished and the journal is dropped.
// 11. brevedit's save after a Delete keeps its due writes (8) in a journal of its own,
//     npcsave.rec: they are finished by the next save or night, never taken back, so a
//     stopped night's journal never takes that save back with it.
// 12. A mailbox being read: before each message is handed out, mailbox.pos says how many of
//     its lines are taken (one write over itself, never torn, see mailbox_progress.h); before
//     held changes empty mailboxes, it names them all. A run after a kill drops those lines,
//     only from a mailbox still as it was opened, so no message is handled twice.

#include "io_error.h"
#include "journal_disk.h"
#include "journal_format.h"
#include "text_file.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The record's name in the engine's directory.
extern const char* const nightRecordFile;
// The folder beside the record where the files the night replaced are kept by a second name.
std::string keptFolderOf(const std::string& recordPath);

// A change about to be made, as the journal notes it.
struct FileChange {
    // writeOverThenCut: see PendingRewrite (journal_disk.h).
    enum class Kind { append, rewrite, rewriteInPlace, writeOverThenCut, remove };
    Kind kind = Kind::append;
    std::string path;         // the name the file is really found under
    std::string_view bytes;   // what is appended, or the whole new content
    std::uint64_t offset = 0; // append: where the new bytes go (end marks are written over)
    // writeOverThenCut: the content written over. append: the file's bytes from offset to
    // its end (the end marks written over), so its size needs no second look; none when the
    // file was not looked at.
    std::optional<std::string_view> former = std::nullopt;
};

// The record as read back: the night, where it stopped, and how to put every file back.
struct NightLog {
    // Its first entry reached the disk. A record killed before that names no file: its night
    // changed nothing yet.
    bool begun = false;
    std::string night; // the date the night ran
    std::string hostDirectory;
    long long dayNumber = 0;
    int npcRecord = 0; // the NPC whose day was under way; 0 before the first
    std::string npcName;
    struct File {
        std::string path;
        std::optional<std::string> former; // the content before the night; none: missing
        bool appendedOnly = false;         // former is then the bytes up to `keep`, plus tail
        std::uint64_t keep = 0;
        std::string tail;
        std::uint64_t from = 0; // where the states' fingerprints start while only appended to
        std::vector<FileState> states; // after each of the night's changes, in order
        // The old file kept by a second name ("" for none): former is then its first
        // keptLength bytes followed by keptTail, and must come out as keptState.
        std::string kept;
        std::uint64_t keptLength = 0;
        std::string keptTail;
        FileState keptState;
    };
    std::vector<File> files; // in the order the night first changed them
    // Arrivals appended to the player file whose list was not yet rewritten.
    struct Arrivals {
        std::string playerPath;
        std::string appended;
        std::uint64_t appendedAt = 0; // the player file's size before them; 0: not noted
        std::string listPath;
        std::optional<std::string> list; // the list's new content; none: removed
        long long date = 0;
        bool done = false;
    };
    std::optional<Arrivals> arrivals;
    // Whole-file writes that belong together, noted before the first was made; the first
    // decides whether the others are due (see noteDueWrites).
    struct DueWrites {
        std::size_t announced = 0; // how many the note holds: fewer read back is a torn note
        std::vector<WholeFileWrite> writes;
        std::vector<FileState> before; // each file's state when they were noted
        bool firstMade = false;        // the first write is known to be made
        bool done = false;
    };
    std::optional<DueWrites> dueWrites;
};

// Hears of every change the night makes through the recording file system it feeds.
struct NightRecord {
    NightRecord() = default;
    NightRecord(const NightRecord&) = delete;
    NightRecord& operator=(const NightRecord&) = delete;

    std::string path;
    std::string night;
    long long dayNumber = 0;
    std::string hostDirectory;
    JournalDisk* disk = nullptr;     // where the night's files and the record itself lie
    std::unique_ptr<AppendLog> file; // open once the night has changed a file
    bool active = false;             // between beginNightRecord and its end
    struct Tracked {
        std::size_t number = 0; // its place in order, which later entries name it by
        bool appendedOnly = false;
        std::uint64_t keep = 0;
        std::string tail;
        std::optional<FileState> state; // none: to be read from the disk again
        // The former content is held apart from the file (a copy, a second name the file no
        // longer is, or nothing to hold: it was missing), so it may be written over in place.
        bool apart = false;
        // Carried on from a stopped night whose old file was kept by a second name the file
        // may still be: copied into the record before anything writes over it.
        std::optional<std::string> keptFormer;
    };
    std::map<std::string, Tracked> files;
    std::vector<std::string> order;
    int npcRecord = 0;
    std::string npcName;
    // The NPC under way is written into the record with the next entry, not on its own: a day
    // that changes nothing costs the record nothing.
    bool npcUnwritten = false;
};

// Reads the record; one that is a link is refused.
NightLog readNightLog(FileSystem& fs, const std::string& path);
// Refuses (IoError naming the record) a record made for another game directory, or naming
// any file outside the engine's and the game's directories: the night's record decides what
// gets rewritten, so it may only ever speak of those.
void requireConfined(FileSystem& fs, const NightLog& log, const std::string& recordPath,
                     const std::string& engineDirectory, const std::string& hostDirectory);
// The content a file kept by a second name had when the night found it; IoError naming the
// kept file when it is missing or is not what the record noted.
std::string keptFormerOf(FileSystem& fs, const NightLog::File& file);

// Starts keeping account of the night's changes, which reach it through a
// RecordingFileSystem over disk handed the record. An existing record (a night that was stopped
// and not taken back) is carried on, so taking back still goes back to how the first of those
// nights found the files.
void beginNightRecord(NightRecord& record, JournalDisk& disk, const std::string& path,
                      const std::string& night, long long dayNumber,
                      const std::string& hostDirectory);
// Notes a change before it is made (see the invariants above); nothing while the record is
// not kept.
void noteChange(NightRecord& record, const FileChange& change);
// True when the record holds the file's former content apart from the file itself (a copy,
// or the old file kept under a second name that the file no longer is): a small file is then
// written over in place, without a temporary file and a rename. Before that, a rewrite goes
// by a new file renamed over the old, so the old one stays as it was.
bool holdsFormerOf(const NightRecord& record, const std::string& path);
// The notes below do nothing without a record being kept (null, or not begun).
// The NPC whose day is being played, for the message about a stopped night. It reaches the
// record with the next change (or when the night ends with an error), so a killed night names
// the NPC in whose day the last change was made.
void noteNightNpc(NightRecord* record, int recordNumber, const std::string& name);
// At the end of a night that saved the player file: syncs every changed file and its
// directory once, then removes the record. A failure after the removal (the directory's
// sync) no longer undoes the night: it is returned, for a warning.
std::optional<IoError> finishNightRecord(NightRecord& record);
// Stops keeping account without removing the record (the night ended with an error).
void leaveNightRecord(NightRecord& record);
// Removes the record, then the files it kept: a record never names a kept file that is gone.
void removeNightRecord(JournalDisk& fs, const std::string& path);

// Clears what a night killed while it ended left beside a record already gone: the files it
// kept by a second name.
void dropKeptFiles(JournalDisk& disk, const std::string& recordPath);

// Writes that need no journal and no sync each (a web site's pages, made again from the
// game's files every night): each replaced whole by a rename without a sync of its own, then
// all made lasting at once by one sync of the file system holding the first folder, or where
// that cannot be had, file by file and then folder by folder.
void replaceSyncedLater(JournalDisk& disk, const std::string& path, std::string_view bytes);
void syncAllAtOnce(JournalDisk& disk, const std::vector<std::string>& files,
                   const std::vector<std::string>& folders);

// Arrivals come in two steps, the records appended to the player file and then the list
// rewritten (or removed). The record holds both before the first, so the run after a kill
// finishes the list instead of adding the same NPCs twice. appendedAt is the player file's
// size before them: the game may have added a player behind them since.
void noteArrivals(NightRecord* record, const std::string& playerPath, std::uint64_t appendedAt,
                  std::string_view appended, const std::string& listPath,
                  const std::optional<std::string>& list, long long date);
void noteArrivalsDone(NightRecord* record);
// For a stopped night whose files are kept: brings a list it left behind up to date. Returns
// the date (yyyymmdd) of the arrivals it made, 0 when it made none.
long long finishStoppedArrivals(FileSystem& fs, const NightLog& log);

// Compacting the player file rewrites it and then moves the mail files and renumbers the
// files that name players by place. A kill between those leaves the mail under the wrong
// players, so the whole set is noted before the first write (the player file) and a run
// after a kill finishes it.
void noteDueWrites(NightRecord* record, const std::vector<WholeFileWrite>& writes);
// After the first write: the file it made may be added to before a rerun (a player signs up),
// so from here on the others are due whatever that file holds.
void noteFirstDueWriteMade(NightRecord* record);
void noteDueWritesDone(NightRecord* record);
// Finishes the due writes of a stopped night whose files are kept: only when its first write
// was made (noted so, or its file is as the note wants it, of that size and changed in place
// since, or that content with more appended since); when that file is still as before, or
// as before with more appended, none was made. A file changed since by someone else
// keeps what was added to it behind what the night had found (put behind the due content),
// or is left alone; the paths left alone are returned.
std::vector<std::string> finishStoppedDueWrites(FileSystem& fs, const NightLog& log);

// A save made outside the night that moves mail with its players (brevedit's after a
// Delete) keeps a record of its own beside the night's, holding only its due writes: a night's
// record may be standing there, stopped and waiting to be taken back, and must not take the
// save back with it.
extern const char* const saveRecordFile;
// Makes the writes as one change: noted in the record at recordPath (synced) before the first,
// and the record removed once every write is made and on the disk.
void makeRecordedWrites(JournalDisk& fs, const std::string& recordPath,
                        const std::string& hostDirectory,
                        const std::vector<WholeFileWrite>& writes);
// Finishes the writes of such a save stopped part way, then removes its record; nothing when
// there is none. The record is held to the engine's and the game's directories first. Returns
// the files changed since by someone else and left alone.
std::vector<std::string> finishStoppedSave(JournalDisk& fs, const std::string& recordPath,
                                           const std::string& engineDirectory,
                                           const std::string& hostDirectory);

// Settling a stopped night whose record is read (and held to its directories).
// Takes it back: every file put back, the temporary files a kill left in directories (and in
// those of the files it names) for the names ours() accepts removed, then the record.
void takeBackNight(JournalDisk& disk, const NightLog& log, const std::string& recordPath,
                   const std::vector<std::string>& directories,
                   const std::function<bool(const std::string& name)>& ours);
// Where files changed since: what the night wrote stays, the work it had begun is finished
// (arrivals, a compaction's due writes, the mailbox being read), and the record goes.
struct FinishedNight {
    long long arrivalsMadeOn = 0;       // the date (yyyymmdd) of the arrivals it made; 0: none
    std::vector<std::string> leftAlone; // changed since by someone else, their due writes not made
};
FinishedNight finishStoppedNight(JournalDisk& disk, const NightLog& log,
                                 const std::string& recordPath, const std::string& engineDirectory,
                                 const std::string& hostDirectory);

// The files whose content is not what the night left them as: none means the night can be
// taken back.
std::vector<std::string> filesChangedSince(FileSystem& fs, const NightLog& log);
// Puts every file back as the night found it; a file already as it was is not touched.
void restoreFiles(JournalDisk& fs, const NightLog& log);
