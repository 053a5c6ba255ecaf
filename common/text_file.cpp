#include "text_file.h"

#include "io_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void splitPath(const std::string& path, std::string& directory, std::string& base) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        directory = "";
        base = path;
    } else {
        directory = path.substr(0, slash + 1);
        base = path.substr(slash + 1);
    }
}

bool pathExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void writeAll(int fd, std::string_view bytes, const std::string& file) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            errno = saved;
            throwIoError("write", file);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string resolvePath(const std::string& path) {
    if (path.empty() || pathExists(path)) return path;
    std::string directory, base;
    splitPath(path, directory, base);
    if (base.empty()) return path;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return path;
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, base.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found.empty() ? path : directory + found;
}

bool fileExists(const std::string& path) {
    struct stat info;
    return ::stat(resolvePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::string real = resolvePath(path);
    int fd = ::open(real.c_str(), O_RDONLY);
    if (fd < 0) throwIoError("open", real);
    std::vector<std::uint8_t> bytes;
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            errno = saved;
            throwIoError("read", real);
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

namespace {
int unsyncedScopes = 0;
} // namespace

UnsyncedReplaces::UnsyncedReplaces() {
    ++unsyncedScopes;
}

UnsyncedReplaces::~UnsyncedReplaces() {
    --unsyncedScopes;
}

void replaceWholeFile(const std::string& path, std::string_view bytes) {
    std::string real = resolvePath(path);
    std::string directory, base;
    splitPath(real, directory, base);
    std::string temporary = directory + "." + base + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throwIoError("create", temporary);
    temporary = name.data();

    struct stat old;
    if (::stat(real.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
        // Keeps the host game's owner where we may; a plain user may not, and need not.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
    } else {
        ::fchmod(fd, newFileMode());
    }
    try {
        writeAll(fd, bytes, temporary);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if ((unsyncedScopes == 0 && ::fsync(fd) != 0) || ::close(fd) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throwIoError("write", real);
    }
    if (::rename(temporary.c_str(), real.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throwIoError("rename", real);
    }
}

void appendToFile(const std::string& path, std::string_view bytes, bool createWhenMissing) {
    std::string real = resolvePath(path);
    int flags = O_WRONLY | O_APPEND | (createWhenMissing ? O_CREAT : 0);
    int fd = ::open(real.c_str(), flags, 0666);
    if (fd < 0) throwIoError("open", real);
    writeAll(fd, bytes, real);
    if (::close(fd) != 0) throwIoError("write", real);
}

void removeFile(const std::string& path) {
    std::string real = resolvePath(path);
    if (::unlink(real.c_str()) != 0) throwIoError("delete", real);
}

std::vector<std::string> splitTextLines(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\x1a')
        bytes.remove_suffix(1);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        std::size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r') --stop;
        lines.emplace_back(bytes.substr(start, stop - start));
        start = next;
    }
    return lines;
}

std::vector<std::string> readTextLines(const std::string& path) {
    std::vector<std::uint8_t> bytes = readWholeFile(path);
    return splitTextLines(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string joinTextLines(const std::vector<std::string>& lines) {
    std::string text;
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void writeTextLines(const std::string& path, const std::vector<std::string>& lines) {
    replaceWholeFile(path, joinTextLines(lines));
}

void appendTextLines(const std::string& path, const std::vector<std::string>& lines,
                     bool createWhenMissing) {
    appendToFile(path, joinTextLines(lines), createWhenMissing);
}

std::string cutText(std::string_view text, std::size_t maxLength) {
    return std::string(text.substr(0, std::min(text.size(), maxLength)));
}

TextReader::TextReader(const std::string& path) : lines_(readTextLines(path)) {}

std::string TextReader::next(std::size_t maxLength) {
    if (position_ >= lines_.size()) return "";
    return cutText(lines_[position_++], maxLength);
}

namespace {

// Parses [sign]digits at the front of text; sets used to the characters taken.
std::optional<long long> parseNumber(std::string_view text, std::size_t& used) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::size_t digits = i;
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value < 100000000000000000LL) value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digits) return std::nullopt;
    used = i;
    return negative ? -value : value;
}

} // namespace

std::optional<long long> leadingNumber(std::string_view line) {
    std::size_t used = 0;
    return parseNumber(line, used);
}

long long wholeNumberOrZero(std::string_view text) {
    std::size_t used = 0;
    std::optional<long long> value = parseNumber(text, used);
    if (!value || used != text.size()) return 0;
    return *value;
}

long long requireNumber(std::string_view line, const std::string& file, int lineNumber) {
    std::optional<long long> value = leadingNumber(line);
    if (!value)
        throwIoError("read", file, EINVAL,
                     "line " + std::to_string(lineNumber) + " is not a whole number");
    return *value;
}
