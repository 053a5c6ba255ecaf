/*
 * Answers folder questions over a flat map of file paths and a set of made folders, and prepares
 * appends for any file system that holds its files in memory. Folders are mostly inferred: a path
 * counts as one when it was made or when some file's path runs through it. Made folders are stored
 * without a closing "/", so paths go through folderKey before they are compared with that set. An
 * append is looked at first, through the file system's own status and readFrom, and made later by
 * its append.
 */
#include "memory_files.h"

#include "back_end_rules.h"

#include "dos_text.h"
#include "io_error.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {

// A folder's path as it is kept: without its last "/".
std::string folderKey(const std::string& path) {
    std::string key = path;
    // Stops at one character so that the root stays "/"; "a//" becomes "a".
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

// The "/" after the key is what keeps neighbours out: for "a", both "a" and "a/b" are inside, "ab"
// is not.
bool insideTree(const std::string& key, const std::string& name) {
    return name == key || (name.size() > key.size() && name.compare(0, key.size(), key) == 0 &&
                           name[key.size()] == '/');
}

} // namespace

FileStatus statusIn(const MemoryFiles& memory, const std::string& path, std::uint64_t setAside) {
    FileStatus status;
    auto found = memory.files.find(path);
    if (found != memory.files.end()) {
        status.exists = true;
        status.size = setAside + found->second.size();
        status.kind = EntryKind::file;
        return status;
    }
    std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
    // Names are sorted, so if any file lies in the folder, the first name not below the prefix is
    // one; a single comparison settles it. The closing "/" keeps "dirt.txt" from making "dir" a
    // folder.
    auto next = memory.files.lower_bound(prefix);
    if (memory.folders.count(folderKey(path)) > 0 || prefix.empty() ||
        (next != memory.files.end() && next->first.compare(0, prefix.size(), prefix) == 0)) {
        status.exists = true;
        status.directory = true;
        status.kind = EntryKind::folder;
    }
    return status;
}

std::vector<FolderEntry> entriesIn(const MemoryFiles& memory, const std::string& directory) {
    std::string prefix = directory.empty() ? "" : folderKey(directory) + "/";
    std::map<std::string, EntryKind> found;
    // Cuts each path down to its first part below the directory: listing "a", the file "a/b/c"
    // shows as folder "b". The map drops repeats and sorts the names.
    auto take = [&](const std::string& path, EntryKind kind) {
        if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) return;
        std::string rest = path.substr(prefix.size());
        std::size_t slash = rest.find('/');
        if (slash == std::string::npos)
            found.emplace(rest, kind);
        else
            found[rest.substr(0, slash)] = EntryKind::folder;
    };
    for (const auto& [path, bytes] : memory.files)
        take(path, EntryKind::file);
    for (const std::string& folder : memory.folders)
        take(folder, EntryKind::folder);
    std::vector<FolderEntry> entries;
    for (const auto& [name, kind] : found)
        entries.push_back({name, kind});
    return entries;
}

void makeFolderIn(MemoryFiles& memory, const std::string& path) {
    std::string key = folderKey(path);
    if (memory.files.count(key) > 0) {
        errno = EEXIST;
        throwIoError("create", path);
    }
    // Each folder on the way, so that listing the one above shows it.
    for (std::size_t slash = key.find('/', 1); slash != std::string::npos;
         slash = key.find('/', slash + 1))
        memory.folders.insert(key.substr(0, slash));
    if (!key.empty()) memory.folders.insert(key);
}

// Uses the same test as removeFolderTreeIn, so the list and the removal agree; a file named
// exactly path is included.
std::vector<std::string> filesUnder(const MemoryFiles& memory, const std::string& path) {
    std::string key = folderKey(path);
    std::vector<std::string> found;
    for (const auto& [name, bytes] : memory.files)
        if (insideTree(key, name)) found.push_back(name);
    return found;
}

void removeFolderTreeIn(MemoryFiles& memory, const std::string& path) {
    std::string key = folderKey(path);
    // erase hands back the next iterator, since the erased one can no longer be advanced.
    for (auto file = memory.files.begin(); file != memory.files.end();)
        file = insideTree(key, file->first) ? memory.files.erase(file) : std::next(file);
    for (auto folder = memory.folders.begin(); folder != memory.folders.end();)
        folder = insideTree(key, *folder) ? memory.folders.erase(folder) : std::next(folder);
}

std::string realPathIn(const MemoryFiles& memory, const std::string& path) {
    std::string normal =
        std::filesystem::path(path.empty() ? "." : path).lexically_normal().generic_string();
    normal = folderKey(normal);
    // An empty result means nothing stands there; "." and "/" pass without a look. "a/./b/../c/"
    // is looked up as "a/c".
    if (normal != "." && normal != "/" && !statusIn(memory, normal, 0).exists) return "";
    return normal;
}

std::string makeNewFolderIn(MemoryFiles& memory, const std::string& prefix) {
    // Takes the first free number, padded to six digits: 7 gives "000007". From seven digits on,
    // the min keeps the unsigned subtraction at 0 instead of wrapping round.
    for (int number = 0;; ++number) {
        std::string digits = std::to_string(number);
        std::string name =
            prefix + std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits;
        if (!statusIn(memory, name, 0).exists) {
            makeFolderIn(memory, name);
            return name;
        }
    }
}

namespace {

AppendLook lookBeforeAppendIn(FileSystem& fs, bool exists, const std::string& path,
                              std::string_view bytes, bool createWhenMissing, bool textLines) {
    AppendLook look;
    look.bytes = std::string(bytes);
    if (!exists) {
        if (!createWhenMissing) {
            errno = ENOENT;
            throwIoError("open", path);
        }
        return look;
    }
    std::uint64_t size = 0;
    std::uint64_t from = fs.status(path).size;
    // A file shorter than the stretch looked at is read from 0; the min keeps the unsigned offset
    // from wrapping.
    from -= std::min<std::uint64_t>(from, appendLooksAtLast);
    std::string end = fs.readFrom(path, from, size);
    return appendLookAt(size, end, bytes, textLines);
}

// The bytes are only viewed and must outlive this object. The position reported by make() comes
// from the earlier look, so it holds only if the file has not changed in between.
class MemoryPendingAppend : public PendingAppend {
  public:
    MemoryPendingAppend(FileSystem& fs, std::string path, std::string_view bytes,
                        bool createWhenMissing, bool textLines, AppendLook look)
        : fs_(fs), path_(std::move(path)), bytes_(bytes), create_(createWhenMissing),
          textLines_(textLines), look_(std::move(look)) {}
    const AppendLook& look() const override { return look_; }
    bool make(bool, std::uint64_t& at) override {
        fs_.append(path_, bytes_, create_, textLines_);
        at = look_.at;
        return true;
    }

  private:
    FileSystem& fs_;
    std::string path_;
    std::string_view bytes_;
    bool create_, textLines_;
    AppendLook look_;
};

} // namespace

std::unique_ptr<PendingAppend> startAppendIn(FileSystem& fs, bool exists, const std::string& path,
                                             std::string_view bytes, bool createWhenMissing,
                                             bool textLines) {
    // A missing file that may not be created throws here, before there is any pending append to
    // make.
    AppendLook look = lookBeforeAppendIn(fs, exists, path, bytes, createWhenMissing, textLines);
    return std::make_unique<MemoryPendingAppend>(fs, path, bytes, createWhenMissing, textLines,
                                                 std::move(look));
}
