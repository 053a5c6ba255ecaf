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

// Where an append goes in the open file as it stands, refusing a read-only one; the file is
// closed when that throws.
AppendLook lookAtOpen(int fd, const std::string& path, std::string_view given, bool textLines) {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        closeKeepingErrno(fd);
        throwIoError("open", path);
    }
    try {
        refuseReadOnly(path, info);
    } catch (...) {
        ::close(fd);
        throw;
    }
    AppendLook look;
    look.exists = true;
    off_t size = info.st_size;
    look.size = static_cast<std::uint64_t>(size);
    // The DOS end mark: readers stop there, so the new lines go in its place.
    char tail[endMarksLookedAt];
    off_t tailLength = std::min<off_t>(size, sizeof tail);
    off_t at = size;
    bool tailRead = tailLength > 0 && ::pread(fd, tail, static_cast<std::size_t>(tailLength),
                                              size - tailLength) == tailLength;
    if (tailRead)
        at -= static_cast<off_t>(
            endMarksAppendedOver(std::string_view(tail, static_cast<std::size_t>(tailLength))));
    look.marks.assign(tail + (at - (size - tailLength)), static_cast<std::size_t>(size - at));
    look.at = static_cast<std::uint64_t>(at);
    // Lines glued to an unfinished last line would change it and lose their first one.
    // The last byte is read again only when end marks filled all of the tail.
    char last = '\n';
    if (textLines && at > 0) {
        if (tailRead && at > size - tailLength)
            last = tail[at - 1 - (size - tailLength)];
        else if (::pread(fd, &last, 1, at - 1) != 1)
            last = '\n';
    }
    look.bytes = std::string(lineEndBefore(last)) + std::string(given);
    return look;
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
    if (created)
        look.bytes = std::string(bytes);
    else
        look = lookAtOpen(fd, path, bytes, textLines);
    std::uint64_t at = look.at;
    writeAppend(fd, path, look, created, false, at, [&] { nameRemoved(path); });
}

AppendLook RealFileSystem::lookBeforeAppend(const std::string& path, std::string_view bytes,
                                            bool createWhenMissing, bool textLines) {
    int fd = openToAppend(path);
    if (fd < 0 && errno == ENOENT && createWhenMissing) {
        AppendLook missing;
        missing.bytes = std::string(bytes);
        return missing;
    }
    if (fd < 0) throwIoError("open", path);
    AppendLook look = lookAtOpen(fd, path, bytes, textLines);
    ::close(fd);
    return look;
}

std::optional<std::uint64_t> RealFileSystem::appendLooked(const std::string& path,
                                                          std::string_view /*bytes*/,
                                                          bool /*createWhenMissing*/,
                                                          bool /*textLines*/,
                                                          const AppendLook& look, bool lastLook) {
    bool created = !look.exists;
    int fd = created ? makeToAppend(*this, path) : openToAppend(path);
    if (fd < 0) throwIoError("open", path);
    if (created) {
        nameMade(path);
    } else {
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            closeKeepingErrno(fd);
            throwIoError("open", path);
        }
        if (!lastLook && static_cast<std::uint64_t>(info.st_size) != look.size) {
            ::close(fd);
            return std::nullopt;
        }
    }
    // With nothing to write over, the kernel puts the bytes where the file ends as they go.
    bool appendMode = !created && look.marks.empty() && ::fcntl(fd, F_SETFL, O_APPEND) == 0;
    std::uint64_t at = look.at;
    writeAppend(fd, path, look, created, appendMode, at, [&] { nameRemoved(path); });
    return at;
}
