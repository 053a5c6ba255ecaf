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

FileStatus RealFileSystem::status(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        requireMissing("stat", path);
        return {};
    }
    return {true, S_ISDIR(info.st_mode), static_cast<std::uint64_t>(info.st_size),
            static_cast<std::uint64_t>(info.st_dev)};
}

bool RealFileSystem::isReadOnly(const std::string& path) {
    struct stat file;
    if (::stat(path.c_str(), &file) != 0) {
        requireMissing("stat", path);
        return false;
    }
    return madeReadOnly(file);
}

bool RealFileSystem::isForeignLink(const std::string& path) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0) {
        requireMissing("stat", path);
        return false;
    }
    return S_ISLNK(link.st_mode) && foreignOwner(path, link);
}

std::string RealFileSystem::read(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwIoError("open", path);
    std::string bytes;
    try {
        bytes = readOpen(fd, path);
    } catch (...) {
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
    size = static_cast<std::uint64_t>(info.st_size);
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
    size = at + got;
    return bytes;
}

namespace {

// The names in a folder; false when there is none.
bool namesIn(const char* folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) {
        requireMissing("open", folder);
        return false;
    }
    while (dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return true;
}

} // namespace

std::vector<std::string> RealFileSystem::list(const std::string& directory) {
    if (remembersListings_) {
        const Listing* listing = listingOf(directory, true);
        return listing != nullptr ? listing->names : std::vector<std::string>{};
    }
    std::vector<std::string> names;
    namesIn(directory.empty() ? "." : directory.c_str(), names);
    return names;
}

std::optional<std::string> RealFileSystem::resolvedAsListed(const std::string& path) {
    if (!remembersListings_) return std::nullopt;
    std::string directory, base;
    splitPath(path, directory, base);
    if (base.empty() || base == "." || base == "..") return std::nullopt;
    const Listing* listing = listingOf(directory, true);
    if (listing == nullptr) return std::nullopt;
    if (std::find(listing->names.begin(), listing->names.end(), base) != listing->names.end())
        return path;
    std::string found = nameInAnyCase(listing->names, base);
    return found.empty() ? path : directory + found;
}

RealFileSystem::Listing* RealFileSystem::listingOf(const std::string& directory,
                                                   bool listWhenUnknown) {
    const char* folder = directory.empty() ? "." : directory.c_str();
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
    for (Listing& listing : listings_)
        if (listing.device == known->second.first && listing.inode == known->second.second)
            return &listing;
    if (!listWhenUnknown) return nullptr;
    Listing listing{known->second.first, known->second.second, {}};
    if (!namesIn(folder, listing.names)) return nullptr;
    listings_.push_back(std::move(listing));
    return &listings_.back();
}

void RealFileSystem::noteName(const std::string& path, bool made) {
    if (listings_.empty()) return;
    std::string directory, base;
    splitPath(path, directory, base);
    if (base.empty() || base == "." || base == "..") {
        forgetListings(); // not known where the name went: list again when asked
        return;
    }
    Listing* listing = listingOf(directory, false);
    if (listing == nullptr) return; // a directory not listed yet is listed as it is then
    auto found = std::find(listing->names.begin(), listing->names.end(), base);
    if (made && found == listing->names.end()) listing->names.push_back(base);
    if (!made && found != listing->names.end()) listing->names.erase(found);
}

// Writes the file over itself, for a file that must stay the one it is. The old bytes are
// put back when the write fails.

namespace {

class OpenReplacedFile : public ReplacedFile {
  public:
    OpenReplacedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~OpenReplacedFile() override { ::close(fd_); }
    OpenReplacedFile(const OpenReplacedFile&) = delete;
    OpenReplacedFile& operator=(const OpenReplacedFile&) = delete;
    std::uint64_t size() override {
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

std::unique_ptr<ReplacedFile> replacedFileOpen(int fd, const std::string& path) {
    return std::make_unique<OpenReplacedFile>(fd, path);
}
