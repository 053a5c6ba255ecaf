// The real back-end on Windows: appends, plain and looked at first.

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

// Where an append goes in the open file as it stands.
AppendLook lookAtOpen(HANDLE file, const std::string& path, std::string_view given,
                      bool textLines) {
    const std::uint64_t size = sizeOfOpen(file, path);
    char end[appendLooksAtLast];
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof end));
    std::size_t got = 0;
    if (length > 0 && (readAt(file, end, length, size - length, got) != 0 || got != length))
        length = 0;
    return appendLookAt(size, std::string_view(end, length), given, textLines);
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
