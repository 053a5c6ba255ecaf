// What every back-end shares: names found in any letter case, and the whole-file helpers.

#include "file_system.h"

#include "back_end_rules.h"
#include "dos_text.h"
#include "io_error.h"
#include "paths.h"

#include <algorithm>

std::string FileSystem::resolve(const std::string& path) {
    if (path.empty()) return path;
    if (std::optional<std::string> listed = resolvedAsListed(path)) return *listed;
    if (status(path, false).exists) return path;
    std::string directory, base;
    splitPath(path, directory, base);
    if (base.empty()) return path;
    std::string found = nameInAnyCase(namesIn(*this, directory), base);
    return found.empty() ? path : directory + found;
}

// Whole-file helpers.

bool fileExists(FileSystem& fs, const std::string& path) {
    FileStatus status = fs.status(fs.resolve(path), false);
    return status.exists && !status.directory;
}

std::optional<std::string> bytesAddedSince(FileSystem& fs, const std::string& path,
                                           std::string_view before, std::uint64_t& size) {
    const std::size_t checked = std::min<std::size_t>(before.size(), 512);
    const std::size_t from = before.size() - checked;
    std::string now = fs.readFrom(path, from, size);
    if (size < before.size() || std::string_view(now).substr(0, checked) != before.substr(from))
        return std::nullopt;
    return now.substr(checked);
}

std::string readWholeFile(FileSystem& fs, const std::string& path) {
    return fs.read(fs.resolve(path));
}

void replaceWholeFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
    fs.replace(fs.resolve(path), bytes);
}

void appendToFile(FileSystem& fs, const std::string& path, std::string_view bytes,
                  bool createWhenMissing) {
    fs.append(fs.resolve(path), bytes, createWhenMissing, false);
}

void removeFile(FileSystem& fs, const std::string& path) {
    fs.remove(fs.resolve(path));
}

std::vector<std::string> namesIn(FileSystem& fs, const std::string& directory) {
    std::vector<std::string> names;
    for (FolderEntry& entry : fs.listEntries(directory))
        names.push_back(std::move(entry.name));
    return names;
}

bool isLink(FileSystem& fs, const std::string& path) {
    return fs.status(path).kind == EntryKind::link;
}

std::vector<std::string>
readOnlyFilesIn(FileSystem& fs, const std::string& directory,
                const std::function<bool(const std::string& name)>& written) {
    std::vector<std::string> found;
    for (const FolderEntry& entry : fs.listEntries(directory))
        if (entry.kind != EntryKind::folder && written(entry.name) &&
            fs.status(directory + entry.name).readOnly)
            found.push_back(directory + entry.name);
    return found;
}

void refuseReadOnlyFile(FileSystem& fs, const std::string& path) {
    if (fs.status(path).readOnly)
        throwRefusedFile("write", path, std::string(readOnlyText) + ", nothing was changed",
                         exitReadOnlyFile);
}

std::vector<std::string> foreignLinksIn(FileSystem& fs, const std::string& directory,
                                        const std::function<bool(const std::string& name)>& ours) {
    std::vector<std::string> found;
    for (const FolderEntry& entry : fs.listEntries(directory))
        if (entry.kind == EntryKind::link && ours(entry.name) &&
            fs.status(directory + entry.name).foreignLink)
            found.push_back(directory + entry.name);
    return found;
}

void refuseForeignLink(FileSystem& fs, const std::string& operation, const std::string& path) {
    if (fs.status(path).foreignLink)
        throwRefusedFile(operation, path, std::string(foreignLinkText) + ", nothing was changed",
                         exitRecordIsLink);
}

void removeLeftoverTemporaries(FileSystem& fs, const std::string& directory,
                               const std::function<bool(const std::string& name)>& ours) {
    std::vector<std::string> leftovers;
    for (const std::string& name : namesIn(fs, directory)) {
        // "." + the file's name + "." + the six characters mkstemp chose.
        if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') continue;
        std::string suffix = name.substr(name.size() - 6);
        if (suffix.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                     "0123456789") != std::string::npos)
            continue;
        if (ours(name.substr(1, name.size() - 8))) leftovers.push_back(directory + name);
    }
    for (const std::string& leftover : leftovers) {
        try {
            fs.remove(leftover);
        } catch (const IoError&) {
            // Left for the next run: it is hidden and in nobody's way.
        }
    }
}
