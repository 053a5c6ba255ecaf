// What the Windows file back-end's sources share: opening, reading and writing by handle,
// a file's identity, temporary names.

#include "windows_files.h"

#include "back_end_rules.h"
#include "io_error.h"

#include <algorithm>

namespace windows_files {

bool missingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_DIRECTORY;
}

std::wstring wide(const std::string& path) {
    return wideText(path.empty() ? "." : path);
}

OwnedHandle openFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
    return OwnedHandle(
        ::CreateFileW(wide(path).c_str(), access, shareAll, nullptr, disposition, flags, nullptr));
}

OwnedHandle openOrThrow(const std::string& path, DWORD access, const char* operation) {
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

} // namespace windows_files
