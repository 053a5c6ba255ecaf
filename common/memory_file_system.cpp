// The in-memory back-end: the same outcomes, without owners, modes or links; a test double,
// and the simulation's board.

#include "memory_file_system.h"

#include "back_end_rules.h"
#include "dos_text.h"
#include "io_error.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {

// A folder's path as the in-memory back-end keys it: without its last "/".
std::string folderKey(const std::string& path) {
    std::string key = path;
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

[[noreturn]] void missing(const char* operation, const std::string& path) {
    errno = ENOENT;
    throwIoError(operation, path);
}

class MemoryAppendLog : public AppendLog {
  public:
    explicit MemoryAppendLog(std::string& file) : file_(file) {}
    void append(std::string_view bytes) override { file_ += bytes; }
    void syncData() override {}
    void cut(std::uint64_t size) override {
        file_.resize(std::min<std::size_t>(file_.size(), size));
    }

  private:
    std::string& file_;
};

} // namespace

void MemoryFileSystem::change() {
    ++changes_;
    if (changes_ == stopAt_) throw StoppedAtChange{changes_};
}

std::uint64_t MemoryFileSystem::setAside(const std::string& path) const {
    if (setAside_.empty()) return 0;
    auto found = setAside_.find(path);
    return found == setAside_.end() ? 0 : found->second;
}

// The set-aside start's bytes from `from` up to `start`, as the disk holds them.
std::string MemoryFileSystem::startOf(const std::string& path, std::uint64_t from,
                                      std::uint64_t start) {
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

std::string& MemoryFileSystem::takenBack(const std::string& path) {
    std::string& file = files_[path];
    auto aside = setAside_.find(path);
    if (aside == setAside_.end()) return file;
    std::string whole = startOf(path, 0, aside->second) + file;
    file = std::move(whole);
    dropStart(path, true);
    return file;
}

void MemoryFileSystem::dropStart(const std::string& path, bool fileStays) {
    auto aside = setAside_.find(path);
    if (aside != setAside_.end()) {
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

FileStatus MemoryFileSystem::status(const std::string& path) {
    FileStatus status;
    auto found = files_.find(path);
    if (found != files_.end()) {
        status.exists = true;
        status.size = setAside(path) + found->second.size();
        status.kind = EntryKind::file;
        return status;
    }
    std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
    auto next = files_.lower_bound(prefix);
    if (folders_.count(folderKey(path)) > 0 || prefix.empty() ||
        (next != files_.end() && next->first.compare(0, prefix.size(), prefix) == 0)) {
        status.exists = true;
        status.directory = true;
        status.kind = EntryKind::folder;
    }
    return status;
}

std::string MemoryFileSystem::read(const std::string& path) {
    auto found = files_.find(path);
    if (found == files_.end()) missing("open", path);
    readWhole_.insert(path);
    std::uint64_t start = setAside(path);
    if (start == 0) return found->second;
    return startOf(path, 0, start) + found->second;
}

std::string MemoryFileSystem::readFrom(const std::string& path, std::uint64_t offset,
                                       std::uint64_t& size) {
    auto found = files_.find(path);
    if (found == files_.end()) missing("open", path);
    const std::string& end = found->second;
    std::uint64_t start = setAside(path);
    size = start + end.size();
    if (offset >= start) return end.substr(std::min<std::uint64_t>(offset - start, end.size()));
    return startOf(path, offset, start) + end;
}

void MemoryFileSystem::replace(const std::string& path, std::string_view bytes) {
    change();
    auto found = files_.find(path);
    dropStart(path, true);
    if (found != files_.end())
        found->second.assign(bytes);
    else
        files_.emplace(path, std::string(bytes));
}

// As on the disk: written over, then cut; a stop in between leaves the new bytes followed by
// the rest of the old ones.
void MemoryFileSystem::writeOverThenCut(const std::string& path, std::string_view bytes) {
    std::string& file = files_.at(path);
    ++changes_;
    dropStart(path, true);
    if (changes_ == stopAt_) {
        file.replace(0, std::min(bytes.size(), file.size()), bytes);
        throw StoppedAtChange{changes_};
    }
    file.assign(bytes);
}

class MemoryFileSystem::Pending : public PendingRewrite {
  public:
    Pending(MemoryFileSystem& fs, std::string path, std::string_view bytes, Way way,
            std::string former)
        : fs_(fs), path_(std::move(path)), bytes_(bytes), way_(way), former_(std::move(former)) {}
    Way way() const override { return way_; }
    std::string_view former() const override { return former_; }
    bool make(std::unique_ptr<ReplacedFile>*) override {
        if (way_ == Way::writeOverThenCut)
            fs_.writeOverThenCut(path_, bytes_);
        else
            fs_.replace(path_, bytes_);
        return true;
    }

  private:
    MemoryFileSystem& fs_;
    std::string path_;
    std::string_view bytes_;
    Way way_;
    std::string former_;
};

std::unique_ptr<PendingRewrite>
MemoryFileSystem::startRewrite(const std::string& path, std::string_view bytes, bool mayWriteOver,
                               std::optional<std::uint64_t> /*readSize*/) {
    auto found = files_.find(path);
    if (found != files_.end() && mayWriteOver && bytes.size() <= writtenOverLimit)
        return std::make_unique<Pending>(*this, path, bytes, PendingRewrite::Way::writeOverThenCut,
                                         read(path));
    return std::make_unique<Pending>(*this, path, bytes, PendingRewrite::Way::rename, "");
}

void MemoryFileSystem::append(const std::string& path, std::string_view bytes,
                              bool createWhenMissing, bool textLines) {
    auto found = files_.find(path);
    if (found == files_.end()) {
        if (!createWhenMissing) missing("open", path);
        change();
        files_.emplace(path, std::string(bytes));
        return;
    }
    // The end marks and the byte before them must lie in memory.
    std::uint64_t start = setAside(path);
    if (start > 0 && found->second.size() <= endMarksLookedAt) {
        takenBack(path);
        start = 0;
    }
    std::string& file = found->second;
    std::size_t at = file.size() - endMarksAppendedOver(file);
    std::string joined;
    std::string_view added = bytes;
    if (textLines && at > 0) {
        std::string_view lineEnd = lineEndBefore(file[at - 1]);
        if (!lineEnd.empty()) {
            joined.reserve(lineEnd.size() + bytes.size());
            joined.append(lineEnd).append(bytes);
            added = joined;
        }
    }
    change();
    file.resize(at);
    file += added;
    held_ += added.size();
    // Set aside in long pieces: a few writes a night, not one every few appends.
    if (startsOn_ != nullptr && held_ > 2 * keepAtMost_ && file.size() > 4 * longerThan_) {
        std::size_t was = file.size();
        setAsideStart(*startsOn_, path, file, longerThan_);
        held_ -= std::min(held_, was - file.size());
    }
}

AppendLook MemoryFileSystem::lookBeforeAppend(const std::string& path, std::string_view bytes,
                                              bool createWhenMissing, bool textLines) {
    AppendLook look;
    look.bytes = std::string(bytes);
    if (files_.count(path) == 0) {
        if (!createWhenMissing) missing("open", path);
        return look;
    }
    // The end marks and the byte before them.
    std::uint64_t size = 0;
    std::uint64_t from = status(path).size;
    from -= std::min<std::uint64_t>(from, endMarksLookedAt + 1);
    std::string end = readFrom(path, from, size);
    std::size_t at = end.size() - endMarksAppendedOver(end);
    look.exists = true;
    look.size = size;
    look.at = from + at;
    look.marks = end.substr(at);
    if (textLines && look.at > 0) look.bytes = std::string(lineEndBefore(end[at - 1])) + look.bytes;
    return look;
}

std::optional<std::uint64_t> MemoryFileSystem::appendLooked(const std::string& path,
                                                            std::string_view bytes,
                                                            bool createWhenMissing, bool textLines,
                                                            const AppendLook& look, bool) {
    // Nobody else writes here: the file is as it was looked at.
    append(path, bytes, createWhenMissing, textLines);
    return look.at;
}

namespace {

// A back-end without open files writes over the file each time.
class WritingOverEachTime : public HeldFile {
  public:
    WritingOverEachTime(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    void writeOver(std::string_view bytes) override { fs_.writeOver(path_, bytes); }

  private:
    MemoryFileSystem& fs_;
    std::string path_;
};

} // namespace

std::unique_ptr<HeldFile> MemoryFileSystem::holdForWritingOver(const std::string& path) {
    return std::make_unique<WritingOverEachTime>(*this, path);
}

void MemoryFileSystem::writeOver(const std::string& path, std::string_view bytes) {
    change();
    std::string& file = takenBack(path);
    if (file.size() < bytes.size()) file.resize(bytes.size());
    file.replace(0, bytes.size(), bytes);
}

void MemoryFileSystem::remove(const std::string& path) {
    auto found = files_.find(path);
    if (found == files_.end()) missing("delete", path);
    change();
    dropStart(path, false);
    files_.erase(found);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    auto found = files_.find(from);
    if (found == files_.end()) missing("rename", from);
    std::string bytes = std::move(takenBack(from));
    dropStart(from, false);
    dropStart(to, true);
    files_.erase(found);
    files_[to] = std::move(bytes);
}

void MemoryFileSystem::cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) {
    auto found = files_.find(path);
    if (found == files_.end()) missing("open", path);
    std::string& file = takenBack(path);
    file.resize(std::min<std::size_t>(file.size(), keep));
    file += tail;
}

std::unique_ptr<AppendLog> MemoryFileSystem::openAppendLog(const std::string& path) {
    return std::make_unique<MemoryAppendLog>(takenBack(path));
}

void MemoryFileSystem::setAsideStart(FileSystem& disk, const std::string& path, std::string& end,
                                     std::size_t longerThan) {
    // Up to a line end, keeping half in memory: the end marks that the next appends go over
    // stay here, and the start on disk ends in no end mark that an append there would take.
    std::size_t cut = end.rfind('\n', end.size() - longerThan / 2 - 1);
    if (cut == std::string::npos) return;
    std::string_view start = std::string_view(end).substr(0, cut + 1);
    emptyStarts_.erase(path);
    // Scratch, made by the first of these appends or kept emptied from an earlier start: one
    // write, no temporary file and rename.
    std::uint64_t aside = setAside(path);
    disk.append(path, start, aside == 0, false);
    setAside_[path] = aside + start.size();
    end.erase(0, start.size());
    end.shrink_to_fit();
}

void MemoryFileSystem::setAsideStarts(JournalDisk& disk, std::size_t longerThan,
                                      std::size_t keepAtMost) {
    startsOn_ = &disk;
    longerThan_ = longerThan;
    keepAtMost_ = keepAtMost;
    std::size_t held = 0;
    std::vector<std::pair<std::size_t, const std::string*>> readWhole;
    for (auto& [path, end] : files_) {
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
        std::string& end = files_[*path];
        setAsideStart(disk, *path, end, longerThan);
        held -= size - end.size();
    }
    // What grew by appends keeps no room to grow on until the next call.
    for (auto& [path, end] : files_)
        if (end.capacity() > end.size() + end.size() / 4) end.shrink_to_fit();
    held_ = held;
    readWhole_.clear();
}

void MemoryFileSystem::moveAllTo(FileSystem& disk) {
    for (auto& [path, bytes] : files_) {
        if (setAside(path) > 0)
            disk.append(path, bytes, false, false);
        else
            disk.replace(path, bytes);
    }
    // Emptied starts of files no longer here are no files of the world.
    for (const std::string& path : emptyStarts_)
        if (files_.count(path) == 0) disk.remove(path);
    emptyStarts_.clear();
    files_.clear();
    setAside_.clear();
    readWhole_.clear();
    held_ = 0;
}

bool MemoryFileSystem::keepByLink(const std::string& path, const std::string& keptPath) {
    auto found = files_.find(path);
    if (!linksFiles || found == files_.end()) return false;
    files_[keptPath] = takenBack(path);
    return true;
}

void MemoryFileSystem::dropKeptFolder(const std::string& folder) {
    auto first = files_.lower_bound(folder);
    auto last = first;
    while (last != files_.end() && last->first.compare(0, folder.size(), folder) == 0)
        ++last;
    files_.erase(first, last);
}

void MemoryFileSystem::makeFolder(const std::string& path) {
    std::string key = folderKey(path);
    if (files_.count(key) > 0) {
        errno = EEXIST;
        throwIoError("create", path);
    }
    // Each folder on the way, so that listing the one above shows it.
    for (std::size_t slash = key.find('/', 1); slash != std::string::npos;
         slash = key.find('/', slash + 1))
        folders_.insert(key.substr(0, slash));
    if (!key.empty()) folders_.insert(key);
}

void MemoryFileSystem::removeFolderTree(const std::string& path) {
    std::string key = folderKey(path);
    std::string prefix = key + "/";
    auto inside = [&](const std::string& name) {
        return name == key || name.compare(0, prefix.size(), prefix) == 0;
    };
    for (auto file = files_.begin(); file != files_.end();)
        file = inside(file->first) ? files_.erase(file) : std::next(file);
    for (auto folder = folders_.begin(); folder != folders_.end();)
        folder = inside(*folder) ? folders_.erase(folder) : std::next(folder);
}

std::vector<FolderEntry> MemoryFileSystem::listEntries(const std::string& directory) {
    std::string prefix = directory.empty() ? "" : folderKey(directory) + "/";
    std::map<std::string, EntryKind> found;
    auto take = [&](const std::string& path, EntryKind kind) {
        if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) return;
        std::string rest = path.substr(prefix.size());
        std::size_t slash = rest.find('/');
        if (slash == std::string::npos)
            found.emplace(rest, kind);
        else
            found[rest.substr(0, slash)] = EntryKind::folder;
    };
    for (const auto& [path, bytes] : files_)
        take(path, EntryKind::file);
    for (const std::string& folder : folders_)
        take(folder, EntryKind::folder);
    std::vector<FolderEntry> entries;
    for (const auto& [name, kind] : found)
        entries.push_back({name, kind});
    return entries;
}

std::string MemoryFileSystem::makeNewFolder(const std::string& prefix) {
    for (int number = 0;; ++number) {
        std::string digits = std::to_string(number);
        std::string name =
            prefix + std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits;
        if (!status(name).exists) {
            makeFolder(name);
            return name;
        }
    }
}

std::string MemoryFileSystem::realPath(const std::string& path) {
    std::string normal =
        std::filesystem::path(path.empty() ? "." : path).lexically_normal().generic_string();
    normal = folderKey(normal);
    if (normal != "." && normal != "/" && !status(normal).exists) return "";
    return normal;
}
