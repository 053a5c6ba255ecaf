#pragma once
// The mail an NPC has taken out of a mailbox, so a night killed in the middle never handles a
// message twice. A night's held write names the mailboxes it empties in the journal; a run
// with nothing held keeps it in the engine's directory (mailbox.pos) while the mailbox is
// handled: a head line of fixed width (lines taken, the mailbox's size and fingerprint when
// opened, the length of its path), then the path, written over itself in one write without
// truncating, so a kill never leaves it half old, half new.

#include "file_system.h"
#include "held_writes.h"
#include "journal_disk.h"

#include <cstdint>
#include <string>
#include <vector>

struct NightRecord;

// The progress file's name in the engine's directory.
extern const char* const mailboxProgressFile;

// How far a mailbox was taken out: its first `taken` lines, of the mailbox at path as it was
// opened, size bytes of fingerprint print.
struct MailboxProgress {
    std::size_t taken = 0;
    std::size_t size = 0;
    std::uint64_t print = 0;
    std::string path;
};

// Drops the taken lines from each mailbox still as it was opened (one rewritten since is left
// alone); from is the file that named them, for the refusal of a mailbox outside the game's
// directory.
void dropTakenMail(FileSystem& fs, const std::vector<MailboxProgress>& taken,
                   const std::string& hostDirectory, const std::string& from);

// Before a message is handed out: lines taken so far of the mailbox at path, which held size
// bytes of fingerprint print when opened.
void writeMailboxProgress(HeldFile& file, std::size_t taken, std::size_t size, std::uint64_t print,
                          const std::string& path);
// Puts right a mailbox whose night was killed while it was handled: drops the lines that
// were already taken out. Does nothing when there is no progress file; a progress file
// naming a file outside the game's directory is refused.
void recoverMailboxProgress(FileSystem& fs, const std::string& engineDirectory,
                            const std::string& hostDirectory);

// Every mailbox held changes empty, with all the lines it holds on the disk now as taken.
std::vector<MailboxProgress> mailboxesEmptied(FileSystem& fs,
                                              const std::vector<HeldRewrite>& rewrites);

// Before a write of held changes, the mailboxes it empties are an intent of the night's
// journal, so a kill before their rewrite never has their messages answered twice; a note
// says when the write is over.
struct EmptiedMailboxNotes : HeldWriteJournal {
    explicit EmptiedMailboxNotes(NightRecord& nightRecord) : record(nightRecord) {}
    void beforeWriting(FileSystem& disk, const std::vector<HeldRewrite>& rewrites) override;
    void afterWriting(FileSystem& disk) override;
    NightRecord& record;
    bool noted = false;
};
