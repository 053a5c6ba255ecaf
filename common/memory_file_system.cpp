// The in-memory back-end: the same outcomes, without owners, modes or links; a test double.

#include "memory_file_system.h"

#include "back_end_rules.h"
#include "dos_text.h"
#include "io_error.h"

#include <algorithm>
#include <cerrno>

namespace {

// No system call has failed here, so errno is set by hand before the throw; throwIoError is handed
// only the operation and the path.
[[noreturn]] void missing(const char* operation, const std::string& path) {
    errno = ENOENT;
    throwIoError(operation, path);
}

// Works straight on the string held in the file map, through a reference. Adding other files
// leaves that reference valid, as a std::map does not move its entries, but erasing or renaming
// this file ends it, so the log must not be used after that.
class MemoryAppendLog : public AppendLog {
  public:
    explicit MemoryAppendLog(std::string& file) : file_(file) {}
    void append(std::string_view bytes) override { file_ += bytes; }
    void syncData() override {}
    void cut(std::uint64_t size) override {
        // The smaller size is taken because resize would otherwise pad with zero bytes: a file of
        // 10 bytes cut to 25 stays at 10.
        file_.resize(std::min<std::size_t>(file_.size(), size));
    }

  private:
    std::string& file_;
};

} // namespace

// Callers run this before they touch the map, so a stop leaves the files as they were. After
// stopAtChange(1) the count goes from 0 to 1, matches and throws; with stopAt_ at 0 the first
// comparison already sees 1, so nothing stops.
void MemoryFileSystem::change() {
    ++changes_;
    if (changes_ == stopAt_) throw StoppedAtChange{changes_};
}

FileStatus MemoryFileSystem::status(const std::string& path, bool /*sized*/) {
    return statusIn(memory_, path, 0);
}

std::string MemoryFileSystem::read(const std::string& path) {
    auto found = files().find(path);
    if (found == files().end()) missing("open", path);
    return found->second;
}

std::string MemoryFileSystem::readFrom(const std::string& path, std::uint64_t offset,
                                       std::uint64_t& size) {
    auto found = files().find(path);
    if (found == files().end()) missing("open", path);
    const std::string& file = found->second;
    size = file.size();
    // substr throws when it starts past the end, so the offset is held to the file's size; reading
    // from there on gives an empty string, while size still tells the full length.
    return file.substr(std::min<std::uint64_t>(offset, file.size()));
}

void MemoryFileSystem::replace(const std::string& path, std::string_view bytes) {
    change();
    auto found = files().find(path);
    if (found != files().end())
        found->second.assign(bytes);
    else
        files().emplace(path, std::string(bytes));
}

// As on the disk: written over, then cut; a stop in between leaves the new bytes followed by
// the rest of the old ones.
void MemoryFileSystem::writeOverThenCut(const std::string& path, std::string_view bytes) {
    // at() throws for a missing file instead of creating one; startRewrite picks this way only for
    // a file it has found.
    std::string& file = files().at(path);
    // Counted here and not through change(), which would throw before the half-written state below
    // could be left behind.
    ++changes_;
    if (changes_ == stopAt_) {
        // Old "abcdef" with new "XY" stops as "XYcdef"; old "ab" with new "WXYZ" is already
        // "WXYZ", as all the new bytes go in whatever length they replace.
        file.replace(0, std::min(bytes.size(), file.size()), bytes);
        throw StoppedAtChange{changes_};
    }
    file.assign(bytes);
}

// A rewrite decided on but not made: the files change, and the change is counted, only in make().
// The new bytes are held as a view, so the caller's buffer must outlive this object, while the
// former content is a copy of its own.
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
    auto found = files().find(path);
    if (found != files().end() && mayWriteOver && bytes.size() <= writtenOverLimit) {
        // Looked at, not read whole.
        std::uint64_t size = 0;
        return std::make_unique<Pending>(*this, path, bytes, PendingRewrite::Way::writeOverThenCut,
                                         readFrom(path, 0, size));
    }
    // Here former() is empty even when a file stands under the path, so it does not tell whether
    // one exists.
    return std::make_unique<Pending>(*this, path, bytes, PendingRewrite::Way::rename, "");
}

void MemoryFileSystem::append(const std::string& path, std::string_view bytes,
                              bool createWhenMissing, bool textLines) {
    auto found = files().find(path);
    if (found == files().end()) {
        // Thrown before change() runs, so a refused append uses up no number in the count of
        // changes.
        if (!createWhenMissing) missing("open", path);
        change();
        files().emplace(path, std::string(bytes));
        return;
    }
    change();
    appendAsTheDiskWould(found->second, bytes, textLines);
}

std::unique_ptr<PendingAppend> MemoryFileSystem::startAppend(const std::string& path,
                                                             std::string_view bytes,
                                                             bool createWhenMissing,
                                                             bool textLines) {
    // Whether the file exists is settled now, but the change is counted only when the pending
    // append calls back into append().
    return startAppendIn(*this, files().count(path) > 0, path, bytes, createWhenMissing, textLines);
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

// The path is neither looked up nor checked here; each write finds the file anew, and the first
// one creates it when it is missing.
std::unique_ptr<HeldFile> MemoryFileSystem::holdForWritingOver(const std::string& path) {
    return std::make_unique<WritingOverEachTime>(*this, path);
}

void MemoryFileSystem::writeOver(const std::string& path, std::string_view bytes) {
    change();
    std::string& file = files()[path];
    // The file may grow but is never shortened: "abcdef" written over with "XY" becomes "XYcdef",
    // and "ab" with "WXYZ" becomes "WXYZ".
    if (file.size() < bytes.size()) file.resize(bytes.size());
    file.replace(0, bytes.size(), bytes);
}

void MemoryFileSystem::remove(const std::string& path) {
    auto found = files().find(path);
    if (found == files().end()) missing("delete", path);
    change();
    files().erase(found);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    auto found = files().find(from);
    if (found == files().end()) missing("rename", from);
    // The bytes are moved out before the erase, which ends the iterator, and put back after it, so
    // a rename onto the same name keeps the file. A file already under the new name is replaced.
    std::string bytes = std::move(found->second);
    files().erase(found);
    files()[to] = std::move(bytes);
}

void MemoryFileSystem::cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) {
    auto found = files().find(path);
    if (found == files().end()) missing("open", path);
    std::string& file = found->second;
    // A keep past the end leaves the file whole before the tail is added: "abcdef" with keep 4 and
    // tail "!" becomes "abcd!".
    file.resize(std::min<std::size_t>(file.size(), keep));
    file += tail;
}

std::unique_ptr<AppendLog> MemoryFileSystem::openAppendLog(const std::string& path) {
    return std::make_unique<MemoryAppendLog>(files()[path]);
}

bool MemoryFileSystem::keepByLink(const std::string& path, const std::string& keptPath) {
    auto found = files().find(path);
    // False tells the caller that nothing was kept, so it has to save the former content another
    // way.
    if (!linksFiles || found == files().end()) return false;
    files()[keptPath] = found->second;
    return true;
}

void MemoryFileSystem::dropKeptFolder(const std::string& folder) {
    // The map is sorted, so the names starting with folder stand in one run from here. The match
    // is by letters alone: the folder must come with its closing "/", or "a" would take "ab" too.
    auto first = files().lower_bound(folder);
    auto last = first;
    while (last != files().end() && last->first.compare(0, folder.size(), folder) == 0)
        ++last;
    files().erase(first, last);
}

void MemoryFileSystem::makeFolder(const std::string& path) {
    makeFolderIn(memory_, path);
}

void MemoryFileSystem::removeFolderTree(const std::string& path) {
    removeFolderTreeIn(memory_, path);
}

std::vector<FolderEntry> MemoryFileSystem::listEntries(const std::string& directory) {
    return entriesIn(memory_, directory);
}

std::string MemoryFileSystem::makeNewFolder(const std::string& prefix) {
    return makeNewFolderIn(memory_, prefix);
}

std::string MemoryFileSystem::realPath(const std::string& path) {
    return realPathIn(memory_, path);
}
