#pragma once
// What the Windows file back-end's sources (windows_file_system.cpp, windows_appends.cpp,
// windows_folders.cpp) share; for them alone.

#include "windows_calls.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace windows_files {

// Every file is opened sharing reading, writing and deletion.
inline constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes a new content keeps from the old file.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool missingError(DWORD error);
std::wstring wide(const std::string& path);
OwnedHandle openFile(const std::string& path, DWORD access, DWORD disposition,
                     DWORD flags = FILE_ATTRIBUTE_NORMAL);
OwnedHandle openOrThrow(const std::string& path, DWORD access, const char* operation = "open");
// The attributes of a name; none when nothing stands there. Any other failure is thrown.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributesOf(const std::string& path);
std::uint64_t sizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data);
std::uint64_t sizeOfOpen(HANDLE file, const std::string& path);
bool readOnlyAttributes(const WIN32_FILE_ATTRIBUTE_DATA& data);
void refuseReadOnly(const std::string& path, const WIN32_FILE_ATTRIBUTE_DATA& data);
// Reads count bytes at offset; what there was (fewer at the file's end). 0 when all went.
DWORD readAt(HANDLE file, char* into, std::size_t count, std::uint64_t offset, std::size_t& got);
std::string readOpen(HANDLE file, const std::string& path);
// Writes all bytes at offset; the Windows error of the failure, 0 when all went.
DWORD writeAllAt(HANDLE file, std::string_view bytes, std::uint64_t offset);
DWORD cutAt(HANDLE file, std::uint64_t size);
DWORD flushed(HANDLE file);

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

std::optional<FileIdentity> identityOf(HANDLE file);
std::optional<FileIdentity> identityOf(const std::string& path);
// Six letters or digits, as the POSIX back-end's mkstemp gives them.
std::string sixLetters(std::minstd_rand& letters);
std::minstd_rand newLetters();
// A new file, ours, named prefix followed by six letters; its handle, or invalid with the
// error set.
OwnedHandle createTemporary(const std::string& prefix, std::string& name);
void removeQuietly(const std::string& path);

} // namespace windows_files
