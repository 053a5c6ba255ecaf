// The real back-end on POSIX: how files are written, renamed, removed and synced.

#include "back_end_rules.h"
#include "file_system.h"
#include "held_file_system.h"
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

// A new file beside player.dat (a mail file) belongs to the game as much as player.dat does:
// it takes that file's group and mode, as far as we may set them, so the game running as
// another member of the group can still write it. Elsewhere, the umask decides. A mode that
// cannot be set is an error (IoError naming path): the file would stay ours alone.
void setNewFileModeOf(FileSystem& fs, int fd, const std::string& path) {
    struct stat model;
    const std::string player = fs.resolve(directoryOf(path) + "player.dat");
    bool found = ::stat(player.c_str(), &model) == 0;
    if (!found) requireMissing("stat", player);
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
void setNewFileMode(FileSystem& fs, int fd, const std::string& path, const std::string& made) {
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

// The owner rule of isForeignLink, for a link whose lstat is known.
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

bool madeReadOnly(const struct stat& file) {
    return S_ISREG(file.st_mode) && (file.st_mode & S_IWUSR) == 0;
}

// Refuses a write to a file its owner made read-only, whose status is known.
void refuseReadOnly(const std::string& path, const struct stat& file) {
    if (madeReadOnly(file)) throwRefusedFile("write", path, readOnlyText, exitReadOnlyFile);
}

void RealFileSystem::rewriteInPlace(const std::string& path, std::string_view bytes,
                                    ChangeNotes* notes) {
    std::string old = read(path);
    struct stat file;
    if (::stat(path.c_str(), &file) == 0) refuseReadOnly(path, file);
    tell(notes, {FileChange::Kind::rewriteInPlace, path, bytes, 0});
    int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) throwIoError("open", path);
    int failure = writeAllAt(fd, bytes, 0);
    if (failure == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) failure = errno;
    if (failure == 0 && syncs(notes) && ::fsync(fd) != 0) failure = errno;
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

// Writes the new bytes over the start of the file in one write and cuts what is left of the
// old content beyond them, for a small file whose former content the notes hold apart. The
// old bytes are put back when the write fails. False, with nothing done, when the file cannot
// be opened for it (a read-only file is replaced as usual).
bool RealFileSystem::writeOverThenCut(const std::string& path, std::string_view bytes,
                                      ChangeNotes& notes) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    std::string old;
    try {
        old = readOpen(fd, path);
        notes.before({FileChange::Kind::writeOverThenCut, path, bytes, 0, old});
    } catch (...) {
        ::close(fd);
        throw;
    }
    int failure = writeAllAt(fd, bytes, 0);
    if (failure == 0 && bytes.size() < old.size() &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        failure = errno;
    if (failure == 0 && syncs(&notes) && ::fsync(fd) != 0) failure = errno;
    if (failure != 0) {
        if (writeAllAt(fd, old, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) {
        }
        ::close(fd);
        errno = failure;
        throwIoError("write", path);
    }
    if (::close(fd) != 0) throwIoError("write", path);
    return true;
}

void RealFileSystem::replace(const std::string& path, std::string_view bytes, ChangeNotes* notes) {
    replaceUnlessChanged(path, bytes, notes, std::nullopt);
}

std::unique_ptr<ReplacedFile>
RealFileSystem::rewriteWith(const std::string& path,
                            const std::function<std::string(std::string_view)>& change,
                            ChangeNotes* notes) {
    return rewriteLooking(path, nullptr, change, notes);
}

std::unique_ptr<ReplacedFile>
RealFileSystem::rewriteKnown(const std::string& path, std::string_view known,
                             const std::function<std::string(std::string_view)>& change,
                             ChangeNotes* notes) {
    return rewriteLooking(path, &known, change, notes);
}

std::unique_ptr<ReplacedFile>
RealFileSystem::rewriteLooking(const std::string& path, const std::string_view* known,
                               const std::function<std::string(std::string_view)>& change,
                               ChangeNotes* notes) {
    // Another program (the game) may write the file while the new one is made: then it is
    // read and worked out again, so what it wrote is never renamed away.
    for (int look = 1;; ++look) {
        std::string read_;
        std::optional<std::string> added;
        std::uint64_t size = 0;
        if (look == 1 && known != nullptr) added = bytesAddedSince(*this, path, *known, size);
        if (added && !added->empty()) read_ = std::string(*known) + *added;
        if (!added) read_ = read(path);
        std::string_view old = added && added->empty() ? *known : std::string_view(read_);
        std::optional<std::uint64_t> readSize;
        if (look < 10) readSize = old.size();
        std::unique_ptr<ReplacedFile> replaced;
        if (replaceUnlessChanged(path, change(old), notes, readSize, &replaced, old))
            return replaced;
    }
}

// Replaces the file, except that with readSize, a file whose size or identity is no longer
// what was read is left as it is and false returned (its new bytes were worked out from an
// older content). A file rewritten in place is not looked at again.
bool RealFileSystem::replaceUnlessChanged(const std::string& path, std::string_view bytes,
                                          ChangeNotes* notes, std::optional<std::uint64_t> readSize,
                                          std::unique_ptr<ReplacedFile>* replaced,
                                          std::optional<std::string_view> workedFrom) {
    struct stat old;
    bool exists = ::lstat(path.c_str(), &old) == 0;
    if (!exists) requireMissing("stat", path);
    if (exists && S_ISLNK(old.st_mode) && foreignOwner(path, old)) refuseLink("write", path);
    if (exists) refuseReadOnly(path, old);
    // A link, or a file with more than one name, stays the file the others point at.
    if (exists && (S_ISLNK(old.st_mode) || old.st_nlink > 1)) {
        rewriteInPlace(path, bytes, notes);
        return true;
    }
    if (exists && S_ISREG(old.st_mode) && notes != nullptr && notes->holdsFormerOf(path) &&
        bytes.size() <= writtenOverLimit && writeOverThenCut(path, bytes, *notes))
        return true;
    std::string directory, base;
    splitPath(path, directory, base);
    std::string temporary = directory + "." + base + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        if (exists && cannotCreateBeside(errno)) {
            rewriteInPlace(path, bytes, notes);
            return true;
        }
        throwIoError("create", path);
    }
    temporary = name.data();
    if (!exists) {
        setNewFileMode(*this, fd, path, temporary);
    } else if (!keepsWhatTheFileIs(fd, old)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        rewriteInPlace(path, bytes, notes);
        return true;
    }
    try {
        tell(notes, {FileChange::Kind::rewrite, path, bytes, 0, workedFrom});
        writeAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    bool synced = syncs(notes);
    if ((synced && ::fsync(fd) != 0) || ::close(fd) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throwIoError("write", path);
    }
    // The old file stays open across the rename, for what is still written to it.
    int former = replaced != nullptr && exists && S_ISREG(old.st_mode)
                     ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
    struct stat now;
    bool looked = former >= 0 ? ::fstat(former, &now) == 0 : ::lstat(path.c_str(), &now) == 0;
    if (readSize && (!exists || !looked || now.st_ino != old.st_ino || now.st_dev != old.st_dev ||
                     static_cast<std::uint64_t>(now.st_size) != *readSize)) {
        if (former >= 0) ::close(former);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        if (former >= 0) ::close(former);
        ::unlink(temporary.c_str());
        errno = saved;
        throwIoError("rename", path);
    }
    if (former >= 0) *replaced = replacedFileOpen(former, path);
    nameMade(path);
    if (synced) sync(directoryOf(path), true);
    return true;
}

void RealFileSystem::append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                            bool textLines, ChangeNotes* notes) {
    int fd = openRefusingForeignLink(path, O_RDWR, "write");
    if (fd < 0 && errno == EACCES) fd = openRefusingForeignLink(path, O_WRONLY, "write");
    bool created = false;
    if (fd < 0 && errno == ENOENT && createWhenMissing) {
        tell(notes, {FileChange::Kind::append, path, bytes, 0});
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (created) {
            setNewFileMode(*this, fd, path, path);
            nameMade(path);
        }
    }
    if (fd < 0) throwIoError("open", path);
    const std::string_view given = bytes;
    std::string marks, finished;
    off_t at = 0;
    // The game may append to the file while the notes hear of this append: then they hear of
    // it again where the file ends now, so the bytes never go over the game's.
    for (int look = 1;; ++look) {
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            closeKeepingErrno(fd);
            throwIoError("open", path);
        }
        if (look == 1) {
            try {
                refuseReadOnly(path, info);
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        off_t size = info.st_size;
        // The DOS end mark: readers stop there, so the new lines go in its place.
        char tail[endMarksLookedAt];
        off_t tailLength = std::min<off_t>(size, sizeof tail);
        at = size;
        bool tailRead = tailLength > 0 && ::pread(fd, tail, static_cast<std::size_t>(tailLength),
                                                  size - tailLength) == tailLength;
        if (tailRead)
            at -= static_cast<off_t>(
                endMarksAppendedOver(std::string_view(tail, static_cast<std::size_t>(tailLength))));
        marks.assign(tail + (at - (size - tailLength)), static_cast<std::size_t>(size - at));
        // Lines glued to an unfinished last line would change it and lose their first one.
        // The last byte is read again only when end marks filled all of the tail.
        char last = '\n';
        if (textLines && at > 0) {
            if (tailRead && at > size - tailLength)
                last = tail[at - 1 - (size - tailLength)];
            else if (::pread(fd, &last, 1, at - 1) != 1)
                last = '\n';
        }
        bytes = given;
        if (last != '\n') {
            finished = std::string(lineEndBefore(last)) + std::string(given);
            bytes = finished;
        }
        if (created) break;
        try {
            tell(notes,
                 {FileChange::Kind::append, path, bytes, static_cast<std::uint64_t>(at), marks});
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (notes == nullptr || look == 10 || ::fstat(fd, &info) != 0 || info.st_size == size)
            break;
    }
    int failure = 0;
    if (!created && marks.empty() && notes != nullptr && ::fcntl(fd, F_SETFL, O_APPEND) == 0) {
        // With nothing to write over, the kernel puts the bytes where the file ends as they
        // go: an append of the game's after the last look lands before them, never under
        // them, and the notes hear where they went.
        for (std::string_view left = bytes; failure == 0 && !left.empty();) {
            ssize_t written = ::write(fd, left.data(), left.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) failure = written < 0 ? errno : ENOSPC;
            if (written > 0) left.remove_prefix(static_cast<std::size_t>(written));
        }
        off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (failure == 0 && end >= 0 && end - static_cast<off_t>(bytes.size()) != at) {
            at = end - static_cast<off_t>(bytes.size());
            try {
                tell(notes, {FileChange::Kind::append, path, bytes, static_cast<std::uint64_t>(at),
                             std::string_view()});
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
    } else {
        failure = writeAllAt(fd, bytes, at);
    }
    if (failure != 0) {
        // Half an entry would run into the next night's: the file goes back as it was.
        if (created) {
            ::unlink(path.c_str());
            nameRemoved(path);
        } else if (::ftruncate(fd, at) == 0 && !marks.empty()) {
            if (::pwrite(fd, marks.data(), marks.size(), at) != 0) {
            }
        }
        ::close(fd);
        errno = failure;
        throwIoError("write", path);
    }
    if (::close(fd) != 0) throwIoError("write", path);
}

void RealFileSystem::writeOver(const std::string& path, std::string_view bytes,
                               ChangeNotes* notes) {
    tell(notes, {FileChange::Kind::rewriteInPlace, path, bytes, 0});
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throwIoError("open", path);
    nameMade(path);
    ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), 0);
    int saved = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(bytes.size())) {
        errno = written < 0 ? saved : ENOSPC;
        throwIoError("write", path);
    }
}

namespace {

// Opened at the first write and kept open: one write per message instead of an open and a
// close as well.
class RealHeldFile : public HeldFile {
  public:
    RealHeldFile(std::string path, ChangeNotes* notes, std::function<void()> made)
        : path_(std::move(path)), notes_(notes), made_(std::move(made)) {}
    ~RealHeldFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    void writeOver(std::string_view bytes) override {
        tell(notes_, {FileChange::Kind::rewriteInPlace, path_, bytes, 0});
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
    ChangeNotes* notes_;
    std::function<void()> made_; // tells the back-end the name stands
    int fd_ = -1;
};

} // namespace

std::unique_ptr<HeldFile> RealFileSystem::holdForWritingOver(const std::string& path,
                                                             ChangeNotes* notes) {
    return std::make_unique<RealHeldFile>(path, notes, [this, path] { nameMade(path); });
}

void RealFileSystem::remove(const std::string& path, ChangeNotes* notes) {
    struct stat info;
    bool found = notes != nullptr && ::stat(path.c_str(), &info) == 0;
    if (notes != nullptr && !found) requireMissing("stat", path);
    if (found && !S_ISDIR(info.st_mode)) notes->before({FileChange::Kind::remove, path, {}, 0});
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
