#pragma once
// What only the journal asks of a back-end, beside the calls every program makes: its own
// append file, a file kept by a second name instead of a copy, an append cut back, and
// changes made in two steps, looked at and then made, so that the journal notes each one
// between the two without the back-end ever calling up into it. The real and the in-memory
// back-ends implement it; nothing above the journal holds one but to hand it down.

#include "file_system.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A file kept open for appending (the night's record): only its owner writes it.
class AppendLog {
  public:
    virtual ~AppendLog() = default;
    // One write; throws IoError naming the file when it fails.
    virtual void append(std::string_view bytes) = 0;
    virtual void syncData() = 0;
    virtual void cut(std::uint64_t size) = 0;
};

// A file of our own held for writing over its start again and again (a progress record);
// closed when dropped.
class HeldFile {
  public:
    virtual ~HeldFile() = default;
    virtual void writeOver(std::string_view bytes) = 0;
};

// Where a file of our own (made for us alone, never through a link) is written over its start
// many times without being cut, a mailbox's progress record of fixed width: the back-end, or
// the journal's layer over it, which notes each write.
class ProgressFiles {
  public:
    virtual ~ProgressFiles() = default;
    virtual std::unique_ptr<HeldFile> holdForWritingOver(const std::string& path) = 0;
};

// Where an append would go, as the file stands when looked at.
struct AppendLook {
    bool exists = false;    // false: the file is missing and the append makes it
    std::uint64_t size = 0; // the file's size
    std::uint64_t at = 0;   // where the bytes go: the DOS end marks at the end are written over
    std::string marks;      // the end marks written over
    std::string bytes;      // what goes there: with textLines, a line end first when needed
};

// An append looked at, not yet made: the file is held as it was looked at.
class PendingAppend {
  public:
    virtual ~PendingAppend() = default;
    virtual const AppendLook& look() const = 0;
    // Appends look().bytes where the look found the end, unless the file is no longer
    // look().size long (another program appended meanwhile): then nothing is written, the
    // file is looked at again (look() tells where the bytes would go now) and false returned;
    // with lastLook they are appended whatever. With nothing to write over, the bytes go
    // where the file ends as they are written, so an append of the game's after the look
    // lands before them, never under them. at: where they went.
    virtual bool make(bool lastLook, std::uint64_t& at) = 0;
};

// A rewrite looked at and made ready, not yet made: the way the back-end will take is known
// before a byte moves. Dropped without being made, it leaves the file as it was.
class PendingRewrite {
  public:
    // rename: a new file renamed over the old one, which stays as it was under any second
    // name. inPlace: the file written over itself (a link, more names, a folder we may not
    // write). writeOverThenCut: the new bytes go over the start in one write that no kill
    // splits, then the rest of the old content beyond them is cut; on the way the file holds
    // the new bytes followed by the rest of former().
    enum class Way { rename, inPlace, writeOverThenCut };
    virtual ~PendingRewrite() = default;
    virtual Way way() const = 0;
    // writeOverThenCut: the content written over, as read when made ready.
    virtual std::string_view former() const = 0;
    // Makes the rewrite. With a readSize given when made ready, a file whose size or identity
    // is no longer that one is left as it is and false returned (the new bytes were worked
    // out from an older content); a file rewritten in place is not looked at again. The old
    // file of a rename may be handed back, still open.
    virtual bool make(std::unique_ptr<ReplacedFile>* replaced) = 0;
};

class JournalDisk : public FileSystem, public ProgressFiles {
  public:
    // An append in two steps. The look throws as the append would (a missing file not to be
    // made, a foreign link, a read-only file). bytes must outlive the pending append.
    virtual std::unique_ptr<PendingAppend> startAppend(const std::string& path,
                                                       std::string_view bytes,
                                                       bool createWhenMissing, bool textLines) = 0;
    // A rewrite in two steps that does not sync: the journal syncs every file at its commit.
    // mayWriteOver: the former content is held apart from the file, so a small plain file
    // may be written over then cut. bytes must outlive the pending rewrite.
    virtual std::unique_ptr<PendingRewrite> startRewrite(const std::string& path,
                                                         std::string_view bytes, bool mayWriteOver,
                                                         std::optional<std::uint64_t> readSize) = 0;
    // Takes a file back to its first keep bytes followed by tail, synced: undoing appends.
    virtual void cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) = 0;
    // Flushes everything on the file system holding directory at once; false when that
    // cannot be had.
    virtual bool syncWholeFileSystem(const std::string& directory) = 0;
    // Opens a file of our own for appending (made for us alone, never through a link).
    virtual std::unique_ptr<AppendLog> openAppendLog(const std::string& path) = 0;
    // Makes a new folder, readable by us alone, named prefix followed by six letters no other
    // folder has; returns its name.
    virtual std::string makeNewFolder(const std::string& prefix) = 0;
    // Gives the file a second name, keptPath, in a folder of our own (made for us alone when
    // missing), so a rename over the file leaves the old one as it was. False, with nothing
    // made, when it cannot be kept so: not a plain file with one name, another file system,
    // a folder that is not ours.
    virtual bool keepByLink(const std::string& path, const std::string& keptPath) = 0;
    // Removes such a folder with what it holds; a missing one is no error.
    virtual void dropKeptFolder(const std::string& folder) = 0;
};
