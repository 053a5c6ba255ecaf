#pragma once
// The disk (posix_*.cpp). With syncs off (scratch worlds, a simulation's copy) nothing is
// flushed: what a crash would lose there is thrown away anyway. newFilesLike names the file
// whose group and mode a file made in its directory takes (the programs name the game's
// player file); none: the umask decides everywhere.

#include "journal_disk.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class RealFileSystem : public JournalDisk {
  public:
    explicit RealFileSystem(bool syncs = true, std::string newFilesLike = {})
        : syncs_(syncs), newFilesLike_(std::move(newFilesLike)) {}
    ~RealFileSystem() override { closeKeptFolder(); }
    RealFileSystem(const RealFileSystem&) = delete;
    RealFileSystem& operator=(const RealFileSystem&) = delete;
    // For a run that has its directories to itself (the night, under its lock): each directory
    // is listed once, and every name this back-end makes or removes keeps that listing true.
    // Never for a program that runs on beside the game: a name made by another would go unseen.
    void rememberListings() { remembersListings_ = true; }
    std::optional<std::string> resolvedAsListed(const std::string& path) override;
    const std::string& newFilesLike() const { return newFilesLike_; }

    using FileSystem::status;
    FileStatus status(const std::string& path, bool sized) override;
    std::string read(const std::string& path) override;
    std::string readFrom(const std::string& path, std::uint64_t offset,
                         std::uint64_t& size) override;
    std::vector<FolderEntry> listEntries(const std::string& directory) override;
    void replace(const std::string& path, std::string_view bytes) override;
    void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                bool textLines) override;
    std::unique_ptr<ReplacedFile>
    rewriteWith(const std::string& path,
                const std::function<std::string(std::string_view)>& change) override;
    std::unique_ptr<HeldFile> holdForWritingOver(const std::string& path) override;
    void remove(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    void sync(const std::string& path, bool directory) override;
    void makeFolder(const std::string& path) override;
    void removeFolderTree(const std::string& path) override;
    std::string realPath(const std::string& path) override;

    std::unique_ptr<PendingAppend> startAppend(const std::string& path, std::string_view bytes,
                                               bool createWhenMissing, bool textLines) override;
    std::unique_ptr<PendingRewrite> startRewrite(const std::string& path, std::string_view bytes,
                                                 bool mayWriteOver,
                                                 std::optional<std::uint64_t> readSize) override;
    void cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) override;
    bool syncWholeFileSystem(const std::string& directory) override;
    std::unique_ptr<AppendLog> openAppendLog(const std::string& path) override;
    std::string makeNewFolder(const std::string& prefix) override;
    bool keepByLink(const std::string& path, const std::string& keptPath) override;
    void dropKeptFolder(const std::string& folder) override;

  private:
    class Pending;
    class PendingAppendOpen;
    void rewriteInPlace(const std::string& path, std::string_view bytes, bool syncs);
    std::unique_ptr<Pending> prepareRewrite(const std::string& path, std::string_view bytes,
                                            bool mayWriteOver,
                                            std::optional<std::uint64_t> readSize, bool syncs,
                                            bool keepReplaced);
    std::unique_ptr<ReplacedFile>
    rewriteLooking(const std::string& path,
                   const std::function<std::string(std::string_view)>& change);
    bool syncs_;
    std::string newFilesLike_;
    // The folder keepByLink links into, held open once checked.
    struct KeptFolder {
        int fd = -1;
        std::string name;
    } keptFolder_;
    void closeKeptFolder();

    // A directory's entries as listed, known by the directory itself (any way its path is
    // written), brought up to date by each name made or removed here.
    struct Listing {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::vector<FolderEntry> entries;
    };
    void nameMade(const std::string& path, EntryKind kind = EntryKind::file) {
        noteName(path, kind, true);
    }
    void nameRemoved(const std::string& path) { noteName(path, EntryKind::none, false); }
    void noteName(const std::string& path, EntryKind kind, bool made);
    // The listing of a directory written this way; null when it cannot be had.
    Listing* listingOf(const std::string& directory, bool listWhenUnknown);
    void forgetListings() {
        listings_.clear();
        folders_.clear();
    }
    bool remembersListings_ = false;
    std::vector<Listing> listings_;
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> folders_; // path: device, inode
};
