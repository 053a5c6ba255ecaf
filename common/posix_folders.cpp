// The real back-end on POSIX: folders, and the journal's own files (its append file, the
// files it keeps by a second name).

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

namespace {

class RealAppendLog : public AppendLog {
  public:
    RealAppendLog(int fd, std::string path, bool syncs)
        : fd_(fd), path_(std::move(path)), syncs_(syncs) {}
    ~RealAppendLog() override { ::close(fd_); }
    void append(std::string_view bytes) override {
        if (int failure = writeAllOf(fd_, bytes); failure != 0) {
            errno = failure;
            throwIoError("write", path_);
        }
    }
    void syncData() override {
        if (syncs_ && ::fdatasync(fd_) != 0) throwIoError("sync", path_);
    }
    void cut(std::uint64_t size) override {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throwIoError("write", path_);
    }

  private:
    int fd_;
    std::string path_;
    bool syncs_;
};

} // namespace

std::unique_ptr<AppendLog> RealFileSystem::openAppendLog(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throwIoError("open", path);
    nameMade(path);
    return std::make_unique<RealAppendLog>(fd, path, syncs_);
}

namespace {

// A folder's own name: with its "/" a link to a folder would be followed.
std::string folderName(const std::string& folder) {
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

} // namespace

bool RealFileSystem::keepByLink(const std::string& path, const std::string& keptPath) {
    struct stat file;
    if (::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_nlink != 1)
        return false;
    // The folder is ours alone, like the record: a link or someone else's folder is refused.
    // It is checked once and held open, so the links go into that very folder whatever
    // comes to stand under its name.
    std::string folder = folderName(directoryOf(keptPath));
    if (keptFolder_.fd < 0 || keptFolder_.name != folder) {
        closeKeptFolder();
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && ::mkdir(folder.c_str(), 0700) == 0) {
            nameMade(folder, EntryKind::folder);
            fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) return false;
        struct stat made;
        if (::fstat(fd, &made) != 0 || made.st_uid != ::geteuid()) {
            ::close(fd);
            return false;
        }
        keptFolder_ = {fd, folder};
    }
    std::string name = keptPath.substr(keptPath.find_last_of('/') + 1);
    if (::linkat(AT_FDCWD, path.c_str(), keptFolder_.fd, name.c_str(), 0) == 0) {
        nameMade(keptPath);
        return true;
    }
    // Left by a night killed between the link and the record's entry naming it.
    if (errno == EEXIST && ::unlinkat(keptFolder_.fd, name.c_str(), 0) == 0 &&
        ::linkat(AT_FDCWD, path.c_str(), keptFolder_.fd, name.c_str(), 0) == 0) {
        nameMade(keptPath);
        return true;
    }
    return false;
}

void RealFileSystem::closeKeptFolder() {
    if (keptFolder_.fd >= 0) ::close(keptFolder_.fd);
    keptFolder_ = {};
}

void RealFileSystem::dropKeptFolder(const std::string& folder) {
    if (keptFolder_.name == folderName(folder)) closeKeptFolder();
    // Never through a link: a folder of that name that is not a folder is not ours to empty.
    int fd = ::open(folderName(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return;
        throwIoError("open", folder);
    }
    // The folder goes, and with it what was known of it.
    forgetListings();
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        closeKeepingErrno(fd);
        throwIoError("open", folder);
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    for (const std::string& name : names)
        if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            int saved = errno;
            ::closedir(dir);
            errno = saved;
            throwIoError("delete", folder + name);
        }
    ::closedir(dir);
    if (::rmdir(folderName(folder).c_str()) != 0 && errno != ENOENT) throwIoError("delete", folder);
}

void RealFileSystem::makeFolder(const std::string& path) {
    forgetListings(); // folders made or removed: their names are listed again when asked
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throwIoError("create", path, error.value(), error.message());
}

void RealFileSystem::removeFolderTree(const std::string& path) {
    forgetListings();
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) throwIoError("delete", path, error.value(), error.message());
}

std::string RealFileSystem::makeNewFolder(const std::string& prefix) {
    forgetListings();
    std::string pattern = prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throwIoError("create", pattern);
    return name.data();
}

std::string RealFileSystem::realPath(const std::string& path) {
    char* real = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
    if (real == nullptr) {
        requireMissing("open", path);
        return "";
    }
    std::string found = real;
    std::free(real);
    return found;
}
