// The real back-end on POSIX: appends, made at once or looked at first for the journal.

#include "back_end_rules.h"
#include "posix_calls.h"

#include "dos_text.h"
#include "io_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a file to append to, refusing a foreign link; -1 with errno when it cannot be.
int openToAppend(const std::string& path) {
    int fd = openRefusingForeignLink(path, O_RDWR, "write");
    if (fd < 0 && errno == EACCES) fd = openRefusingForeignLink(path, O_WRONLY, "write");
    return fd;
}

// Where an append goes in the open file as it stands, refusing a read-only one. The file
// stays open when that throws.
AppendLook lookAtOpen(int fd, const std::string& path, std::string_view given, bool textLines) {
    struct stat info;
    if (::fstat(fd, &info) != 0) throwIoError("open", path);
    refuseReadOnly(path, info);
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    char end[appendLooksAtLast];
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof end));
    if (length > 0 &&
        ::pread(fd, end, length, static_cast<off_t>(size - length)) != static_cast<ssize_t>(length))
        length = 0;
    return appendLookAt(size, std::string_view(end, length), given, textLines);
}

// Makes the file for an append to a missing one; -1 when that cannot be had.
int makeToAppend(RealFileSystem& fs, const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) setNewFileMode(fs, fd, path, path);
    return fd;
}

// Writes the bytes where the look found the end; with appendMode, where the file ends as
// they go (at is then moved there). A failed write takes the file back as it was.
void writeAppend(int fd, const std::string& path, const AppendLook& look, bool created,
                 bool appendMode, std::uint64_t& at, const std::function<void()>& removed) {
    const std::string& bytes = look.bytes;
    int failure = 0;
    if (appendMode) {
        for (std::string_view left = bytes; failure == 0 && !left.empty();) {
            ssize_t written = ::write(fd, left.data(), left.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) failure = written < 0 ? errno : ENOSPC;
            if (written > 0) left.remove_prefix(static_cast<std::size_t>(written));
        }
        off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (failure == 0 && end >= 0) at = static_cast<std::uint64_t>(end) - bytes.size();
    } else {
        failure = writeAllAt(fd, bytes, static_cast<off_t>(at));
    }
    if (failure != 0) {
        // Half an entry would run into the next night's: the file goes back as it was.
        if (created) {
            ::unlink(path.c_str());
            removed();
        } else if (::ftruncate(fd, static_cast<off_t>(at)) == 0 && !look.marks.empty()) {
            if (::pwrite(fd, look.marks.data(), look.marks.size(), static_cast<off_t>(at)) != 0) {
            }
        }
        ::close(fd);
        errno = failure;
        throwIoError("write", path);
    }
    if (::close(fd) != 0) throwIoError("write", path);
}

} // namespace

void RealFileSystem::append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                            bool textLines) {
    int fd = openToAppend(path);
    bool created = false;
    if (fd < 0 && errno == ENOENT && createWhenMissing) {
        fd = makeToAppend(*this, path);
        created = fd >= 0;
        if (created) nameMade(path);
    }
    if (fd < 0) throwIoError("open", path);
    AppendLook look;
    if (created) {
        look.bytes = std::string(bytes);
    } else {
        try {
            look = lookAtOpen(fd, path, bytes, textLines);
        } catch (...) {
            closeKeepingErrno(fd);
            throw;
        }
    }
    std::uint64_t at = look.at;
    writeAppend(fd, path, look, created, false, at, [&] { nameRemoved(path); });
}

// An append looked at with the file held open, so that looking again and writing cost no
// open more than a plain append.
class RealFileSystem::PendingAppendOpen : public PendingAppend {
  public:
    PendingAppendOpen(RealFileSystem& fs, std::string path, std::string_view bytes, bool textLines)
        : fs_(fs), path_(std::move(path)), given_(bytes), textLines_(textLines) {}
    ~PendingAppendOpen() override {
        if (fd_ >= 0) ::close(fd_);
    }
    PendingAppendOpen(const PendingAppendOpen&) = delete;
    PendingAppendOpen& operator=(const PendingAppendOpen&) = delete;
    const AppendLook& look() const override { return look_; }
    bool make(bool lastLook, std::uint64_t& at) override;

  private:
    friend class RealFileSystem;
    RealFileSystem& fs_;
    std::string path_;
    std::string_view given_;
    bool textLines_;
    int fd_ = -1; // none while the file is missing
    AppendLook look_;
};

bool RealFileSystem::PendingAppendOpen::make(bool lastLook, std::uint64_t& at) {
    bool created = fd_ < 0;
    if (created) {
        fd_ = makeToAppend(fs_, path_);
        if (fd_ < 0) throwIoError("open", path_);
        fs_.nameMade(path_);
    } else {
        struct stat info;
        if (::fstat(fd_, &info) != 0) throwIoError("open", path_);
        if (!lastLook && static_cast<std::uint64_t>(info.st_size) != look_.size) {
            look_ = lookAtOpen(fd_, path_, given_, textLines_);
            return false;
        }
    }
    // With nothing to write over, the kernel puts the bytes where the file ends as they go.
    bool appendMode = !created && look_.marks.empty() && ::fcntl(fd_, F_SETFL, O_APPEND) == 0;
    at = look_.at;
    int fd = fd_;
    fd_ = -1;
    writeAppend(fd, path_, look_, created, appendMode, at, [&] { fs_.nameRemoved(path_); });
    return true;
}

std::unique_ptr<PendingAppend> RealFileSystem::startAppend(const std::string& path,
                                                           std::string_view bytes,
                                                           bool createWhenMissing, bool textLines) {
    auto pending = std::make_unique<PendingAppendOpen>(*this, path, bytes, textLines);
    int fd = openToAppend(path);
    if (fd < 0 && errno == ENOENT && createWhenMissing) {
        pending->look_.bytes = std::string(bytes);
        return pending;
    }
    if (fd < 0) throwIoError("open", path);
    pending->fd_ = fd;
    pending->look_ = lookAtOpen(fd, path, bytes, textLines);
    return pending;
}
