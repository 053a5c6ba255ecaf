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
#include "windows_files.h"

#include "dos_text.h"
#include "io_error.h"
#include "paths.h"
#include "system.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

using namespace windows_files;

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
