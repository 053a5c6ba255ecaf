// The real back-end on POSIX: what stands under a name, and what a file or folder holds.

#include "back_end_rules.h"
#include "file_system.h"
#include "posix_calls.h"

#include "dos_text.h"
#include "io_error.h"
#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Looks at names and contents by asking the system afresh, except that folder listings may be
// remembered while remembersListings_ is set. A directory as spelled leads through folders_ to a
// device and inode, and these lead to one listing in listings_. Listing a folder or resolving a
// name fills that memory through listingOf. Later changes must reach it through noteName, or be
// followed by forgetListings, or the remembered entries no longer match the disk. A name that
// stands for nothing is an ordinary answer for most look-ups here, while opening a file to read it
// throws.
FileStatus RealFileSystem::status(const std::string& path, bool /*sized*/) {
    // The name's own kind first: only a link needs a second look, at what it leads to.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        requireMissing("stat", path);
        return {};
    }
    FileStatus status;
    status.kind = kindOfMode(info.st_mode);
    if (status.kind == EntryKind::link) {
        // Judged before the next stat, which overwrites info with the target's owner and mode.
        status.foreignLink = foreignOwner(path, info);
        if (::stat(path.c_str(), &info) != 0) {
            // A planted link is refused whatever it leads to; a link of ours that leads
            // nowhere to be had (a loop) is the error it is.
            if (!status.foreignLink) requireMissing("stat", path);
            // A link leading nowhere leaves with its kind and foreignLink set, but without the
            // fields filled below.
            return status;
        }
    }
    // For a link, info now describes the target: a link to a folder has kind link and directory
    // true, and size and readOnly are the target's too.
    status.exists = true;
    status.directory = S_ISDIR(info.st_mode);
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.device = static_cast<std::uint64_t>(info.st_dev);
    status.readOnly = madeReadOnly(info);
    return status;
}

std::string RealFileSystem::read(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwIoError("open", path);
    std::string bytes;
    try {
        bytes = readOpen(fd, path);
    } catch (...) {
        // No object owns fd, so it is closed by hand before the exception goes on.
        closeKeepingErrno(fd);
        throw;
    }
    ::close(fd);
    return bytes;
}

std::string RealFileSystem::readFrom(const std::string& path, std::uint64_t offset,
                                     std::uint64_t& size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) closeKeepingErrno(fd);
        throwIoError("open", path);
    }
    // Only bytes up to this size are read; what is appended later is left for a next call that
    // starts at the size handed back.
    size = static_cast<std::uint64_t>(info.st_size);
    // Keeps size - at from wrapping below zero: offset 300 in a file of 250 bytes gives at 250, no
    // bytes, and size 250, which shows the caller that the file is shorter than its offset.
    std::uint64_t at = std::min(offset, size);
    std::string bytes(size - at, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t read =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(at + got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            closeKeepingErrno(fd);
            throwIoError("read", path);
        }
        if (read == 0) break; // cut short meanwhile: what there is
        got += static_cast<std::size_t>(read);
    }
    ::close(fd);
    bytes.resize(got);
    // The end of what was really returned, not what fstat said: from offset 100 of 250 bytes, a
    // file cut to 200 meanwhile gives 100 bytes and size 200.
    size = at + got;
    return bytes;
}

namespace {

// The entries of a folder; false when there is none.
bool entriesIn(const std::string& directory, std::vector<FolderEntry>& entries) {
    DIR* folder = ::opendir(directory.empty() ? "." : directory.c_str());
    if (folder == nullptr) {
        requireMissing("open", directory.empty() ? "." : directory);
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Most file systems tell the kind with the name.
        if (entry->d_type == DT_REG || entry->d_type == DT_DIR || entry->d_type == DT_LNK) {
            entries.push_back({name, entry->d_type == DT_REG   ? EntryKind::file
                                     : entry->d_type == DT_DIR ? EntryKind::folder
                                                               : EntryKind::link});
            continue;
        }
        // Reached when the file system does not tell the kind, and for pipes, sockets and devices,
        // which end as other. The look is made relative to the open folder and does not follow a
        // link, so a link is listed as a link.
        struct stat status;
        EntryKind kind = EntryKind::other;
        if (::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            kind = kindOfMode(status.st_mode);
        } else if (errno != ENOENT) { // a name gone meanwhile stays, as other
            // closedir may change errno, which the error thrown below is to report.
            int error = errno;
            ::closedir(folder);
            errno = error;
            throwIoError("stat", directory + name);
        }
        entries.push_back({name, kind});
    }
    ::closedir(folder);
    return true;
}

} // namespace

std::vector<FolderEntry> RealFileSystem::listEntries(const std::string& directory) {
    if (remembersListings_) {
        const Listing* listing = listingOf(directory, true);
        return listing != nullptr ? listing->entries : std::vector<FolderEntry>{};
    }
    std::vector<FolderEntry> entries;
    // The result is not needed: a missing folder leaves entries empty, so callers see it like an
    // empty one.
    entriesIn(directory, entries);
    return entries;
}

// No value means the listing cannot decide; a path means it has. If nameInAnyCase picks "msg.dat"
// for "MSG.DAT" in "mail/", the answer is "mail/msg.dat"; with no match the path comes back as
// given, fit for a new file.
std::optional<std::string> RealFileSystem::resolvedAsListed(const std::string& path) {
    if (!remembersListings_) return std::nullopt;
    std::string directory, base;
    splitPath(path, directory, base);
    if (base.empty() || base == "." || base == "..") return std::nullopt;
    const Listing* listing = listingOf(directory, true);
    if (listing == nullptr) return std::nullopt;
    auto named = [&](const FolderEntry& entry) { return entry.name == base; };
    // The exact spelling wins first, as a folder may hold several names differing only in case.
    if (std::find_if(listing->entries.begin(), listing->entries.end(), named) !=
        listing->entries.end())
        return path;
    std::vector<std::string> names;
    for (const FolderEntry& entry : listing->entries)
        names.push_back(entry.name);
    std::string found = nameInAnyCase(names, base);
    return found.empty() ? path : directory + found;
}

// Null when the folder is missing, or when it is not listed yet and listWhenUnknown is false. The
// pointer leads into listings_ itself, so what noteName changes through it is remembered.
RealFileSystem::Listing* RealFileSystem::listingOf(const std::string& directory,
                                                   bool listWhenUnknown) {
    const char* folder = directory.empty() ? "." : directory.c_str();
    // Each spelling is looked up with stat once and its identity reused; a missing folder is not
    // stored, so it is looked for again next time.
    auto known = folders_.find(directory);
    if (known == folders_.end()) {
        struct stat info;
        if (::stat(folder, &info) != 0) {
            requireMissing("stat", folder);
            return nullptr;
        }
        known = folders_
                    .emplace(directory, std::make_pair(static_cast<std::uint64_t>(info.st_dev),
                                                       static_cast<std::uint64_t>(info.st_ino)))
                    .first;
    }
    // Compared by identity, not by name, so two spellings of one folder share a listing and a
    // change noted under one shows under the other.
    for (Listing& listing : listings_)
        if (listing.device == known->second.first && listing.inode == known->second.second)
            return &listing;
    if (!listWhenUnknown) return nullptr;
    Listing listing{known->second.first, known->second.second, {}};
    // Stored only once read whole; a folder gone since the stat, or a failure thrown, leaves no
    // half listing behind.
    if (!entriesIn(directory, listing.entries)) return nullptr;
    listings_.push_back(std::move(listing));
    return &listings_.back();
}

void RealFileSystem::noteName(const std::string& path, EntryKind kind, bool made) {
    if (listings_.empty()) return;
    std::string directory, base;
    splitPath(path, directory, base);
    if (base.empty() || base == "." || base == "..") {
        forgetListings(); // not known where the name went: list again when asked
        return;
    }
    // Asks without listing: a folder read now would already show the change.
    Listing* listing = listingOf(directory, false);
    if (listing == nullptr) return; // a directory not listed yet is listed as it is then
    auto found = std::find_if(listing->entries.begin(), listing->entries.end(),
                              [&](const FolderEntry& entry) { return entry.name == base; });
    // A file renamed over an old one has its name listed already, and must not appear twice.
    if (made && found == listing->entries.end()) listing->entries.push_back({base, kind});
    if (!made && found != listing->entries.end()) listing->entries.erase(found);
}

namespace {

// Owns the descriptor of a file whose name may now belong to its successor; the old content stays
// readable until this object closes it.
class OpenReplacedFile : public ReplacedFile {
  public:
    OpenReplacedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~OpenReplacedFile() override { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    OpenReplacedFile(const OpenReplacedFile&) = delete;
    OpenReplacedFile& operator=(const OpenReplacedFile&) = delete;
    std::uint64_t size() override {
        // Asked afresh at each call, as a program that still has the old file open may write more
        // to it.
        struct stat info;
        if (::fstat(fd_, &info) != 0) throwIoError("stat", path_);
        return static_cast<std::uint64_t>(info.st_size);
    }
    std::string read() override { return readOpen(fd_, path_); }

  private:
    int fd_;
    std::string path_;
};

} // namespace

// Takes over fd: the caller must not close it afterwards, and path serves only to name the file in
// errors.
std::unique_ptr<ReplacedFile> replacedFileOpen(int fd, const std::string& path) {
    return std::make_unique<OpenReplacedFile>(fd, path);
}
