#pragma once
// Files held in memory: the same outcomes as the disk, without owners, modes or links; a test
// double that can stop a run at any change.

#include "journal_disk.h"
#include "memory_files.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the in-memory back-end throws where a kill would have stopped the program.
struct StoppedAtChange {
    int change = 0;
};

// Files held by path as written ("dir/player.dat"); directories exist as far as files lie in
// them. A test may stop the run at its nth change.
class MemoryFileSystem : public JournalDisk {
  public:
    using FileSystem::status;
    FileStatus status(const std::string& path, bool sized) override;
    std::string read(const std::string& path) override;
    std::string readFrom(const std::string& path, std::uint64_t offset,
                         std::uint64_t& size) override;
    void replace(const std::string& path, std::string_view bytes) override;
    void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                bool textLines) override;
    std::unique_ptr<HeldFile> holdForWritingOver(const std::string& path) override;
    void remove(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    void sync(const std::string&, bool) override {}

    // Folders: those made stand even when empty; a path is taken as written, "." and ".."
    // worked out by its letters (there are no links here).
    void makeFolder(const std::string& path) override;
    void removeFolderTree(const std::string& path) override;
    std::vector<FolderEntry> listEntries(const std::string& directory) override;
    std::string realPath(const std::string& path) override;

    std::unique_ptr<PendingAppend> startAppend(const std::string& path, std::string_view bytes,
                                               bool createWhenMissing, bool textLines) override;
    // Written over then cut as on the disk: a stop in between leaves the new bytes followed by
    // the rest of the old ones.
    std::unique_ptr<PendingRewrite> startRewrite(const std::string& path, std::string_view bytes,
                                                 bool mayWriteOver,
                                                 std::optional<std::uint64_t> readSize) override;
    void cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) override;
    bool syncWholeFileSystem(const std::string&) override { return true; }
    std::unique_ptr<AppendLog> openAppendLog(const std::string& path) override;
    std::string makeNewFolder(const std::string& prefix) override;
    // A second name is a copy here: a kept file is never written over in place.
    bool keepByLink(const std::string& path, const std::string& keptPath) override;
    void dropKeptFolder(const std::string& folder) override;
    bool linksFiles = true; // false: as on a file system without second names

    // Writes bytes over the start of a file of our own without cutting it.
    void writeOver(const std::string& path, std::string_view bytes);

    // The nth change from now on (1 the next one) throws StoppedAtChange instead of being
    // made, after the journal noted it; 0 for never.
    void stopAtChange(int n) {
        stopAt_ = n;
        changes_ = 0;
    }
    std::map<std::string, std::string>& files() { return memory_.files; }

  private:
    class Pending;
    void change();
    void writeOverThenCut(const std::string& path, std::string_view bytes);
    MemoryFiles memory_;
    int stopAt_ = 0;
    int changes_ = 0;
};
