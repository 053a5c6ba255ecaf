#include "simulation_board.h"

#include "dos_text.h"
#include "io_error.h"
#include "memory_files.h"

#include <algorithm>
#include <cerrno>

namespace {

[[noreturn]] void missing(const char* operation, const std::string& path) {
    errno = ENOENT;
    throwIoError(operation, path);
}

// The line table takes new lines while it holds less than this; past it, starts go to disk.
// A year of the bench's heavy world shares fewer than a thousand distinct lines.
constexpr std::size_t sharedLinesAtMost = 1024 * 1024;

} // namespace

std::uint64_t SimulatedBoard::setAside(const std::string& path) const {
    if (setAside_.empty()) return 0;
    auto found = setAside_.find(path);
    return found == setAside_.end() ? 0 : found->second;
}

void SimulatedBoard::addLines(std::vector<std::uint32_t>& numbers, std::string_view start) {
    while (!start.empty()) {
        std::size_t end = start.find('\n');
        std::string_view line = start.substr(0, end == std::string_view::npos ? end : end + 1);
        start.remove_prefix(line.size());
        // A quoted note repeats its line over and over: the same number, without a lookup.
        if (!numbers.empty() && sharedLines_[numbers.back()] == line) {
            numbers.push_back(numbers.back());
            continue;
        }
        auto found = lineNumbers_.find(line);
        if (found == lineNumbers_.end()) {
            sharedLines_.emplace_back(line);
            sharedBytes_ += line.size();
            found = lineNumbers_
                        .emplace(sharedLines_.back(),
                                 static_cast<std::uint32_t>(sharedLines_.size() - 1))
                        .first;
        }
        numbers.push_back(found->second);
    }
}

void SimulatedBoard::dropUnusedLines() {
    std::vector<std::uint32_t> renumbered(sharedLines_.size(), 0);
    std::vector<bool> used(sharedLines_.size(), false);
    for (const auto& [path, numbers] : linedStarts_)
        for (std::uint32_t number : numbers)
            used[number] = true;
    std::deque<std::string> kept;
    lineNumbers_.clear();
    sharedBytes_ = 0;
    for (std::size_t number = 0; number < sharedLines_.size(); ++number) {
        if (!used[number]) continue;
        renumbered[number] = static_cast<std::uint32_t>(kept.size());
        kept.push_back(std::move(sharedLines_[number]));
        sharedBytes_ += kept.back().size();
    }
    sharedLines_ = std::move(kept);
    for (std::size_t number = 0; number < sharedLines_.size(); ++number)
        lineNumbers_.emplace(sharedLines_[number], static_cast<std::uint32_t>(number));
    for (auto& [path, numbers] : linedStarts_)
        for (std::uint32_t& number : numbers)
            number = renumbered[number];
}

std::string SimulatedBoard::linesOf(const std::vector<std::uint32_t>& numbers,
                                    std::string_view after) const {
    std::size_t size = after.size();
    for (std::uint32_t number : numbers)
        size += sharedLines_[number].size();
    std::string bytes;
    bytes.reserve(size);
    for (std::uint32_t number : numbers)
        bytes += sharedLines_[number];
    return bytes += after;
}

// The set-aside start's bytes from `from` up to `start`, as the line table or the disk holds
// them.
std::string SimulatedBoard::startOf(const std::string& path, std::uint64_t from,
                                    std::uint64_t start) {
    auto lined = linedStarts_.find(path);
    if (lined != linedStarts_.end()) {
        std::string bytes = linesOf(lined->second, {});
        return from == 0 ? bytes : bytes.substr(static_cast<std::size_t>(from));
    }
    std::uint64_t size = 0;
    std::string bytes = startsOn_->readFrom(path, from, size);
    if (size < start) {
        // Cut short by someone else: the file can no longer be told whole.
        errno = EIO;
        throwIoError("read", path);
    }
    bytes.resize(static_cast<std::size_t>(start - from));
    return bytes;
}

std::string& SimulatedBoard::takenBack(const std::string& path) {
    std::string& file = files()[path];
    auto aside = setAside_.find(path);
    if (aside == setAside_.end()) return file;
    std::string whole = startOf(path, 0, aside->second) + file;
    file = std::move(whole);
    dropStart(path, true);
    return file;
}

void SimulatedBoard::dropStart(const std::string& path, bool fileStays) {
    auto aside = setAside_.find(path);
    if (aside != setAside_.end() && linedStarts_.erase(path) > 0) {
        setAside_.erase(aside);
    } else if (aside != setAside_.end()) {
        // A file that stays keeps its file on disk, cut to nothing, for its next start:
        // making a file where many were just removed is slow on some file systems.
        if (fileStays) {
            startsOn_->cutBack(path, 0, {});
            emptyStarts_.insert(path);
        } else {
            startsOn_->remove(path);
        }
        setAside_.erase(aside);
    } else if (!fileStays && emptyStarts_.erase(path) > 0) {
        startsOn_->remove(path);
    }
}

FileStatus SimulatedBoard::status(const std::string& path, bool /*sized*/) {
    return statusIn(memory_, path, setAside(path));
}

std::string SimulatedBoard::read(const std::string& path) {
    auto found = files().find(path);
    if (found == files().end()) missing("open", path);
    readWhole_.insert(path);
    readWholeOnce_.insert(path);
    std::uint64_t start = setAside(path);
    if (start == 0) return found->second;
    // A whole mailbox a night: made in one piece.
    auto lined = linedStarts_.find(path);
    if (lined != linedStarts_.end()) return linesOf(lined->second, found->second);
    return startOf(path, 0, start) + found->second;
}

std::string SimulatedBoard::readFrom(const std::string& path, std::uint64_t offset,
                                     std::uint64_t& size) {
    auto found = files().find(path);
    if (found == files().end()) missing("open", path);
    const std::string& end = found->second;
    std::uint64_t start = setAside(path);
    size = start + end.size();
    if (offset >= start) return end.substr(std::min<std::uint64_t>(offset - start, end.size()));
    return startOf(path, offset, start) + end;
}

std::vector<FolderEntry> SimulatedBoard::listEntries(const std::string& directory) {
    return entriesIn(memory_, directory);
}

void SimulatedBoard::replace(const std::string& path, std::string_view bytes) {
    dropStart(path, true);
    files()[path].assign(bytes);
}

void SimulatedBoard::append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                            bool textLines) {
    auto found = files().find(path);
    if (found == files().end()) {
        if (!createWhenMissing) missing("open", path);
        files().emplace(path, std::string(bytes));
        return;
    }
    // The end marks and the byte before them must lie in memory.
    if (setAside(path) > 0 && found->second.size() <= endMarksLookedAt) takenBack(path);
    std::string& file = found->second;
    held_ += appendAsTheDiskWould(file, bytes, textLines);
    // Set aside in long pieces: a few writes a night, not one every few appends.
    if (startsOn_ != nullptr && held_ > 2 * keepAtMost_ && file.size() > 4 * longerThan_) {
        std::size_t was = file.size();
        setAsideStart(*startsOn_, path, file, longerThan_);
        held_ -= std::min(held_, was - file.size());
    }
}

void SimulatedBoard::remove(const std::string& path) {
    auto found = files().find(path);
    if (found == files().end()) missing("delete", path);
    dropStart(path, false);
    files().erase(found);
}

void SimulatedBoard::rename(const std::string& from, const std::string& to) {
    auto found = files().find(from);
    if (found == files().end()) missing("rename", from);
    std::string bytes = std::move(takenBack(from));
    dropStart(from, false);
    dropStart(to, true);
    files().erase(found);
    files()[to] = std::move(bytes);
}

void SimulatedBoard::cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) {
    if (files().count(path) == 0) missing("open", path);
    std::string& file = takenBack(path);
    file.resize(std::min<std::size_t>(file.size(), keep));
    file += tail;
}

namespace {

// The board's rewrites are all of one kind: the new content in place of the old at once.
class Replacing : public PendingRewrite {
  public:
    Replacing(FileSystem& fs, std::string path, std::string_view bytes)
        : fs_(fs), path_(std::move(path)), bytes_(bytes) {}
    Way way() const override { return Way::rename; }
    std::string_view former() const override { return {}; }
    bool make(std::unique_ptr<ReplacedFile>*) override {
        fs_.replace(path_, bytes_);
        return true;
    }

  private:
    FileSystem& fs_;
    std::string path_;
    std::string_view bytes_;
};

} // namespace

std::unique_ptr<PendingAppend> SimulatedBoard::startAppend(const std::string& path,
                                                           std::string_view bytes,
                                                           bool createWhenMissing, bool textLines) {
    return startAppendIn(*this, files().count(path) > 0, path, bytes, createWhenMissing, textLines);
}

std::unique_ptr<PendingRewrite> SimulatedBoard::startRewrite(const std::string& path,
                                                             std::string_view bytes, bool,
                                                             std::optional<std::uint64_t>) {
    return std::make_unique<Replacing>(*this, path, bytes);
}

std::unique_ptr<AppendLog> SimulatedBoard::openAppendLog(const std::string& path) {
    errno = ENOTSUP;
    throwIoError("open", path);
}

void SimulatedBoard::makeFolder(const std::string& path) {
    makeFolderIn(memory_, path);
}

void SimulatedBoard::removeFolderTree(const std::string& path) {
    for (const std::string& file : filesUnder(memory_, path))
        dropStart(file, false);
    removeFolderTreeIn(memory_, path);
}

std::string SimulatedBoard::realPath(const std::string& path) {
    return realPathIn(memory_, path);
}

std::string SimulatedBoard::makeNewFolder(const std::string& prefix) {
    return makeNewFolderIn(memory_, prefix);
}

void SimulatedBoard::setAsideStart(FileSystem& disk, const std::string& path, std::string& end,
                                   std::size_t longerThan) {
    // Up to a line end, keeping half in memory: the end marks that the next appends go over
    // stay here, and the start on disk ends in no end mark that an append there would take.
    std::size_t cut = end.rfind('\n', end.size() - longerThan / 2 - 1);
    if (cut == std::string::npos) return;
    std::string_view start = std::string_view(end).substr(0, cut + 1);
    std::uint64_t aside = setAside(path);
    auto lined = linedStarts_.find(path);
    if (aside == 0 && readWholeOnce_.count(path) > 0 && sharedBytes_ < sharedLinesAtMost)
        lined = linedStarts_.emplace(path, std::vector<std::uint32_t>()).first;
    if (lined != linedStarts_.end()) {
        addLines(lined->second, start);
    } else {
        emptyStarts_.erase(path);
        // Scratch, made by the first of these appends or kept emptied from an earlier start:
        // one write, no temporary file and rename.
        disk.append(path, start, aside == 0, false);
    }
    setAside_[path] = aside + start.size();
    end.erase(0, start.size());
    end.shrink_to_fit();
}

void SimulatedBoard::setAsideStarts(JournalDisk& disk, std::size_t longerThan,
                                    std::size_t keepAtMost) {
    // Most lines of the table belonged to mail read since: they go while the table has room.
    if (sharedBytes_ > sharedLinesAtMost / 2) dropUnusedLines();
    startsOn_ = &disk;
    longerThan_ = longerThan;
    keepAtMost_ = keepAtMost;
    std::size_t held = 0;
    std::vector<std::pair<std::size_t, const std::string*>> readWhole;
    for (auto& [path, end] : files()) {
        if (end.size() > longerThan) {
            if (readWhole_.count(path) == 0)
                setAsideStart(disk, path, end, longerThan);
            else
                readWhole.emplace_back(end.size(), &path);
        }
        held += end.size();
    }
    std::sort(readWhole.begin(), readWhole.end(), std::greater<>());
    for (const auto& [size, path] : readWhole) {
        if (held <= keepAtMost) break;
        std::string& end = files()[*path];
        setAsideStart(disk, *path, end, longerThan);
        held -= size - end.size();
    }
    // What grew by appends keeps no room to grow on until the next call.
    for (auto& [path, end] : files())
        if (end.capacity() > end.size() + end.size() / 4) end.shrink_to_fit();
    held_ = held;
    readWhole_.clear();
}

void SimulatedBoard::moveAllTo(FileSystem& disk) {
    for (auto& [path, bytes] : files()) {
        auto lined = linedStarts_.find(path);
        if (lined != linedStarts_.end())
            disk.replace(path, linesOf(lined->second, bytes));
        else if (setAside(path) > 0)
            disk.append(path, bytes, false, false);
        else
            disk.replace(path, bytes);
    }
    // Emptied starts of files no longer here are no files of the world.
    for (const std::string& path : emptyStarts_)
        if (files().count(path) == 0) disk.remove(path);
    emptyStarts_.clear();
    files().clear();
    setAside_.clear();
    readWhole_.clear();
    linedStarts_.clear();
    held_ = 0;
}
