// The real back-end on POSIX: how files are written, renamed, removed and synced.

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

// After a failed stat, lstat or open: returns when the name stands for nothing ("no such
// file", or a file where a folder of the path should be). Any other failure (a disk error, a
// loop of links, a folder we may not search) is thrown as what it is, never taken for a
// missing file.
void requireMissing(const char* operation, const std::string& path) {
    if (errno != ENOENT && errno != ENOTDIR) throwIoError(operation, path);
}

void closeKeepingErrno(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
}

// The whole of an open file, read from its start.
std::string readOpen(int fd, const std::string& path) {
    // A regular file's size is known: one read asking for a byte more takes it all, as a
    // read shorter than asked for is its end; a file that grew meanwhile is read on.
    struct stat info;
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::size_t ask = regular ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
    std::string bytes;
    std::size_t at = 0;
    for (;;) {
        bytes.resize(at + ask);
        ssize_t got = ::pread(fd, bytes.data() + at, ask, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) continue;
            throwIoError("read", path);
        }
        at += static_cast<std::size_t>(got);
        if (got == 0 || (regular && static_cast<std::size_t>(got) < ask)) break;
        ask = 65536;
    }
    bytes.resize(at);
    return bytes;
}

// Writes all bytes where the file stands; the errno of the failure (ENOSPC for a write that
// took nothing), 0 when all went.
int writeAllOf(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : ENOSPC;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

void writeAll(int fd, std::string_view bytes, const std::string& file) {
    if (int failure = writeAllOf(fd, bytes); failure != 0) {
        ::close(fd);
        errno = failure;
        throwIoError("write", file);
    }
}

// Writes all bytes at offset; the errno of the failure (ENOSPC for a write that took
// nothing), 0 when all went.
int writeAllAt(int fd, std::string_view bytes, off_t at) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::pwrite(fd, data, left, at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : ENOSPC;
        data += written;
        left -= static_cast<std::size_t>(written);
        at += written;
    }
    return 0;
}

mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new file beside the model file the program named (the game's player file, beside which a
// mail file belongs to the game as much as that file does) takes the model's group and mode,
// as far as we may set them, so the game running as another member of the group can still
// write it. Elsewhere, or with no model named, the umask decides. A mode that cannot be set
// is an error (IoError naming path): the file would stay ours alone.
void setNewFileModeOf(RealFileSystem& fs, int fd, const std::string& path) {
    struct stat model;
    bool found = false;
    std::string modelPath;
    if (!fs.newFilesLike().empty()) {
        modelPath = fs.resolve(directoryOf(path) + fs.newFilesLike());
        found = ::stat(modelPath.c_str(), &model) == 0;
        if (!found) requireMissing("stat", modelPath);
    }
    if (!found || !S_ISREG(model.st_mode)) {
        if (::fchmod(fd, newFileMode()) != 0) throwIoError("chmod", path);
        return;
    }
    // Not a member of the group (EPERM): the file keeps ours.
    if (::fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0 && errno != EPERM)
        throwIoError("chown", path);
    if (::fchmod(fd, model.st_mode & 0666) != 0) throwIoError("chmod", path);
}

// The same for a file just made under the name made, which goes again, closed, when it fails:
// nothing was written to it yet.
void setNewFileMode(RealFileSystem& fs, int fd, const std::string& path, const std::string& made) {
    try {
        setNewFileModeOf(fs, fd, path);
    } catch (...) {
        ::close(fd);
        ::unlink(made.c_str());
        throw;
    }
}

// True when the temporary file came out with the old file's owner, group and mode, so that
// renaming it over the old one changes nothing but the content.
bool keepsWhatTheFileIs(int fd, const struct stat& old) {
    struct stat made;
    if (::fstat(fd, &made) != 0) return false;
    const mode_t mode = old.st_mode & 07777;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        // A plain user may not give a file away; a member of its group may still keep the
        // group.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        }
        if (::fstat(fd, &made) != 0) return false;
    }
    // The mode last: a change of group may have cleared the set-group bit.
    if ((made.st_mode & 07777) != mode) {
        if (::fchmod(fd, mode) != 0) return false;
        // Where we are no member of the group, that bit is cleared without an error.
        if ((mode & S_ISGID) == 0)
            made.st_mode = (made.st_mode & ~mode_t(07777)) | mode;
        else if (::fstat(fd, &made) != 0)
            return false;
    }
    return made.st_uid == old.st_uid && made.st_gid == old.st_gid && (made.st_mode & 07777) == mode;
}

bool cannotCreateBeside(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// The owner rule of a foreign link (FileStatus), for a link whose lstat is known.
bool foreignOwner(const std::string& path, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return false;
    const std::string folder = directoryOf(path).empty() ? "." : directoryOf(path);
    struct stat standsIn;
    if (::stat(folder.c_str(), &standsIn) != 0) throwIoError("stat", folder);
    return link.st_uid != standsIn.st_uid;
}

[[noreturn]] void refuseLink(const std::string& operation, const std::string& path) {
    throwRefusedFile(operation, path, foreignLinkText, exitRecordIsLink);
}

// Opens path as open(2) does, refusing a foreign link: the common case, no link, costs no
// look more.
int openRefusingForeignLink(const std::string& path, int flags, const char* operation) {
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ELOOP) return fd;
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (foreignOwner(path, link)) refuseLink(operation, path);
    return ::open(path.c_str(), flags | O_CLOEXEC);
}

EntryKind kindOfMode(mode_t mode) {
    return S_ISREG(mode)   ? EntryKind::file
           : S_ISDIR(mode) ? EntryKind::folder
           : S_ISLNK(mode) ? EntryKind::link
                           : EntryKind::other;
}

bool madeReadOnly(const struct stat& file) {
    return S_ISREG(file.st_mode) && (file.st_mode & S_IWUSR) == 0;
}

// Refuses a write to a file its owner made read-only, whose status is known.
void refuseReadOnly(const std::string& path, const struct stat& file) {
    if (madeReadOnly(file)) throwRefusedFile("write", path, readOnlyText, exitReadOnlyFile);
}

// Writes the file over itself, for a file that must stay the one it is. The old bytes are
// put back when the write fails.
void RealFileSystem::rewriteInPlace(const std::string& path, std::string_view bytes, bool syncs) {
    std::string old = read(path);
    struct stat file;
    if (::stat(path.c_str(), &file) == 0) refuseReadOnly(path, file);
    int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) throwIoError("open", path);
    int failure = writeAllAt(fd, bytes, 0);
    if (failure == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) failure = errno;
    if (failure == 0 && syncs && ::fsync(fd) != 0) failure = errno;
    if (failure != 0) {
        // The old content fitted on the disk a moment ago; the failure is what is reported.
        if (::pwrite(fd, old.data(), old.size(), 0) == static_cast<ssize_t>(old.size()) &&
            ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) {
        }
        ::close(fd);
        errno = failure;
        throwIoError("write", path);
    }
    if (::close(fd) != 0) throwIoError("write", path);
}

// A rewrite made ready: the way chosen, and what that way holds open (the temporary file to
// be renamed over the old one, or the file to be written over).
class RealFileSystem::Pending : public PendingRewrite {
  public:
    Pending(RealFileSystem& fs, std::string path, std::string_view bytes, bool syncs)
        : fs_(fs), path_(std::move(path)), bytes_(bytes), syncs_(syncs) {}
    ~Pending() override {
        if (fd_ >= 0) ::close(fd_);
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    Way way() const override { return way_; }
    std::string_view former() const override { return former_; }
    bool make(std::unique_ptr<ReplacedFile>* replaced) override;

  private:
    friend class RealFileSystem;
    bool writeOverThenCut();
    bool renameOver(std::unique_ptr<ReplacedFile>* replaced);
    RealFileSystem& fs_;
    std::string path_;
    std::string_view bytes_;
    bool syncs_;
    Way way_ = Way::inPlace;
    std::string former_;
    int fd_ = -1;
    std::string temporary_; // the rename's new file, until it is renamed
    bool exists_ = false;
    struct stat old_ {};
    std::optional<std::uint64_t> readSize_;
    bool keepReplaced_ = false;
};

bool RealFileSystem::Pending::make(std::unique_ptr<ReplacedFile>* replaced) {
    switch (way_) {
    case Way::inPlace:
        fs_.rewriteInPlace(path_, bytes_, syncs_);
        return true;
    case Way::writeOverThenCut:
        return writeOverThenCut();
    case Way::rename:
        return renameOver(replaced);
    }
    return true;
}

// Writes the new bytes over the start of the file in one write and cuts what is left of the
// old content beyond them. The old bytes are put back when the write fails.
bool RealFileSystem::Pending::writeOverThenCut() {
    int fd = fd_;
    fd_ = -1;
    const std::string& old = former_;
    int failure = writeAllAt(fd, bytes_, 0);
    if (failure == 0 && bytes_.size() < old.size() &&
        ::ftruncate(fd, static_cast<off_t>(bytes_.size())) != 0)
        failure = errno;
    if (failure == 0 && syncs_ && ::fsync(fd) != 0) failure = errno;
    if (failure != 0) {
        if (writeAllAt(fd, old, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) {
        }
        ::close(fd);
        errno = failure;
        throwIoError("write", path_);
    }
    if (::close(fd) != 0) throwIoError("write", path_);
    return true;
}

bool RealFileSystem::Pending::renameOver(std::unique_ptr<ReplacedFile>* replaced) {
    int fd = fd_;
    fd_ = -1;
    writeAll(fd, bytes_, path_); // closes the file when it fails
    bool failed = syncs_ && ::fsync(fd) != 0;
    if (failed)
        closeKeepingErrno(fd);
    else
        failed = ::close(fd) != 0;
    if (failed) throwIoError("write", path_);
    // The old file stays open across the rename, for what is still written to it.
    int former = keepReplaced_ && replaced != nullptr && exists_ && S_ISREG(old_.st_mode)
                     ? ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
    struct stat now;
    bool looked = former >= 0 ? ::fstat(former, &now) == 0 : ::lstat(path_.c_str(), &now) == 0;
    if (readSize_ &&
        (!exists_ || !looked || now.st_ino != old_.st_ino || now.st_dev != old_.st_dev ||
         static_cast<std::uint64_t>(now.st_size) != *readSize_)) {
        if (former >= 0) ::close(former);
        return false;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        int saved = errno;
        if (former >= 0) ::close(former);
        errno = saved;
        throwIoError("rename", path_);
    }
    temporary_.clear();
    if (former >= 0) *replaced = replacedFileOpen(former, path_);
    fs_.nameMade(path_);
    if (syncs_) fs_.sync(directoryOf(path_), true);
    return true;
}

// Looks at the file and makes the rewrite ready: a link, or a file with more than one name,
// stays the file the others point at (in place); with mayWriteOver a small plain file is
// written over then cut; otherwise a new file is made beside it, with its owner, group and
// mode, to be renamed over it (in place where that cannot be had).
std::unique_ptr<RealFileSystem::Pending>
RealFileSystem::prepareRewrite(const std::string& path, std::string_view bytes, bool mayWriteOver,
                               std::optional<std::uint64_t> readSize, bool syncs,
                               bool keepReplaced) {
    auto pending = std::make_unique<Pending>(*this, path, bytes, syncs);
    struct stat& old = pending->old_;
    bool exists = ::lstat(path.c_str(), &old) == 0;
    pending->exists_ = exists;
    pending->readSize_ = readSize;
    pending->keepReplaced_ = keepReplaced;
    if (!exists) requireMissing("stat", path);
    if (exists && S_ISLNK(old.st_mode) && foreignOwner(path, old)) refuseLink("write", path);
    if (exists) refuseReadOnly(path, old);
    if (exists && (S_ISLNK(old.st_mode) || old.st_nlink > 1)) return pending;
    if (exists && S_ISREG(old.st_mode) && mayWriteOver && bytes.size() <= writtenOverLimit) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            try {
                pending->former_ = readOpen(fd, path);
            } catch (...) {
                ::close(fd);
                throw;
            }
            pending->fd_ = fd;
            pending->way_ = PendingRewrite::Way::writeOverThenCut;
            return pending;
        }
    }
    std::string directory, base;
    splitPath(path, directory, base);
    std::string temporary = directory + "." + base + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        if (exists && cannotCreateBeside(errno)) return pending;
        throwIoError("create", path);
    }
    temporary = name.data();
    if (!exists) {
        setNewFileMode(*this, fd, path, temporary);
    } else if (!keepsWhatTheFileIs(fd, old)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return pending;
    }
    pending->fd_ = fd;
    pending->temporary_ = temporary;
    pending->way_ = PendingRewrite::Way::rename;
    return pending;
}

void RealFileSystem::replace(const std::string& path, std::string_view bytes) {
    prepareRewrite(path, bytes, false, std::nullopt, syncs_, false)->make(nullptr);
}

std::unique_ptr<ReplacedFile>
RealFileSystem::rewriteWith(const std::string& path,
                            const std::function<std::string(std::string_view)>& change) {
    // Another program (the game) may write the file while the new one is made: then it is
    // read and worked out again, so what it wrote is never renamed away.
    for (int look = 1;; ++look) {
        std::string old = read(path);
        std::optional<std::uint64_t> readSize;
        if (look < 10) readSize = old.size();
        std::string bytes = change(old);
        std::unique_ptr<ReplacedFile> replaced;
        if (prepareRewrite(path, bytes, false, readSize, syncs_, true)->make(&replaced))
            return replaced;
    }
}

std::unique_ptr<PendingRewrite>
RealFileSystem::startRewrite(const std::string& path, std::string_view bytes, bool mayWriteOver,
                             std::optional<std::uint64_t> readSize) {
    return prepareRewrite(path, bytes, mayWriteOver, readSize, false, true);
}

namespace {

// Opened at the first write and kept open: one write per message instead of an open and a
// close as well.
class RealHeldFile : public HeldFile {
  public:
    RealHeldFile(std::string path, std::function<void()> made)
        : path_(std::move(path)), made_(std::move(made)) {}
    ~RealHeldFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    void writeOver(std::string_view bytes) override {
        // Ours alone, like the night's record: never through a link.
        if (fd_ < 0) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0) throwIoError("open", path_);
            made_();
        }
        ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), 0);
        if (written != static_cast<ssize_t>(bytes.size())) {
            if (written >= 0) errno = ENOSPC;
            throwIoError("write", path_);
        }
    }

  private:
    std::string path_;
    std::function<void()> made_; // tells the back-end the name stands
    int fd_ = -1;
};

} // namespace

std::unique_ptr<HeldFile> RealFileSystem::holdForWritingOver(const std::string& path) {
    return std::make_unique<RealHeldFile>(path, [this, path] { nameMade(path); });
}

void RealFileSystem::remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) throwIoError("delete", path);
    nameRemoved(path);
}

void RealFileSystem::rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) throwIoError("rename", from);
    nameRemoved(from);
    nameMade(to);
}

void RealFileSystem::cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) {
    int fd = openRefusingForeignLink(path, O_WRONLY, "write");
    if (fd < 0) throwIoError("open", path);
    struct stat info;
    if (::fstat(fd, &info) == 0 && madeReadOnly(info)) {
        ::close(fd);
        refuseReadOnly(path, info);
    }
    bool ok = ::ftruncate(fd, static_cast<off_t>(keep)) == 0 &&
              ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(keep)) ==
                  static_cast<ssize_t>(tail.size()) &&
              (!syncs_ || ::fsync(fd) == 0);
    closeKeepingErrno(fd);
    if (!ok) throwIoError("write", path);
}

void RealFileSystem::sync(const std::string& path, bool directory) {
    if (!syncs_) return;
    int fd = ::open(path.c_str(), O_RDONLY | (directory ? O_DIRECTORY : 0));
    if (fd < 0) throwIoError("open", path);
    // A directory on a file system that cannot sync one (EINVAL) has nothing more to give.
    if (::fsync(fd) != 0 && !(directory && errno == EINVAL)) {
        closeKeepingErrno(fd);
        throwIoError("sync", path);
    }
    ::close(fd);
}

bool RealFileSystem::syncWholeFileSystem(const std::string& directory) {
    if (!syncs_) return true;
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
    return synced;
}
