// The real back-end on Windows: how files are read, written, replaced, removed and flushed.
//
// Every file is opened sharing reading, writing and deletion, so the game (and a sysop's
// viewer) can read it while the night has it open. A new content goes into a temporary file
// beside the old one, flushed, then moved over it by MoveFileExW (replace existing, write
// through), keeping the old file's attributes. Windows has no syncfs: each changed file is
// flushed on its own (FlushFileBuffers), which the night's record already does where one sync
// of the whole file system cannot be had, and a directory's entries need no flush of their
// own: the volume keeps its own record of them, and a move made write-through is on the disk
// when it returns. A file another program holds open without sharing it (a sharing violation)
// is reported with its name and left as it was; the temporary file goes. Windows compares
// names without regard to letter case; status answers only for the name as the disk writes
// it, so resolve gives every file the one name it gives it on Linux.

#include "back_end_rules.h"
#include "real_file_system.h"
#include "windows_calls.h"

#include "dos_text.h"
#include "io_error.h"
#include "paths.h"
#include "system.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool missingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_DIRECTORY;
}

std::wstring wide(const std::string& path) {
    return wideText(path.empty() ? "." : path);
}

OwnedHandle openFile(const std::string& path, DWORD access, DWORD disposition,
                     DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return OwnedHandle(
        ::CreateFileW(wide(path).c_str(), access, shareAll, nullptr, disposition, flags, nullptr));
}

OwnedHandle openOrThrow(const std::string& path, DWORD access, const char* operation = "open") {
    OwnedHandle file = openFile(path, access, OPEN_EXISTING);
    if (!file.valid()) throwWindowsError(operation, path, ::GetLastError());
    return file;
}

// The attributes of a name; none when nothing stands there. Any other failure is thrown.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributesOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data) != 0) return data;
    DWORD error = ::GetLastError();
    if (missingError(error)) return std::nullopt;
    throwWindowsError("stat", path, error);
}

std::uint64_t sizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::uint64_t sizeOfOpen(HANDLE file, const std::string& path) {
    LARGE_INTEGER size;
    if (::GetFileSizeEx(file, &size) == 0) throwWindowsError("stat", path, ::GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool readOnlyAttributes(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void refuseReadOnly(const std::string& path, const WIN32_FILE_ATTRIBUTE_DATA& data) {
    if (readOnlyAttributes(data)) throwRefusedFile("write", path, readOnlyText, exitReadOnlyFile);
}

// Reads count bytes at offset; what there was (fewer at the file's end). 0 when all went.
DWORD readAt(HANDLE file, char* into, std::size_t count, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < count) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + got);
        at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
        DWORD read = 0;
        DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 24));
        if (::ReadFile(file, into + got, ask, &read, &at) == 0) {
            DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            return error;
        }
        if (read == 0) break;
        got += read;
    }
    return 0;
}

std::string readOpen(HANDLE file, const std::string& path) {
    // The size is known: a read asking for a byte more takes it all; a file that grew
    // meanwhile is read on.
    std::string bytes(static_cast<std::size_t>(sizeOfOpen(file, path)) + 1, '\0');
    std::size_t at = 0;
    for (;;) {
        std::size_t got;
        if (DWORD error = readAt(file, bytes.data() + at, bytes.size() - at, at, got); error != 0)
            throwWindowsError("read", path, error);
        at += got;
        if (at < bytes.size()) break;
        bytes.resize(bytes.size() + 65536);
    }
    bytes.resize(at);
    return bytes;
}

// Writes all bytes at offset; the Windows error of the failure, 0 when all went.
DWORD writeAllAt(HANDLE file, std::string_view bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD written = 0;
        DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        if (::WriteFile(file, bytes.data() + done, ask, &written, &at) == 0)
            return ::GetLastError();
        if (written == 0) return ERROR_DISK_FULL;
        done += written;
    }
    return 0;
}

DWORD cutAt(HANDLE file, std::uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    if (::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) == 0 || ::SetEndOfFile(file) == 0)
        return ::GetLastError();
    return 0;
}

DWORD flushed(HANDLE file) {
    return ::FlushFileBuffers(file) != 0 ? 0 : ::GetLastError();
}

// What a file is: its number of names and its identity on the volume.
struct FileIdentity {
    DWORD links = 0;
    DWORD volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && index == other.index;
    }
};

std::optional<FileIdentity> identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(file, &info) == 0) return std::nullopt;
    return FileIdentity{info.nNumberOfLinks, info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow,
                        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    OwnedHandle file = openFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    if (!file.valid()) return std::nullopt;
    return identityOf(file.get());
}

// Six letters or digits no name in the folder has yet, as the POSIX back-end's mkstemp
// gives them (so leftovers of a kill are found alike).
std::string sixLetters(std::minstd_rand& letters) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string six;
    for (int i = 0; i < 6; ++i)
        six += alphabet[letters() % (sizeof alphabet - 1)];
    return six;
}

std::minstd_rand newLetters() {
    return std::minstd_rand(static_cast<unsigned>(::GetCurrentProcessId()) * 2654435761u ^
                            static_cast<unsigned>(::GetTickCount64()));
}

// A new file, ours, named prefix followed by six letters; its handle, or invalid with the
// error set.
OwnedHandle createTemporary(const std::string& prefix, std::string& name) {
    std::minstd_rand letters = newLetters();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + sixLetters(letters);
        OwnedHandle file(::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, shareAll,
                                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid() || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return OwnedHandle();
}

void removeQuietly(const std::string& path) {
    DWORD error = ::GetLastError();
    ::DeleteFileW(wide(path).c_str());
    ::SetLastError(error);
}

// The attributes a new content keeps from the old file.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

namespace {

// The attributes of a name written as the disk has it, letter case and all; none when the
// disk names it otherwise. Windows finds "player.dat" where "PLAYER.DAT" stands, but the
// programs know a file by the one name resolve gives it, as on Linux: that name is the disk's.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributesOfExactly(const std::string& path) {
    std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = attributesOf(path);
    const std::string name = nameOf(path);
    if (!data || name.empty() || name == "." || name == ".." ||
        name.find_first_of(":*?") != std::string::npos)
        return data;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(wide(path).c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return data; // a drive or share root: as it stands
    ::FindClose(search);
    if (utf8Text(found.cFileName) != name) return std::nullopt;
    return data;
}

} // namespace

// Another user's link cannot be planted in a shared directory on Windows: making one takes
// the right to make links, which only administrators have by default. So no link is foreign.
// The size is at hand in the same look: sized makes no difference here.
FileStatus RealFileSystem::status(const std::string& path, bool) {
    std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = attributesOfExactly(path);
    if (!data) return {};
    FileStatus status;
    DWORD attributes = data->dwFileAttributes;
    status.exists = true;
    status.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.size = status.directory ? 0 : sizeOf(*data);
    // The volume is not asked for: syncWholeFileSystem has no use for it here.
    status.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::link
                  : status.directory                               ? EntryKind::folder
                                                                   : EntryKind::file;
    status.readOnly = readOnlyAttributes(*data);
    return status;
}

std::string RealFileSystem::read(const std::string& path) {
    OwnedHandle file = openOrThrow(path, GENERIC_READ);
    return readOpen(file.get(), path);
}

std::string RealFileSystem::readFrom(const std::string& path, std::uint64_t offset,
                                     std::uint64_t& size) {
    OwnedHandle file = openOrThrow(path, GENERIC_READ);
    size = sizeOfOpen(file.get(), path);
    std::uint64_t at = std::min(offset, size);
    std::string bytes(static_cast<std::size_t>(size - at), '\0');
    std::size_t got;
    if (DWORD error = readAt(file.get(), bytes.data(), bytes.size(), at, got); error != 0)
        throwWindowsError("read", path, error);
    bytes.resize(got); // cut short meanwhile: what there is
    size = at + got;
    return bytes;
}

// Windows remembers no listing: resolve looks at the disk each time (see status).
std::optional<std::string> RealFileSystem::resolvedAsListed(const std::string&) {
    return std::nullopt;
}

// Windows lists a directory in its own order (by name on NTFS); each listing is read afresh.
std::vector<FolderEntry> RealFileSystem::listEntries(const std::string& directory) {
    std::vector<FolderEntry> entries;
    std::string pattern = directory.empty() ? "*" : directory;
    if (!directory.empty() && !isFolderSeparator(pattern.back())) pattern += '/';
    if (!directory.empty()) pattern += '*';
    WIN32_FIND_DATAW data;
    HANDLE search = ::FindFirstFileExW(wideText(pattern).c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        if (missingError(error)) return entries;
        throwWindowsError("open", directory.empty() ? "." : directory, error);
    }
    do {
        std::string name = utf8Text(data.cFileName);
        if (name == "." || name == "..") continue;
        DWORD attributes = data.dwFileAttributes;
        EntryKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::link
                         : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::folder
                                                                          : EntryKind::file;
        entries.push_back({name, kind});
    } while (::FindNextFileW(search, &data) != 0);
    ::FindClose(search);
    return entries;
}

// Writes the file over itself, for a file that must stay the one it is (more than one name,
// a folder we may not make files in). The old bytes are put back when the write fails.
void RealFileSystem::rewriteInPlace(const std::string& path, std::string_view bytes, bool syncs) {
    std::string old = read(path);
    if (std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = attributesOf(path))
        refuseReadOnly(path, *data);
    OwnedHandle file = openOrThrow(path, GENERIC_WRITE);
    DWORD failure = writeAllAt(file.get(), bytes, 0);
    if (failure == 0) failure = cutAt(file.get(), bytes.size());
    if (failure == 0 && syncs) failure = flushed(file.get());
    if (failure != 0) {
        // The old content fitted on the disk a moment ago; the failure is what is reported.
        if (writeAllAt(file.get(), old, 0) == 0 && cutAt(file.get(), old.size()) == 0) {
        }
        throwWindowsError("write", path, failure);
    }
    if (!file.close()) throwWindowsError("write", path, ::GetLastError());
}

// A rewrite made ready: the way chosen, and what that way holds open (the temporary file to
// be moved over the old one, or the file to be written over).
class RealFileSystem::Pending : public PendingRewrite {
  public:
    Pending(RealFileSystem& fs, std::string path, std::string_view bytes, bool syncs)
        : fs_(fs), path_(std::move(path)), bytes_(bytes), syncs_(syncs) {}
    ~Pending() override {
        file_.close();
        if (!temporary_.empty()) removeQuietly(temporary_);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    Way way() const override { return way_; }
    std::string_view former() const override { return former_; }
    // The old file is never handed back: Windows moves no file over one held open.
    bool make(std::unique_ptr<ReplacedFile>*) override {
        switch (way_) {
        case Way::inPlace:
            fs_.rewriteInPlace(path_, bytes_, syncs_);
            return true;
        case Way::writeOverThenCut:
            return writeOverThenCut();
        case Way::rename:
            return moveOver();
        }
        return true;
    }

  private:
    friend class RealFileSystem;
    bool writeOverThenCut();
    bool moveOver();
    RealFileSystem& fs_;
    std::string path_;
    std::string_view bytes_;
    bool syncs_;
    Way way_ = Way::inPlace;
    std::string former_;
    OwnedHandle file_;
    std::string temporary_; // the new file, until it is moved over the old one
    std::optional<WIN32_FILE_ATTRIBUTE_DATA> old_;
    std::optional<FileIdentity> oldIdentity_;
    std::optional<std::uint64_t> readSize_;
};

// Writes the new bytes over the start of the file in one write and cuts what is left of the
// old content beyond them. The old bytes are put back when the write fails.
bool RealFileSystem::Pending::writeOverThenCut() {
    const std::string& old = former_;
    DWORD failure = writeAllAt(file_.get(), bytes_, 0);
    if (failure == 0 && bytes_.size() < old.size()) failure = cutAt(file_.get(), bytes_.size());
    if (failure == 0 && syncs_) failure = flushed(file_.get());
    if (failure != 0) {
        if (writeAllAt(file_.get(), old, 0) == 0 && cutAt(file_.get(), old.size()) == 0) {
        }
        file_.close();
        throwWindowsError("write", path_, failure);
    }
    if (!file_.close()) throwWindowsError("write", path_, ::GetLastError());
    return true;
}

bool RealFileSystem::Pending::moveOver() {
    DWORD failure = writeAllAt(file_.get(), bytes_, 0);
    if (failure == 0 && syncs_) failure = flushed(file_.get());
    if (failure == 0 && !file_.close()) failure = ::GetLastError();
    if (failure != 0) {
        file_.close();
        throwWindowsError("write", path_, failure);
    }
    // The new file takes the old one's attributes (hidden, system, archive).
    if (old_ && (old_->dwFileAttributes & keptAttributes) != 0)
        ::SetFileAttributesW(wide(temporary_).c_str(), old_->dwFileAttributes & keptAttributes);
    if (readSize_) {
        std::optional<FileIdentity> now = identityOf(path_);
        if (!old_ || !now || !oldIdentity_ || !(*now == *oldIdentity_) || now->size != *readSize_)
            return false;
    }
    DWORD flags = MOVEFILE_REPLACE_EXISTING | (syncs_ ? MOVEFILE_WRITE_THROUGH : 0);
    if (::MoveFileExW(wide(temporary_).c_str(), wide(path_).c_str(), flags) == 0)
        throwWindowsError("rename", path_, ::GetLastError());
    temporary_.clear();
    return true;
}

// Looks at the file and makes the rewrite ready: a file with more than one name stays the
// file the others point at (in place); with mayWriteOver a small plain file is written over
// then cut; otherwise a new file is made beside it, to be moved over it (in place where no
// file may be made there).
std::unique_ptr<RealFileSystem::Pending>
RealFileSystem::prepareRewrite(const std::string& path, std::string_view bytes, bool mayWriteOver,
                               std::optional<std::uint64_t> readSize, bool syncs, bool) {
    auto pending = std::make_unique<Pending>(*this, path, bytes, syncs);
    pending->old_ = attributesOf(path);
    pending->readSize_ = readSize;
    const bool exists = pending->old_.has_value();
    if (exists) {
        refuseReadOnly(path, *pending->old_);
        pending->oldIdentity_ = identityOf(path);
        if (pending->oldIdentity_ && pending->oldIdentity_->links > 1) return pending;
    }
    if (exists && mayWriteOver && bytes.size() <= writtenOverLimit &&
        (pending->old_->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        OwnedHandle file = openFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        if (file.valid()) {
            pending->former_ = readOpen(file.get(), path);
            pending->file_ = std::move(file);
            pending->way_ = PendingRewrite::Way::writeOverThenCut;
            return pending;
        }
    }
    std::string directory, base;
    splitPath(path, directory, base);
    std::string temporary;
    OwnedHandle file = createTemporary(directory + "." + base + ".", temporary);
    if (!file.valid()) {
        DWORD error = ::GetLastError();
        if (exists && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT))
            return pending;
        throwWindowsError("create", path, error);
    }
    pending->file_ = std::move(file);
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
    // read and worked out again, so what it wrote is never moved away.
    for (int look = 1;; ++look) {
        std::string old = read(path);
        std::optional<std::uint64_t> readSize;
        if (look < 10) readSize = old.size();
        std::string bytes = change(old);
        if (prepareRewrite(path, bytes, false, readSize, syncs_, false)->make(nullptr))
            return nullptr;
    }
}

std::unique_ptr<PendingRewrite>
RealFileSystem::startRewrite(const std::string& path, std::string_view bytes, bool mayWriteOver,
                             std::optional<std::uint64_t> readSize) {
    return prepareRewrite(path, bytes, mayWriteOver, readSize, false, false);
}

namespace {

// Where an append goes in the open file as it stands.
AppendLook lookAtOpen(HANDLE file, const std::string& path, std::string_view given,
                      bool textLines) {
    AppendLook look;
    look.exists = true;
    std::uint64_t size = sizeOfOpen(file, path);
    look.size = size;
    // The DOS end mark: readers stop there, so the new lines go in its place.
    char tail[endMarksLookedAt];
    std::size_t tailLength = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof tail));
    std::size_t got = 0;
    bool tailRead = tailLength > 0 && readAt(file, tail, tailLength, size - tailLength, got) == 0 &&
                    got == tailLength;
    std::uint64_t at = size;
    if (tailRead) at -= endMarksAppendedOver(std::string_view(tail, tailLength));
    look.marks.assign(tail + (at - (size - tailLength)), static_cast<std::size_t>(size - at));
    look.at = at;
    // Lines glued to an unfinished last line would change it and lose their first one.
    char last = '\n';
    if (textLines && at > 0) {
        if (tailRead && at > size - tailLength)
            last = tail[at - 1 - (size - tailLength)];
        else if (readAt(file, &last, 1, at - 1, got) != 0 || got != 1)
            last = '\n';
    }
    look.bytes = std::string(lineEndBefore(last)) + std::string(given);
    return look;
}

// Opens a file to append to, refusing a read-only one (which Windows would not open for
// writing at all); invalid, with the error set, when it cannot be opened.
OwnedHandle openToAppend(const std::string& path) {
    if (std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = attributesOf(path))
        refuseReadOnly(path, *data);
    return openFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}

OwnedHandle makeToAppend(const std::string& path) {
    return openFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
}

// Writes the bytes where the look found the end; with atEnd, where the file ends as they go
// (at is then moved there). A failed write takes the file back as it was.
void writeAppend(OwnedHandle& file, const std::string& path, const AppendLook& look, bool created,
                 bool atEnd, std::uint64_t& at) {
    const std::string& bytes = look.bytes;
    DWORD failure = 0;
    if (atEnd) {
        // Both halves of the offset all ones: Windows writes where the file ends.
        OVERLAPPED end{};
        end.Offset = 0xFFFFFFFF;
        end.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        if (::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                        &end) == 0)
            failure = ::GetLastError();
        else if (written != bytes.size())
            failure = ERROR_DISK_FULL;
        if (failure == 0) at = sizeOfOpen(file.get(), path) - bytes.size();
    } else {
        failure = writeAllAt(file.get(), bytes, at);
    }
    if (failure != 0) {
        // Half an entry would run into the next night's: the file goes back as it was.
        if (!created && cutAt(file.get(), at) == 0 && !look.marks.empty()) {
            if (writeAllAt(file.get(), look.marks, at) != 0) {
            }
        }
        file.close();
        if (created) removeQuietly(path);
        throwWindowsError("write", path, failure);
    }
    if (!file.close()) throwWindowsError("write", path, ::GetLastError());
}

} // namespace

void RealFileSystem::append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                            bool textLines) {
    OwnedHandle file = openToAppend(path);
    bool created = false;
    if (!file.valid() && missingError(::GetLastError()) && createWhenMissing) {
        file = makeToAppend(path);
        created = file.valid();
    }
    if (!file.valid()) throwWindowsError("open", path, ::GetLastError());
    AppendLook look;
    if (created)
        look.bytes = std::string(bytes);
    else
        look = lookAtOpen(file.get(), path, bytes, textLines);
    std::uint64_t at = look.at;
    writeAppend(file, path, look, created, false, at);
}

// An append looked at with the file held open, so that looking again and writing cost no
// open more than a plain append.
class RealFileSystem::PendingAppendOpen : public PendingAppend {
  public:
    PendingAppendOpen(std::string path, std::string_view bytes, bool textLines)
        : path_(std::move(path)), given_(bytes), textLines_(textLines) {}
    const AppendLook& look() const override { return look_; }
    bool make(bool lastLook, std::uint64_t& at) override {
        bool created = !file_.valid();
        if (created) {
            file_ = makeToAppend(path_);
            if (!file_.valid()) throwWindowsError("open", path_, ::GetLastError());
        } else if (!lastLook && sizeOfOpen(file_.get(), path_) != look_.size) {
            look_ = lookAtOpen(file_.get(), path_, given_, textLines_);
            return false;
        }
        // With nothing to write over, the bytes go where the file ends as they are written.
        at = look_.at;
        writeAppend(file_, path_, look_, created, !created && look_.marks.empty(), at);
        return true;
    }

  private:
    friend class RealFileSystem;
    std::string path_;
    std::string_view given_;
    bool textLines_;
    OwnedHandle file_; // none while the file is missing
    AppendLook look_;
};

std::unique_ptr<PendingAppend> RealFileSystem::startAppend(const std::string& path,
                                                           std::string_view bytes,
                                                           bool createWhenMissing, bool textLines) {
    auto pending = std::make_unique<PendingAppendOpen>(path, bytes, textLines);
    OwnedHandle file = openToAppend(path);
    if (!file.valid()) {
        DWORD error = ::GetLastError();
        if (missingError(error) && createWhenMissing) {
            pending->look_.bytes = std::string(bytes);
            return pending;
        }
        throwWindowsError("open", path, error);
    }
    pending->look_ = lookAtOpen(file.get(), path, bytes, textLines);
    pending->file_ = std::move(file);
    return pending;
}

namespace {

// Opened at the first write and kept open: one write per message.
class WindowsHeldFile : public HeldFile {
  public:
    explicit WindowsHeldFile(std::string path) : path_(std::move(path)) {}
    void writeOver(std::string_view bytes) override {
        if (!file_.valid()) {
            file_ = openFile(path_, GENERIC_WRITE, OPEN_ALWAYS);
            if (!file_.valid()) throwWindowsError("open", path_, ::GetLastError());
        }
        if (DWORD failure = writeAllAt(file_.get(), bytes, 0); failure != 0)
            throwWindowsError("write", path_, failure);
    }

  private:
    std::string path_;
    OwnedHandle file_;
};

} // namespace

std::unique_ptr<HeldFile> RealFileSystem::holdForWritingOver(const std::string& path) {
    return std::make_unique<WindowsHeldFile>(path);
}

void RealFileSystem::remove(const std::string& path) {
    if (::DeleteFileW(wide(path).c_str()) == 0) throwWindowsError("delete", path, ::GetLastError());
}

void RealFileSystem::rename(const std::string& from, const std::string& to) {
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
        throwWindowsError("rename", from, ::GetLastError());
    // A name given another letter case only: where the volume kept the old spelling (Wine),
    // by way of a name of its own.
    if (attributesOfExactly(to) || !attributesOf(to)) return;
    std::string directory, base;
    splitPath(to, directory, base);
    std::string between;
    OwnedHandle made = createTemporary(directory + "." + base + ".", between);
    if (!made.valid()) throwWindowsError("rename", from, ::GetLastError());
    made.close();
    if (::MoveFileExW(wide(to).c_str(), wide(between).c_str(), MOVEFILE_REPLACE_EXISTING) == 0 ||
        ::MoveFileExW(wide(between).c_str(), wide(to).c_str(), 0) == 0)
        throwWindowsError("rename", from, ::GetLastError());
}

void RealFileSystem::cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) {
    if (std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = attributesOf(path))
        refuseReadOnly(path, *data);
    OwnedHandle file = openOrThrow(path, GENERIC_WRITE);
    DWORD failure = cutAt(file.get(), keep);
    if (failure == 0) failure = writeAllAt(file.get(), tail, keep);
    if (failure == 0 && syncs_) failure = flushed(file.get());
    if (failure != 0) throwWindowsError("write", path, failure);
}

void RealFileSystem::sync(const std::string& path, bool directory) {
    // A directory's entries are the volume's to keep (see the top).
    if (!syncs_ || directory) return;
    OwnedHandle file = openFile(path, GENERIC_WRITE, OPEN_EXISTING);
    if (!file.valid()) {
        DWORD error = ::GetLastError();
        // A read-only file was never written by us: there is nothing of ours to flush.
        std::optional<WIN32_FILE_ATTRIBUTE_DATA> data;
        if (error == ERROR_ACCESS_DENIED && (data = attributesOf(path)) &&
            readOnlyAttributes(*data))
            return;
        throwWindowsError("open", path, error);
    }
    if (DWORD failure = flushed(file.get()); failure != 0) throwWindowsError("sync", path, failure);
}

// Windows cannot flush a whole volume but for an administrator: file by file instead.
bool RealFileSystem::syncWholeFileSystem(const std::string&) {
    return !syncs_;
}

namespace {

class WindowsAppendLog : public AppendLog {
  public:
    WindowsAppendLog(OwnedHandle file, std::string path, bool syncs)
        : file_(std::move(file)), path_(std::move(path)), syncs_(syncs) {}
    void append(std::string_view bytes) override {
        if (DWORD failure = writeAllAt(file_.get(), bytes, sizeOfOpen(file_.get(), path_));
            failure != 0)
            throwWindowsError("write", path_, failure);
    }
    void syncData() override {
        if (!syncs_) return;
        if (DWORD failure = flushed(file_.get()); failure != 0)
            throwWindowsError("sync", path_, failure);
    }
    void cut(std::uint64_t size) override {
        if (DWORD failure = cutAt(file_.get(), size); failure != 0)
            throwWindowsError("write", path_, failure);
    }

  private:
    OwnedHandle file_;
    std::string path_;
    bool syncs_;
};

} // namespace

std::unique_ptr<AppendLog> RealFileSystem::openAppendLog(const std::string& path) {
    OwnedHandle file = openFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (!file.valid()) throwWindowsError("open", path, ::GetLastError());
    return std::make_unique<WindowsAppendLog>(std::move(file), path, syncs_);
}

// Folders.

namespace {

std::filesystem::path folderPath(const std::string& path) {
    return std::filesystem::path(wideText(path));
}

std::string withoutClosingSeparator(const std::string& folder) {
    return folder.size() > 1 && isFolderSeparator(folder.back())
               ? folder.substr(0, folder.size() - 1)
               : folder;
}

} // namespace

void RealFileSystem::makeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(folderPath(path), error);
    if (error) throwIoError("create", path, error.value(), error.message());
}

void RealFileSystem::removeFolderTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(folderPath(path), error);
    if (error) throwIoError("delete", path, error.value(), error.message());
}

std::string RealFileSystem::makeNewFolder(const std::string& prefix) {
    std::minstd_rand letters = newLetters();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + sixLetters(letters);
        if (::CreateDirectoryW(wide(name).c_str(), nullptr) != 0) return name;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            throwWindowsError("create", prefix + "XXXXXX", ::GetLastError());
    }
    throwWindowsError("create", prefix + "XXXXXX", ERROR_ALREADY_EXISTS);
}

std::string RealFileSystem::realPath(const std::string& path) {
    OwnedHandle file = openFile(path.empty() ? "." : path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS);
    if (!file.valid()) {
        DWORD error = ::GetLastError();
        if (missingError(error)) return "";
        throwWindowsError("open", path, error);
    }
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD length =
            ::GetFinalPathNameByHandleW(file.get(), name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) throwWindowsError("open", path, ::GetLastError());
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(length + 1);
    }
    // "\\?\C:\..." and "\\?\UNC\server\share\...": the names a sysop writes.
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
    return utf8Text(name);
}

// The second name goes into a folder of our own; a volume without links (FAT) refuses it,
// and the night's record then keeps a copy of the file instead, flushed before the change.
bool RealFileSystem::keepByLink(const std::string& path, const std::string& keptPath) {
    std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = attributesOf(path);
    if (!data ||
        (data->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    std::optional<FileIdentity> identity = identityOf(path);
    if (!identity || identity->links != 1) return false;
    std::string folder = withoutClosingSeparator(directoryOf(keptPath));
    if (::CreateDirectoryW(wide(folder).c_str(), nullptr) == 0 &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    std::optional<WIN32_FILE_ATTRIBUTE_DATA> made = attributesOf(folder);
    if (!made || (made->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (made->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    if (::CreateHardLinkW(wide(keptPath).c_str(), wide(path).c_str(), nullptr) != 0) return true;
    // Left by a night killed between the link and the record's entry naming it.
    return ::GetLastError() == ERROR_ALREADY_EXISTS && ::DeleteFileW(wide(keptPath).c_str()) != 0 &&
           ::CreateHardLinkW(wide(keptPath).c_str(), wide(path).c_str(), nullptr) != 0;
}

void RealFileSystem::closeKeptFolder() {
    keptFolder_ = {};
}

void RealFileSystem::dropKeptFolder(const std::string& folder) {
    const std::string name = withoutClosingSeparator(folder);
    std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = attributesOf(name);
    // A folder of that name that is not a folder (or a link to one) is not ours to empty.
    if (!data || (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (data->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return;
    for (const FolderEntry& entry : listEntries(name + "/")) {
        std::string path = name + "/" + entry.name;
        if (::DeleteFileW(wide(path).c_str()) == 0 && ::GetLastError() != ERROR_FILE_NOT_FOUND)
            throwWindowsError("delete", path, ::GetLastError());
    }
    if (::RemoveDirectoryW(wide(name).c_str()) == 0 && !missingError(::GetLastError()))
        throwWindowsError("delete", folder, ::GetLastError());
}
