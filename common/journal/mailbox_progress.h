#pragma once
// The journal's note of the mail an NPC has taken out of a mailbox, kept in the engine's
// directory (mailbox.pos) while the mailbox is handled: a head line of fixed width (lines
// taken, the mailbox's size and fingerprint when opened, the length of its path), then the
// path. It is written over itself in one write without truncating, so a kill never leaves it
// half old, half new, and a night killed in the middle never handles a message twice.

#include "file_system.h"
#include "held_writes.h"
#include "journal_disk.h"

#include <cstdint>
#include <string>
#include <vector>

// The progress file's name in the engine's directory.
extern const char* const mailboxProgressFile;

// Before a message is handed out: lines taken so far of the mailbox at path, which held size
// bytes of fingerprint print when opened.
void writeMailboxProgress(HeldFile& file, std::size_t taken, std::size_t size, std::uint64_t print,
                          const std::string& path);
// Puts right a mailbox whose night was killed while it was handled: drops the lines that
// were already taken out. Does nothing when there is no progress file; a progress file
// naming a file outside the game's directory is refused.
void recoverMailboxProgress(FileSystem& fs, const std::string& engineDirectory,
                            const std::string& hostDirectory);

// Before held changes are written: notes in the progress file every mailbox they empty, with
// all the lines it holds on the disk now as taken, so a kill before its rewrite never has its
// messages answered twice. False when they empty none.
bool noteMailboxesEmptied(FileSystem& fs, const std::string& engineDirectory,
                          const std::vector<HeldRewrite>& rewrites);

// Before a write of held changes, the mailboxes it empties are noted, so a kill before their
// rewrite never has their messages answered twice; the note goes once the write is over.
struct EmptiedMailboxNotes : HeldWriteJournal {
    explicit EmptiedMailboxNotes(const std::string& engine) : engineDirectory(engine) {}
    void beforeWriting(FileSystem& disk, const std::vector<HeldRewrite>& rewrites) override;
    void afterWriting(FileSystem& disk) override;
    std::string engineDirectory;
    bool noted = false;
};
