#pragma once
// The board a simulation plays its nights on: the files of the copy held in memory, nothing
// synced, nobody's owner or mode. A year of nights keeps only the end of its long files in
// memory. The start of a file that is read whole again and again (an NPC's mailbox, which
// the nights' mail fills with the same quoted lines over and over) stays in memory as the
// numbers of its lines in a table of the lines such starts share, while that table is small;
// any other start goes to the same path in the work folder on disk.

#include "journal_disk.h"
#include "memory_files.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class SimulatedBoard : public JournalDisk {
  public:
    using FileSystem::status;
    FileStatus status(const std::string& path, bool sized) override;
    std::string read(const std::string& path) override;
    std::string readFrom(const std::string& path, std::uint64_t offset,
                         std::uint64_t& size) override;
    std::vector<FolderEntry> listEntries(const std::string& directory) override;
    void replace(const std::string& path, std::string_view bytes) override;
    void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                bool textLines) override;
    // None: a simulated night is never taken back, so nothing keeps account of its progress
    // through a mailbox.
    std::unique_ptr<HeldFile> holdForWritingOver(const std::string&) override { return nullptr; }
    void remove(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    // A copy that a crash throws away needs no sync.
    void sync(const std::string&, bool) override {}
    void makeFolder(const std::string& path) override;
    void removeFolderTree(const std::string& path) override;
    std::string realPath(const std::string& path) override;

    // What the journal's layer asks while something watches it (a test); a simulated night
    // keeps no record, so the board holds none and keeps no file by a second name.
    std::unique_ptr<PendingAppend> startAppend(const std::string& path, std::string_view bytes,
                                               bool createWhenMissing, bool textLines) override;
    std::unique_ptr<PendingRewrite> startRewrite(const std::string& path, std::string_view bytes,
                                                 bool mayWriteOver,
                                                 std::optional<std::uint64_t> readSize) override;
    void cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) override;
    bool syncWholeFileSystem(const std::string&) override { return true; }
    std::unique_ptr<AppendLog> openAppendLog(const std::string& path) override;
    std::string makeNewFolder(const std::string& prefix) override;
    bool keepByLink(const std::string&, const std::string&) override { return false; }
    void dropKeptFolder(const std::string&) override {}

    // The files in memory by path: a whole file, or the end of one whose start is on disk.
    std::map<std::string, std::string>& files() { return memory_.files; }

    // The start of a file longer than longerThan is set aside (in the line table, or appended
    // to the same path on disk), and read back from there when asked for. Every such file that
    // nobody read whole since the last call goes; of the others, the longest, until the files in
    // memory take at most keepAtMost bytes. Until the next call, a file appended to while they take
    // twice that goes at once. A change other than an append takes a file back into memory first.
    void setAsideStarts(JournalDisk& disk, std::size_t longerThan, std::size_t keepAtMost);
    // Every file moved to the same path on disk, whole (a kept copy of the run's world):
    // the memory is left empty.
    void moveAllTo(FileSystem& disk);

  private:
    MemoryFiles memory_;
    // The bytes of each set-aside file's start: in linedStarts_, or on startsOn_ under the
    // same path.
    std::uint64_t setAside(const std::string& path) const;
    std::string startOf(const std::string& path, std::uint64_t from, std::uint64_t start);
    std::string& takenBack(const std::string& path);
    void dropStart(const std::string& path, bool fileStays);
    void setAsideStart(FileSystem& disk, const std::string& path, std::string& end,
                       std::size_t longerThan);
    std::set<std::string> emptyStarts_; // files on disk cut to nothing, for their next start
    JournalDisk* startsOn_ = nullptr;
    std::size_t longerThan_ = 0, keepAtMost_ = 0;
    std::size_t held_ = 0; // the ends' bytes at the last call, and what appends added since
    std::map<std::string, std::uint64_t> setAside_;
    std::set<std::string> readWhole_;
    std::set<std::string> readWholeOnce_; // files read whole at any time: their starts go lined

    // The line table: each line once (with its line end), and the starts as line numbers.
    void addLines(std::vector<std::uint32_t>& numbers, std::string_view start);
    // The lines of a start followed by after.
    std::string linesOf(const std::vector<std::uint32_t>& numbers, std::string_view after) const;
    void dropUnusedLines();
    std::deque<std::string> sharedLines_; // a deque: the views below stay where they point
    std::unordered_map<std::string_view, std::uint32_t> lineNumbers_;
    std::size_t sharedBytes_ = 0;
    std::map<std::string, std::vector<std::uint32_t>> linedStarts_;
};
