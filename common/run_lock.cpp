#include "run_lock.h"

#include "exit_codes.h"
#include "io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

const char* const runLockFile = "brevock.lck";

RunLock::~RunLock() {
    release();
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void RunLock::release() {
    if (fd_ < 0) return;
    // The holder's name goes before the lock does, so nobody reads a finished run as holder.
    if (::ftruncate(fd_, 0) != 0) {
    }
    ::close(fd_);
    fd_ = -1;
}

namespace {

std::string holderOf(int fd) {
    char text[256];
    ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r'))
        holder.pop_back();
    return holder.empty() ? "another run" : printableText(holder);
}

int flockRetrying(int fd, int operation) {
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

RunLock takeRunLock(const std::string& engineDirectory, const std::string& program,
                    const std::function<void(const std::string& holder)>& waiting) {
    std::string path = engineDirectory + runLockFile;
    // Never through a link: the file is ours, and truncated by whoever holds it.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool writable = fd >= 0;
    // Another user's lock file still locks (a lock needs no write access).
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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
    if (writable) {
        std::string holder = program + " (process " + std::to_string(::getpid()) + ")\n";
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
            // The name is a courtesy; the lock is held all the same.
        }
    }
    RunLock lock;
    lock.fd_ = fd;
    return lock;
}
