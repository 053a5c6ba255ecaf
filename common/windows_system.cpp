// What the programs ask of Windows beyond files and the console, and the Windows back-ends'
// shared helpers.

#include "system.h"
#include "windows_calls.h"

#include "io_error.h"

#include <cerrno>
#include <io.h>
#include <vector>

const char folderSeparator = '\\';

bool isFolderSeparator(char c) {
    return c == '/' || c == '\\';
}

// Windows sends no signal for a file-size limit or a closed pipe: the write fails.
void ignoreFileSizeSignal() {}
void ignoreBrokenPipeSignal() {}

bool errorsGoToTerminal() {
    return ::_isatty(2) != 0;
}

std::wstring wideText(const std::string& text) {
    if (text.empty()) return {};
    int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

std::string utf8Text(const std::wstring& text) {
    if (text.empty()) return {};
    int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          length, nullptr, nullptr);
    return narrow;
}

int errnoOfWindowsError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_NAME:
        return EINVAL;
    }
    return EIO;
}

std::string windowsErrorText(DWORD error) {
    wchar_t* text = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    if (text != nullptr) ::LocalFree(text);
    // The system's sentence, without its full stop and line end, as strerror gives it.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                             wide.back() == L'.'))
        wide.pop_back();
    return wide.empty() ? "Windows error " + std::to_string(error) : utf8Text(wide);
}

void throwWindowsError(const std::string& operation, const std::string& file, DWORD error) {
    throwIoError(operation, file, errnoOfWindowsError(error), windowsErrorText(error));
}

std::string runningProgramPath() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return "";
        if (length < name.size()) return utf8Text(std::wstring(name.data(), length));
        name.resize(name.size() * 2);
    }
}

std::string runningUserName() {
    wchar_t name[257];
    DWORD length = sizeof name / sizeof name[0];
    if (::GetUserNameW(name, &length) == 0 || length == 0) return "";
    return utf8Text(std::wstring(name, length - 1));
}

// Windows files have no group: the one named is the user's own, as the Task Scheduler has it.
std::string runningGroupName() {
    return runningUserName();
}

bool mayCreateFilesIn(const std::string& directory) {
    return ::_waccess(wideText(directory.empty() ? "." : directory).c_str(), 2) == 0;
}

// Windows keeps no owner, group and mode that a new file would lose: one that may be made
// beside the file replaces it as it is.
std::optional<WriteAccess> writeAccessOf(const std::string& path, const std::string& directory) {
    DWORD attributes = ::GetFileAttributesW(wideText(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    WriteAccess access;
    access.mayWrite =
        (attributes & FILE_ATTRIBUTE_READONLY) == 0 && ::_waccess(wideText(path).c_str(), 2) == 0;
    access.mayCreateBeside = mayCreateFilesIn(directory);
    access.keptByNewFile = true;
    return access;
}
