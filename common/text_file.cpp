/*
 * Reads, replaces, appends to and deletes whole files, and turns their bytes into text lines and
 * numbers. Paths go through resolvePath first, so a name written in another letter case still
 * finds the file on disk. Replacing normally fills a temporary file beside the target and renames
 * it over, and falls back to writing the target in place when a rename would change more than the
 * content. Replace, append and delete announce themselves to one shared hook before they touch the
 * target, and a shared count of open scopes decides whether replaced files are synced. The line
 * functions accept LF or CRLF and a trailing DOS end mark, and produce CRLF.
 */
#include "text_file.h"

#include "io_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Keeps the trailing slash, so a file name can be joined straight on: "a/b.txt" gives "a/" and
// "/x" gives "/". A bare name gives "./", which can be opened as a directory where an empty string
// could not.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

namespace {

// Unlike directoryOf, a bare name leaves the directory empty, so directory + base always rebuilds
// the path exactly as it was given. Callers that open the directory must put "." in place of the
// empty string.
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
    // write may take fewer bytes than asked, so the loop moves on by what was really written until
    // nothing is left.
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
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644. The mode has to be worked out here because mkstemp
    // creates its file for the owner alone, whatever the umask would have allowed.
    return 0666 & ~mask;
}

// A new file beside player.dat (a mail file) belongs to the game as much as player.dat does:
// it takes that file's group and mode, as far as we may set them, so the game running as
// another member of the group can still write it. Elsewhere, the umask decides.
void setNewFileMode(int fd, const std::string& path) {
    std::string directory, base;
    splitPath(path, directory, base);
    struct stat model;
    // The model is looked up in the same directory as the new file, in any letter case. If it is
    // missing or not a regular file, the umask rule applies.
    if (::stat(resolvePath(directory + "player.dat").c_str(), &model) != 0 ||
        !S_ISREG(model.st_mode)) {
        ::fchmod(fd, newFileMode());
        return;
    }
    if (::fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0) {
        // Not a member of the group: the file keeps ours.
    }
    ::fchmod(fd, model.st_mode & 0666);
}

} // namespace

// An exact match wins. Otherwise the directory is searched for the last part of the path without
// regard to case: "data/PLAYER.DAT" becomes "data/player.dat" if that is what is there. The
// directory part itself must be spelled right. When nothing matches, the path comes back
// unchanged, so callers can create the file under that name or let their own open report the
// error.
std::string resolvePath(const std::string& path) {
    if (path.empty() || pathExists(path)) return path;
    std::string directory, base;
    splitPath(path, directory, base);
    if (base.empty()) return path;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return path;
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        // If several names differ only in case, the first one readdir returns is taken, and that
        // order is not defined.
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
    // The size is only a hint that saves reallocations. The loop below reads until read returns 0,
    // so a file that grows or reports no size is still read to its end.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // close may overwrite errno, so the value from read is kept and put back before the
            // error is thrown. The same pattern recurs in the functions below.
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

// Null means nobody is listening. The hook is not owned here, so it must stay alive until another
// one or null is set.
FileChangeHook* changeHook = nullptr;

// A count rather than a flag, so that scopes can nest: syncing resumes only when the last
// UnsyncedReplaces is gone.
int unsyncedScopes = 0;

// Wider than syncsLeftOut: a hook that defers syncs also holds back those of replaceWholeFile and
// rewriteInPlace, while a direct call to syncPath still syncs.
bool syncsDeferred() {
    return unsyncedScopes > 0 || (changeHook != nullptr && changeHook->deferSyncs);
}

void syncDirectoryOf(const std::string& path) {
    syncPath(directoryOf(path), true);
}

// True when the temporary file came out with the old file's owner, group and mode, so that
// renaming it over the old one changes nothing but the content.
bool keepsWhatTheFileIs(int fd, const struct stat& old) {
    ::fchmod(fd, old.st_mode & 07777);
    // A plain user may not give a file away; a member of its group may still keep the group.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    }
    struct stat made;
    if (::fstat(fd, &made) != 0) return false;
    // The group-only change may have cleared the set-group bit: set the mode again.
    if ((made.st_mode & 07777) != (old.st_mode & 07777)) {
        ::fchmod(fd, old.st_mode & 07777);
        ::fstat(fd, &made);
    }
    return made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777);
}

// Writes the file over itself, for a file that must stay the one it is. The old bytes are
// put back when the write fails.
void rewriteInPlace(const std::string& real, std::string_view bytes) {
    // Read before the hook is told and before anything is written, so a file that cannot be read
    // fails here untouched, and the old bytes are at hand for the way back.
    std::vector<std::uint8_t> old = readWholeFile(real);
    if (changeHook != nullptr)
        changeHook->before({FileChange::Kind::rewriteInPlace, real, bytes, 0});
    // Opened without O_TRUNC, so the old content stays until it is overwritten.
    int fd = ::open(real.c_str(), O_WRONLY);
    if (fd < 0) throwIoError("open", real);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    off_t at = 0;
    int failure = 0;
    while (left > 0) {
        ssize_t written = ::pwrite(fd, data, left, at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that takes nothing sets no errno. It is reported as a full disk, which also
            // keeps the loop from spinning forever.
            failure = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        at += written;
    }
    // Cuts off what is left of a longer old content: with 10 old bytes and 4 new ones, bytes 4 to
    // 9 would otherwise remain.
    if (failure == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) failure = errno;
    if (failure == 0 && !syncsDeferred() && ::fsync(fd) != 0) failure = errno;
    if (failure != 0) {
        // The old content fitted on the disk a moment ago; the failure is what is reported.
        if (::pwrite(fd, old.data(), old.size(), 0) == static_cast<ssize_t>(old.size()) &&
            ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) {
        }
        ::close(fd);
        errno = failure;
        throwIoError("write", real);
    }
    if (::close(fd) != 0) throwIoError("write", real);
}

// These errors mean the directory refuses a new file, though the existing file may still be
// writable. Others, such as a full disk, are no reason to write in place and are thrown.
bool cannotCreateBeside(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

void setFileChangeHook(FileChangeHook* hook) {
    changeHook = hook;
}

void announceFileChange(const FileChange& change) {
    if (changeHook != nullptr) changeHook->before(change);
}

// Does nothing while an UnsyncedReplaces scope is open. With directory set, it syncs the
// directory's entries, which is what makes a rename last.
void syncPath(const std::string& path, bool directory) {
    if (syncsLeftOut()) return;
    int fd = ::open(path.c_str(), O_RDONLY | (directory ? O_DIRECTORY : 0));
    if (fd < 0) throwIoError("open", path);
    // A directory on a file system that cannot sync one (EINVAL) has nothing more to give.
    if (::fsync(fd) != 0 && !(directory && errno == EINVAL)) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        throwIoError("sync", path);
    }
    ::close(fd);
}

UnsyncedReplaces::UnsyncedReplaces() {
    ++unsyncedScopes;
}

UnsyncedReplaces::~UnsyncedReplaces() {
    --unsyncedScopes;
}

bool syncsLeftOut() {
    return unsyncedScopes > 0;
}

void replaceWholeFile(const std::string& path, std::string_view bytes) {
    std::string real = resolvePath(path);
    struct stat old;
    // lstat, not stat, so that a symbolic link is seen as a link. Renaming over it would replace
    // the link and leave the file it points at unchanged.
    bool exists = ::lstat(real.c_str(), &old) == 0;
    // A link, or a file with more than one name, stays the file the others point at.
    if (exists && (S_ISLNK(old.st_mode) || old.st_nlink > 1)) {
        rewriteInPlace(real, bytes);
        return;
    }
    std::string directory, base;
    splitPath(real, directory, base);
    // The temporary sits in the target's own directory because rename cannot cross file systems.
    // removeLeftoverTemporaries relies on this name pattern, so the two must change together.
    std::string temporary = directory + "." + base + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    // mkstemp writes the chosen characters into its argument, hence the writable, null-terminated
    // copy.
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        if (exists && cannotCreateBeside(errno)) {
            rewriteInPlace(real, bytes);
            return;
        }
        throwIoError("create", real);
    }
    temporary = name.data();
    if (!exists) {
        setNewFileMode(fd, real);
    } else if (!keepsWhatTheFileIs(fd, old)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        rewriteInPlace(real, bytes);
        return;
    }
    try {
        // The hook runs before the rename, so an exception from it leaves the target as it was,
        // and the temporary is removed.
        if (changeHook != nullptr) changeHook->before({FileChange::Kind::rewrite, real, bytes, 0});
        writeAll(fd, bytes, real);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // Asked once, so the file and its directory are treated alike.
    bool deferred = syncsDeferred();
    // The content must reach the disk before the rename does. In the other order a power cut could
    // leave the real name pointing at an incomplete file.
    if ((!deferred && ::fsync(fd) != 0) || ::close(fd) != 0) {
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
    if (!deferred) syncDirectoryOf(real);
}

namespace {

void appendBytes(const std::string& path, std::string_view bytes, bool createWhenMissing,
                 bool textLines) {
    std::string real = resolvePath(path);
    int fd = ::open(real.c_str(), O_RDWR);
    // A file we may write but not read can still be appended to. The reads below then fail, so end
    // marks and an unfinished last line go unnoticed and the bytes go to the very end.
    if (fd < 0 && errno == EACCES) fd = ::open(real.c_str(), O_WRONLY);
    bool created = false;
    if (fd < 0 && errno == ENOENT && createWhenMissing) {
        // Announced before the file is created, at offset 0. The created flag prevents a second
        // announcement further down.
        if (changeHook != nullptr) changeHook->before({FileChange::Kind::append, real, bytes, 0});
        // O_EXCL makes this fail if someone else created the file in the meantime, so created is
        // true only for a file that is ours to remove on failure.
        fd = ::open(real.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (created) setNewFileMode(fd, real);
    }
    if (fd < 0) throwIoError("open", real);
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        throwIoError("open", real);
    }
    off_t size = info.st_size;
    // The DOS end mark: readers stop there, so the new lines go in its place.
    char tail[16];
    // Only the last 16 bytes are looked at, so at most 16 end marks are replaced. For a file of 20
    // bytes ending in two marks, tail holds bytes 4 to 19 and at moves back from 20 to 18.
    off_t tailLength = std::min<off_t>(size, sizeof tail);
    off_t at = size;
    if (tailLength > 0 &&
        ::pread(fd, tail, static_cast<std::size_t>(tailLength), size - tailLength) == tailLength)
        while (at > size - tailLength && tail[at - 1 - (size - tailLength)] == '\x1a')
            --at;
    // The marks about to be overwritten, kept so that a failed write can put them back.
    std::string marks(tail + (at - (size - tailLength)), static_cast<std::size_t>(size - at));
    // Lines glued to an unfinished last line would change it and lose their first one.
    std::string finished;
    char last = 0;
    if (textLines && at > 0 && ::pread(fd, &last, 1, at - 1) == 1 && last != '\n') {
        // A last line ending in a lone '\r' needs only the '\n' to complete it. bytes is a view
        // into finished from here on, so finished must live until the write is done.
        finished = (last == '\r' ? "\n" : "\r\n") + std::string(bytes);
        bytes = finished;
    }
    if (!created && changeHook != nullptr) {
        try {
            // By now bytes includes any added line end and at is where it will go, so the hook
            // sees exactly what is written.
            changeHook->before(
                {FileChange::Kind::append, real, bytes, static_cast<std::uint64_t>(at)});
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    off_t next = at;
    while (left > 0) {
        ssize_t written = ::pwrite(fd, data, left, next);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            int saved = written < 0 ? errno : ENOSPC;
            // Half an entry would run into the next night's: the file goes back as it was.
            if (created) {
                ::unlink(real.c_str());
            } else if (::ftruncate(fd, at) == 0 && !marks.empty()) {
                if (::pwrite(fd, marks.data(), marks.size(), at) != 0) {
                }
            }
            ::close(fd);
            errno = saved;
            throwIoError("write", real);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        next += written;
    }
    if (::close(fd) != 0) throwIoError("write", real);
}

} // namespace

void appendToFile(const std::string& path, std::string_view bytes, bool createWhenMissing) {
    appendBytes(path, bytes, createWhenMissing, false);
}

// True only for an entry directly in the directory: "a/b/c" does not lie in "a". Both directories
// are resolved through links and ".." before they are compared, so both must exist, while the file
// itself need not.
bool liesIn(const std::string& path, const std::string& directory) {
    std::string parent, base;
    splitPath(path, parent, base);
    if (base.empty() || base == "." || base == "..") return false;
    char* real = ::realpath(parent.empty() ? "." : parent.c_str(), nullptr);
    char* expected = ::realpath(directory.empty() ? "." : directory.c_str(), nullptr);
    bool same = real != nullptr && expected != nullptr && std::strcmp(real, expected) == 0;
    std::free(real);
    std::free(expected);
    return same;
}

// A missing file is an error here, and the hook hears only of a file that is there and is not a
// directory.
void removeFile(const std::string& path) {
    std::string real = resolvePath(path);
    if (changeHook != nullptr && fileExists(real))
        changeHook->before({FileChange::Kind::remove, real, {}, 0});
    if (::unlink(real.c_str()) != 0) throwIoError("delete", real);
}

// No content means the file should be gone, so one that is already missing counts as done.
void applyWholeFileWrite(const WholeFileWrite& write) {
    if (write.content)
        replaceWholeFile(write.path, *write.content);
    else if (fileExists(write.path))
        removeFile(write.path);
}

// The directory must be empty or end in a slash, because names are joined straight on. One that
// cannot be opened is skipped silently, as is a leftover that cannot be deleted.
void removeLeftoverTemporaries(const std::string& directory,
                               const std::function<bool(const std::string& name)>& ours) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> leftovers;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // "." + the file's name + "." + the six characters mkstemp chose.
        if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') continue;
        std::string suffix = name.substr(name.size() - 6);
        if (suffix.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                     "0123456789") != std::string::npos)
            continue;
        // For ".player.dat.a1B2c3", 18 characters long, this passes the 10 characters "player.dat"
        // to the caller, who decides whether such a file is its own.
        if (ours(name.substr(1, name.size() - 8))) leftovers.push_back(directory + name);
    }
    ::closedir(dir);
    // Deleted only after the scan, so the directory does not change while readdir walks it.
    for (const std::string& leftover : leftovers)
        ::unlink(leftover.c_str());
}

// The spans are offsets into the bytes as passed in and leave out the line ends: "ab\r\ncd" gives
// 0 to 2 and 4 to 6. A final newline starts no extra empty line, and empty input gives no spans.
std::vector<TextLineSpan> textLineSpans(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\x1a')
        bytes.remove_suffix(1);
    std::vector<TextLineSpan> spans;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        std::size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r') --stop;
        spans.push_back({start, stop});
        start = next;
    }
    return spans;
}

std::vector<std::string> splitTextLines(std::string_view bytes) {
    std::vector<std::string> lines;
    for (const TextLineSpan& span : textLineSpans(bytes))
        lines.emplace_back(bytes.substr(span.begin, span.end - span.begin));
    return lines;
}

std::vector<std::string> readTextLines(const std::string& path) {
    std::vector<std::uint8_t> bytes = readWholeFile(path);
    return splitTextLines(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Every line gets a CRLF, the last one too, so text appended later starts on a line of its own.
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
    appendBytes(path, joinTextLines(lines), createWhenMissing, true);
}

std::string cutText(std::string_view text, std::size_t maxLength) {
    return std::string(text.substr(0, std::min(text.size(), maxLength)));
}

TextReader::TextReader(const std::string& path) : lines_(readTextLines(path)) {}

// Past the end it returns the same empty string as for an empty line. Each call uses up a whole
// line, and what maxLength cuts off is not returned by the next call.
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
    // The sign is consumed whether it is plus or minus, but only a minus sets negative.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::size_t digits = i;
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Stops the value from overflowing: below 10^17, one more digit still stays under 10^18.
        // Later digits are skipped but still count as used, so a 20-digit number without leading
        // zeros yields its first 18 digits.
        if (value < 100000000000000000LL) value = value * 10 + (text[i] - '0');
        ++i;
    }
    // No digits, as in "" or "-", means no number, and used is left alone.
    if (i == digits) return std::nullopt;
    used = i;
    return negative ? -value : value;
}

} // namespace

// Ignores whatever follows the digits: "12 gold" gives 12.
std::optional<long long> leadingNumber(std::string_view line) {
    std::size_t used = 0;
    return parseNumber(line, used);
}

// Blanks may lead but nothing may follow: " 12" gives 12, while "12 " and "12a" give 0. The caller
// cannot tell such a 0 from a real one.
long long wholeNumberOrZero(std::string_view text) {
    std::size_t used = 0;
    std::optional<long long> value = parseNumber(text, used);
    if (!value || used != text.size()) return 0;
    return *value;
}

// Accepts text after the digits, as leadingNumber does. The file and line number serve only the
// error message.
long long requireNumber(std::string_view line, const std::string& file, int lineNumber) {
    std::optional<long long> value = leadingNumber(line);
    if (!value)
        throwParseError("read", file,
                        "line " + std::to_string(lineNumber) + " is not a whole number");
    return *value;
}
