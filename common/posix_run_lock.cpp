// The run lock on POSIX: flock on brevock.lck and on the directories themselves.

#include "run_lock.h"

#include "exit_codes.h"
#include "io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void RunLock::release() {
    if (fd_ < 0) return;
    // The holder's name goes before the lock does, so nobody reads a finished run as holder.
    if (::ftruncate(static_cast<int>(fd_), 0) != 0) {
    }
    ::close(static_cast<int>(fd_));
    fd_ = -1;
    for (std::intptr_t folder : folders_)
        ::close(static_cast<int>(folder));
    folders_.clear();
}

namespace {

std::string holderOf(int fd) {
    char text[256];
    ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    return holderNamedIn(std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0));
}

int flockRetrying(int fd, int operation) {
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

bool sameFolder(int one, int other) {
    struct stat first, second;
    return ::fstat(one, &first) == 0 && ::fstat(other, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A directory that no removal can unlock: its own open file is locked. Returns the open
// directory, or -1 when it is missing, among those held already (a second open file of it
// would wait for our own lock) or on a file system that locks no directory (NFS wants a file
// open for writing): the lock file alone holds there, as it always did. busy is called when
// another run holds it.
int lockFolder(const std::string& directory, const std::string& shownAs,
               const std::vector<std::intptr_t>& held, const std::function<void()>& busy) {
    const std::string name = directory.empty() ? "." : directory;
    int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return -1;
        throwIoError("open", name);
    }
    for (std::intptr_t known : held)
        if (sameFolder(fd, static_cast<int>(known))) {
            ::close(fd);
            return -1;
        }
    if (flockRetrying(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    int error = errno;
    if (error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) {
        ::close(fd);
        return -1;
    }
    if (error == EWOULDBLOCK) {
        try {
            busy();
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (flockRetrying(fd, LOCK_EX) == 0) return fd;
        error = errno;
    }
    ::close(fd);
    errno = error;
    throwIoError("lock", shownAs);
}

} // namespace

RunLock takeRunLock(const std::string& engineDirectory, const std::string& program,
                    const std::function<void(const std::string& holder)>& waiting) {
    std::string path = engineDirectory + runLockFile;
    // Never through a link: the file is ours, and truncated by whoever holds it.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool writable = fd >= 0;
    // Another user's lock file still locks (a lock needs no write access). Where there is
    // none to read, the first failure is the one to tell (a directory we may not write).
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        int refused = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) errno = refused;
    }
    if (fd < 0) throwIoError("open", path);
    if (flockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            errno = error;
            throwIoError("lock", path);
        }
        std::string holder = holderOf(fd);
        if (!waiting) {
            ::close(fd);
            throw ProgramExit{exitLocked, path + " is held by " + holder + "; nothing was changed"};
        }
        waiting(holder);
        if (flockRetrying(fd, LOCK_EX) != 0) {
            error = errno;
            ::close(fd);
            errno = error;
            throwIoError("lock", path);
        }
    }
    RunLock lock;
    lock.fd_ = fd;
    // The file may have been removed and made again by another run meanwhile: the directory
    // tells. Its holder's name went with the old file.
    int folder = lockFolder(engineDirectory, path, {}, [&] {
        if (!waiting)
            throw ProgramExit{exitLocked, path + " is held by another run; nothing was changed"};
        waiting("another run");
    });
    if (folder >= 0) lock.folders_.push_back(folder);
    if (writable) {
        std::string holder = program + " (process " + std::to_string(::getpid()) + ")\n";
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
            // The name is a courtesy; the lock is held all the same.
        }
    }
    return lock;
}

void lockGameDirectory(RunLock& lock, const std::string& gameDirectory,
                       const std::function<void(const std::string& holder)>& waiting) {
    int folder = lockFolder(gameDirectory, gameDirectory, lock.folders_, [&] {
        if (!waiting)
            throw ProgramExit{exitLocked, gameDirectory +
                                              " is held by a run of another engine directory; "
                                              "nothing was changed"};
        waiting("a run of another engine directory");
    });
    if (folder >= 0) lock.folders_.push_back(folder);
}
