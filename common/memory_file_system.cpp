// The in-memory back-end: the same outcomes, without owners, modes or links; a test double.

#include "back_end_rules.h"
#include "dos_text.h"
#include "file_system.h"
#include "io_error.h"
#include "memory_files.h"

#include <algorithm>
#include <cerrno>

namespace {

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

void MemoryFileSystem::change(ChangeNotes* notes, const FileChange& what) {
    tell(notes, what);
    ++changes_;
    if (changes_ == stopAt_) throw StoppedAtChange{changes_};
}

FileStatus MemoryFileSystem::status(const std::string& path) {
    auto found = files().find(path);
    if (found != files().end()) return {true, false, found->second.size(), 0};
    return folderStatus(memory_, path);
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
    return file.substr(std::min<std::uint64_t>(offset, file.size()));
}

std::vector<std::string> MemoryFileSystem::list(const std::string& directory) {
    return fileNamesIn(memory_, directory);
}

void MemoryFileSystem::replace(const std::string& path, std::string_view bytes,
                               ChangeNotes* notes) {
    auto found = files().find(path);
    if (found != files().end() && notes != nullptr && notes->holdsFormerOf(path) &&
        bytes.size() <= writtenOverLimit) {
        // As on the disk: written over, then cut; a stop in between leaves the new bytes
        // followed by the rest of the old ones.
        std::string& file = found->second;
        tell(notes, {FileChange::Kind::writeOverThenCut, path, bytes, 0, file});
        ++changes_;
        if (changes_ == stopAt_) {
            file.replace(0, std::min(bytes.size(), file.size()), bytes);
            throw StoppedAtChange{changes_};
        }
        file.assign(bytes);
        return;
    }
    change(notes, {FileChange::Kind::rewrite, path, bytes, 0});
    if (found != files().end())
        found->second.assign(bytes);
    else
        files().emplace(path, std::string(bytes));
}

void MemoryFileSystem::append(const std::string& path, std::string_view bytes,
                              bool createWhenMissing, bool textLines, ChangeNotes* notes) {
    auto found = files().find(path);
    if (found == files().end()) {
        if (!createWhenMissing) missing("open", path);
        change(notes, {FileChange::Kind::append, path, bytes, 0});
        files().emplace(path, std::string(bytes));
        return;
    }
    std::string& file = found->second;
    std::size_t at = file.size() - endMarksAppendedOver(file);
    std::string joined;
    std::string_view added = bytesAppendedTo(file, at, bytes, textLines, joined);
    change(notes, {FileChange::Kind::append, path, added, at, std::string_view(file).substr(at)});
    file.resize(at);
    file += added;
}

void MemoryFileSystem::writeOver(const std::string& path, std::string_view bytes,
                                 ChangeNotes* notes) {
    change(notes, {FileChange::Kind::rewriteInPlace, path, bytes, 0});
    std::string& file = files()[path];
    if (file.size() < bytes.size()) file.resize(bytes.size());
    file.replace(0, bytes.size(), bytes);
}

void MemoryFileSystem::remove(const std::string& path, ChangeNotes* notes) {
    auto found = files().find(path);
    if (found == files().end()) missing("delete", path);
    change(notes, {FileChange::Kind::remove, path, {}, 0});
    files().erase(found);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    auto found = files().find(from);
    if (found == files().end()) missing("rename", from);
    std::string bytes = std::move(found->second);
    files().erase(found);
    files()[to] = std::move(bytes);
}

void MemoryFileSystem::cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) {
    auto found = files().find(path);
    if (found == files().end()) missing("open", path);
    std::string& file = found->second;
    file.resize(std::min<std::size_t>(file.size(), keep));
    file += tail;
}

std::unique_ptr<AppendLog> MemoryFileSystem::openAppendLog(const std::string& path) {
    return std::make_unique<MemoryAppendLog>(files()[path]);
}

bool MemoryFileSystem::keepByLink(const std::string& path, const std::string& keptPath) {
    auto found = files().find(path);
    if (!linksFiles || found == files().end()) return false;
    files()[keptPath] = found->second;
    return true;
}

void MemoryFileSystem::dropKeptFolder(const std::string& folder) {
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

EntryKind MemoryFileSystem::kindOf(const std::string& path) {
    return kindIn(memory_, path);
}

std::string MemoryFileSystem::makeNewFolder(const std::string& prefix) {
    return makeNewFolderIn(memory_, prefix);
}

std::string MemoryFileSystem::realPath(const std::string& path) {
    return realPathIn(memory_, path);
}
