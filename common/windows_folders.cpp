// The real back-end on Windows: the record's append file, folders, a file's one name and
// the second names the journal keeps files by.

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

// The append file as an owned handle, written by explicit offset rather than at a remembered
// position. Each append asks the file for its size and writes there, so a cut needs no
// bookkeeping: after a cut from 500 bytes to 300, the next append starts at 300. Failures of any
// of the three operations are thrown with the path.
class WindowsAppendLog : public AppendLog {
  public:
    WindowsAppendLog(OwnedHandle file, std::string path, bool syncs)
        : file_(std::move(file)), path_(std::move(path)), syncs_(syncs) {}
    void append(std::string_view bytes) override {
        // A failed write may leave the first part of the bytes in the file, as they go out in
        // pieces of at most 16 MiB; nothing here takes them back.
        if (DWORD failure = writeAllAt(file_.get(), bytes, sizeOfOpen(file_.get(), path_));
            failure != 0)
            throwWindowsError("write", path_, failure);
    }
    void syncData() override {
        // Without syncs_ this succeeds at once, and what was appended may still sit in the
        // system's cache.
        if (!syncs_) return;
        if (DWORD failure = flushed(file_.get()); failure != 0)
            throwWindowsError("sync", path_, failure);
    }
    // A size beyond the present end would lengthen the file instead of shortening it.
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
    // OPEN_ALWAYS creates a missing file and leaves the content of an existing one alone, so
    // earlier entries survive reopening.
    OwnedHandle file = openFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (!file.valid()) throwWindowsError("open", path, ::GetLastError());
    return std::make_unique<WindowsAppendLog>(std::move(file), path, syncs_);
}

// Folders.

namespace {

std::filesystem::path folderPath(const std::string& path) {
    return std::filesystem::path(wideText(path));
}

// Takes off one separator at most: "kept/" gives "kept", while a lone "/" stays, since nothing
// would be left of it.
std::string withoutClosingSeparator(const std::string& folder) {
    return folder.size() > 1 && isFolderSeparator(folder.back())
               ? folder.substr(0, folder.size() - 1)
               : folder;
}

} // namespace

void RealFileSystem::makeFolder(const std::string& path) {
    std::error_code error;
    // A folder that already stands is no error, and missing parents are made too.
    std::filesystem::create_directories(folderPath(path), error);
    if (error) throwIoError("create", path, error.value(), error.message());
}

void RealFileSystem::removeFolderTree(const std::string& path) {
    std::error_code error;
    // A missing tree is no error; after a failure, part of the tree may already be gone.
    std::filesystem::remove_all(folderPath(path), error);
    if (error) throwIoError("delete", path, error.value(), error.message());
}

std::string RealFileSystem::makeNewFolder(const std::string& prefix) {
    std::minstd_rand letters = newLetters();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + sixLetters(letters);
        // Creating is itself the test whether the name is free, so two runs drawing the same
        // letters cannot both get the folder.
        if (::CreateDirectoryW(wide(name).c_str(), nullptr) != 0) return name;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            throwWindowsError("create", prefix + "XXXXXX", ::GetLastError());
    }
    throwWindowsError("create", prefix + "XXXXXX", ERROR_ALREADY_EXISTS);
}

std::string RealFileSystem::realPath(const std::string& path) {
    // Windows opens a directory only with FILE_FLAG_BACKUP_SEMANTICS; without it this would work
    // for files alone.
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
        // On success the length leaves out the closing null; when the buffer is too small it is
        // the size needed, null included. A name of 300 characters thus answers 301 to the first
        // 260, and the second round, with 302, gets 300 and ends.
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
    // The UNC form had to be tested first, as it also begins with the shorter prefix:
    // "\\?\UNC\server\share" would otherwise become "UNC\server\share".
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
    // Only a file with a single name is linked; one that already has others is declined, like one
    // whose identity cannot be read.
    if (!identity || identity->links != 1) return false;
    std::string folder = withoutClosingSeparator(directoryOf(keptPath));
    if (::CreateDirectoryW(wide(folder).c_str(), nullptr) == 0 &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // ERROR_ALREADY_EXISTS is also the answer when a plain file or a link has the name, so what
    // stands there is looked at before anything is put into it.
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
    // Only files directly inside are deleted; a subfolder makes DeleteFileW fail and the error is
    // thrown. Deleting a kept hard link removes that name alone, and the content lives on under
    // its other name.
    for (const FolderEntry& entry : listEntries(name + "/")) {
        std::string path = name + "/" + entry.name;
        if (::DeleteFileW(wide(path).c_str()) == 0 && ::GetLastError() != ERROR_FILE_NOT_FOUND)
            throwWindowsError("delete", path, ::GetLastError());
    }
    // A folder that vanished meanwhile counts as dropped, but one that is not empty is an error.
    if (::RemoveDirectoryW(wide(name).c_str()) == 0 && !missingError(::GetLastError()))
        throwWindowsError("delete", folder, ::GetLastError());
}
