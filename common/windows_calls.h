#pragma once
// The Windows back-ends' own helpers (windows_*.cpp); for them alone.

#include <cstdint>
#include <string>
#include <windows.h>

// A path or text as Windows takes it (UTF-16) and as the programs hold it (UTF-8). "/" is
// left as it is: Windows takes it for "\".
std::wstring wideText(const std::string& text);
std::string utf8Text(const std::wstring& text);

// The errno value that stands for a Windows error (the exit code, as on Linux), and the
// system's own text for it.
int errnoOfWindowsError(DWORD error);
std::string windowsErrorText(DWORD error);
// Throws IoError naming the file, for the Windows error.
[[noreturn]] void throwWindowsError(const std::string& operation, const std::string& file,
                                    DWORD error);

// A handle closed when dropped.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.release();
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes it; false, with GetLastError set, when closing failed.
    bool close() {
        if (!valid()) return true;
        bool closed = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
