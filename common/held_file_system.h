#pragma once
// The NPCs' days change the same few files thousands of times a night: a line of news, a
// reply in a player's mailbox, a bar entry. Held here, those changes reach the disk in one
// go, when the owner says: one append for every file only appended to, one rewrite for every
// file rewritten, whatever the number of changes in between. Until then the disk is as the
// last write left it, and everything read through this layer sees the held changes.
//
// The game goes on beside the night and may write the same files meanwhile; what was read is
// kept and answered again until the next write, and each file is looked at again just before
// its held changes go: an append goes on the end of whatever the file holds then; a file the
// game only appended to since it was read gets the held content with the game's bytes behind
// it (a mailbox loses only the messages taken); a file rewritten by changes worked out from
// its content (rewriteWith) gets them worked out again on the file as it stands (a bar keeps
// the game's entries under the night's). A rewrite is worked out by the disk from the file
// as it reads it then, and again should the game write the file before the new one is in.

#include "file_system.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A file the held changes rewrite or remove, as the disk holds it before they are written.
struct HeldRewrite {
    std::string path;
    bool existed = false;
    std::optional<std::string> before; // the content on the disk, when it was read
    bool removed = false;              // the file goes; otherwise it is rewritten
};

// The bytes a file holds behind before, when it still holds before's last bytes where they
// were (it was only appended to since): empty when it is as it was; none when it changed
// otherwise (shorter, another end). size: the file's size now. Only the last 512 bytes of
// before are read again, so a long file is not read twice.
std::optional<std::string> bytesAddedSince(FileSystem& fs, const std::string& path,
                                           std::string_view before, std::uint64_t& size);

// Hears of a write of the held changes before it starts and once it is over, so the owner
// can note what a kill in the middle would leave half done.
class HeldWriteNotes {
  public:
    virtual ~HeldWriteNotes() = default;
    virtual void beforeWriting(FileSystem& disk, const std::vector<HeldRewrite>& rewrites) = 0;
    virtual void afterWriting(FileSystem& disk) = 0;
};

class HeldFileSystem : public FileSystem {
  public:
    explicit HeldFileSystem(FileSystem& inner, HeldWriteNotes* notes = nullptr)
        : inner_(inner), notes_(notes) {}
    // Held changes not written are lost: a night that stops with an error leaves the disk as
    // the last write left it.
    ~HeldFileSystem() override = default;

    // While it holds (from the start) the changes stay in memory; otherwise every call goes
    // straight to the layer below, so a night's stack can stand before and after the NPCs' days.
    bool holdsChanges() const override { return holding_; }
    void startHolding() { holding_ = true; }
    // What is still held is dropped: write it first (writeHeld) to keep it.
    void stopHolding() {
        forget();
        holding_ = false;
    }
    // The bytes taken into memory since the last write: changes, and what was read and kept.
    std::size_t heldBytes() const { return heldBytes_; }
    // Writes every held change: first the appends, in the order the files were first
    // changed, then the rewrites and removals, so a kill in between leaves no mailbox emptied
    // whose answers were not sent. Afterwards nothing is held.
    void writeHeld();

    std::optional<std::string> resolvedAsListed(const std::string& path) override;
    FileStatus status(const std::string& path) override;
    FileStatus presence(const std::string& path) override;
    bool isForeignLink(const std::string& path) override;
    bool isReadOnly(const std::string& path) override;
    std::string read(const std::string& path) override;
    std::string readFrom(const std::string& path, std::uint64_t offset,
                         std::uint64_t& size) override;
    std::vector<std::string> list(const std::string& directory) override;
    void replace(const std::string& path, std::string_view bytes, ChangeNotes* notes) override;
    void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                bool textLines, ChangeNotes* notes) override;
    void writeOver(const std::string& path, std::string_view bytes, ChangeNotes* notes) override;
    std::unique_ptr<ReplacedFile>
    rewriteWith(const std::string& path, const std::function<std::string(std::string_view)>& change,
                ChangeNotes* notes) override;
    std::unique_ptr<HeldFile> holdForWritingOver(const std::string& path,
                                                 ChangeNotes* notes) override;
    void remove(const std::string& path, ChangeNotes* notes) override;

    // What cannot be held writes what is held first, then goes to the disk.
    void rename(const std::string& from, const std::string& to) override;
    void cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) override;
    void sync(const std::string& path, bool directory) override;
    bool syncWholeFileSystem(const std::string& directory) override;
    std::unique_ptr<AppendLog> openAppendLog(const std::string& path) override;
    void makeFolder(const std::string& path) override;
    void removeFolderTree(const std::string& path) override;
    std::vector<FolderEntry> listEntries(const std::string& directory) override;
    EntryKind kindOf(const std::string& path) override;
    std::string realPath(const std::string& path) override;
    std::string makeNewFolder(const std::string& prefix) override;
    bool keepByLink(const std::string& path, const std::string& keptPath) override;
    void dropKeptFolder(const std::string& folder) override;

  private:
    struct Held {
        FileStatus disk;                 // as found on the disk
        std::optional<std::string> base; // the disk's content, once read
        // A long file read whole but not kept: its size and last bytes then.
        std::uint64_t seenSize = 0;
        std::optional<std::string> seenEnd;
        enum class State { clean, appended, rewritten } state = State::clean;
        // appended: what goes on the end of the disk's file in one append
        std::string tail;
        bool textLines = false;
        // rewritten: the whole new content, or none for a removed file
        std::optional<std::string> content;
        std::size_t order = 0;              // when it was first changed
        std::optional<std::string> diskEnd; // the disk's last bytes, for an appended size
        // rewritten: every change since the read, to be worked out again on the disk's file,
        // while all of them can be (appends and rewriteWith, no plain rewrite).
        std::vector<std::function<std::string(std::string_view)>> redo;
        bool redoable = true;
    };
    static bool existsNow(const Held& held);
    std::uint64_t appendedSize(Held& held, const std::string& path);
    Held& found(const std::string& path);
    std::string& wholeContent(Held& held, const std::string& path);
    void changed(Held& held);
    static std::optional<std::string> merged(const Held& held, std::optional<std::string_view> now);
    void forget();

    FileSystem& inner_;
    HeldWriteNotes* notes_;
    std::map<std::string, Held> files_;
    std::size_t changes_ = 0;
    std::size_t heldBytes_ = 0;
    bool holding_ = true;
};
