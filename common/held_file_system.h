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
#include "held_writes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class HeldFileSystem : public FileSystem {
  public:
    explicit HeldFileSystem(FileSystem& inner, HeldWriteJournal* journal = nullptr)
        : inner_(inner), journal_(journal) {}
    // Held changes not written are lost: a night that stops with an error leaves the disk as
    // the last write left it.
    ~HeldFileSystem() override = default;

    // While it holds (from the start) the changes stay in memory; otherwise every call goes
    // straight to the layer below, so a night's stack can stand before and after the NPCs' days.
    bool holdsChanges() const { return holding_; }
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
    using FileSystem::status;
    FileStatus status(const std::string& path, bool sized) override;
    std::string read(const std::string& path) override;
    std::string readFrom(const std::string& path, std::uint64_t offset,
                         std::uint64_t& size) override;
    // What the disk lists, with the files the held changes make or remove.
    std::vector<FolderEntry> listEntries(const std::string& directory) override;
    void replace(const std::string& path, std::string_view bytes) override;
    void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                bool textLines) override;
    std::unique_ptr<ReplacedFile>
    rewriteWith(const std::string& path,
                const std::function<std::string(std::string_view)>& change) override;
    void remove(const std::string& path) override;

    // What cannot be held writes what is held first, then goes to the disk.
    void rename(const std::string& from, const std::string& to) override;
    void sync(const std::string& path, bool directory) override;
    void makeFolder(const std::string& path) override;
    void removeFolderTree(const std::string& path) override;
    std::string realPath(const std::string& path) override;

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
    HeldWriteJournal* journal_;
    std::map<std::string, Held> files_;
    std::size_t changes_ = 0;
    std::size_t heldBytes_ = 0;
    bool holding_ = true;
};
