// One run at a time on Windows. The lock is LockFileEx on brevock.lck, taken on a byte far
// beyond the holder's line so that line stays readable (Windows' locks bar others from the
// bytes they cover). The file is held open without sharing its deletion, so nobody removes it
// while the run holds it. A directory cannot be locked on Windows: the game's is held by a
// mutex named after the directory itself (its volume and file number, whatever way its path
// is written), which every run of every engine directory on this machine asks for.

#include "run_lock.h"
#include "windows_calls.h"

#include "exit_codes.h"
#include "io_error.h"

#include <string>

namespace {

// The byte locked: at 4 GiB, where no holder's line reaches.
constexpr DWORD lockedByteHigh = 1;

bool lockHandle(HANDLE handle, bool wait) {
    OVERLAPPED at{};
    at.OffsetHigh = lockedByteHigh;
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return ::LockFileEx(handle, flags, 0, 1, 0, &at) != 0;
}

std::string holderOf(HANDLE handle) {
    char text[256];
    DWORD got = 0;
    OVERLAPPED at{};
    if (::ReadFile(handle, text, sizeof text - 1, &got, &at) == 0) got = 0;
    return holderNamedIn(std::string(text, got));
}

// The mutex that stands for a directory; null when it is missing (the run then stops at its
// missing player file).
HANDLE folderMutex(const std::string& directory, const std::string& shownAs) {
    HANDLE folder =
        ::CreateFileW(wideText(directory.empty() ? "." : directory).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return nullptr;
        throwWindowsError("open", shownAs, error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool known = ::GetFileInformationByHandle(folder, &info) != 0;
    DWORD error = ::GetLastError();
    ::CloseHandle(folder);
    if (!known) throwWindowsError("stat", shownAs, error);
    wchar_t name[80];
    ::swprintf(name, sizeof name / sizeof name[0], L"Global\\brevock-%08lx-%08lx%08lx",
               static_cast<unsigned long>(info.dwVolumeSerialNumber),
               static_cast<unsigned long>(info.nFileIndexHigh),
               static_cast<unsigned long>(info.nFileIndexLow));
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) throwWindowsError("lock", shownAs, ::GetLastError());
    return mutex;
}

// Holds the mutex; busy is called once when another run holds it, before waiting for it.
// A run that ended without letting it go (a kill) leaves it abandoned, which is free.
void holdMutex(HANDLE mutex, const std::string& shownAs, const std::function<void()>& busy) {
    DWORD got = ::WaitForSingleObject(mutex, 0);
    if (got == WAIT_TIMEOUT) {
        try {
            busy();
        } catch (...) {
            ::CloseHandle(mutex);
            throw;
        }
        got = ::WaitForSingleObject(mutex, INFINITE);
    }
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
        DWORD error = ::GetLastError();
        ::CloseHandle(mutex);
        throwWindowsError("lock", shownAs, error);
    }
}

HANDLE handleOf(std::intptr_t held) {
    return reinterpret_cast<HANDLE>(held);
}

} // namespace

void RunLock::release() {
    if (fd_ < 0) return;
    // The holder's name goes before the lock does, so nobody reads a finished run as holder.
    HANDLE file = handleOf(fd_);
    LARGE_INTEGER start{};
    if (::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0) ::SetEndOfFile(file);
    ::CloseHandle(file);
    fd_ = -1;
    for (std::intptr_t folder : folders_) {
        ::ReleaseMutex(handleOf(folder));
        ::CloseHandle(handleOf(folder));
    }
    folders_.clear();
}

RunLock takeRunLock(const std::string& engineDirectory, const std::string& program,
                    const std::function<void(const std::string& holder)>& waiting) {
    std::string path = engineDirectory + runLockFile;
    const std::wstring name = wideText(path);
    HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    bool writable = handle != INVALID_HANDLE_VALUE;
    // A lock file we may not write still locks; where there is none to read, the first
    // failure is the one to tell.
    if (!writable) {
        DWORD refused = ::GetLastError();
        if (refused == ERROR_ACCESS_DENIED || refused == ERROR_WRITE_PROTECT)
            handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = ::GetLastError();
            throwWindowsError("open", path, error == ERROR_FILE_NOT_FOUND ? refused : error);
        }
    }
    if (!lockHandle(handle, false)) {
        DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            ::CloseHandle(handle);
            throwWindowsError("lock", path, error);
        }
        std::string holder = holderOf(handle);
        if (!waiting) {
            ::CloseHandle(handle);
            throw ProgramExit{exitLocked, path + " is held by " + holder + "; nothing was changed"};
        }
        waiting(holder);
        if (!lockHandle(handle, true)) {
            error = ::GetLastError();
            ::CloseHandle(handle);
            throwWindowsError("lock", path, error);
        }
    }
    RunLock lock;
    lock.fd_ = reinterpret_cast<std::intptr_t>(handle);
    if (writable) {
        std::string holder =
            program + " (process " + std::to_string(::GetCurrentProcessId()) + ")\r\n";
        LARGE_INTEGER start{};
        DWORD written = 0;
        OVERLAPPED at{};
        if (::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) == 0 ||
            ::SetEndOfFile(handle) == 0 ||
            ::WriteFile(handle, holder.data(), static_cast<DWORD>(holder.size()), &written, &at) ==
                0) {
            // The name is a courtesy; the lock is held all the same.
        }
    }
    return lock;
}

void lockGameDirectory(RunLock& lock, const std::string& gameDirectory,
                       const std::function<void(const std::string& holder)>& waiting) {
    HANDLE mutex = folderMutex(gameDirectory, gameDirectory);
    if (mutex == nullptr) return;
    holdMutex(mutex, gameDirectory, [&] {
        if (!waiting)
            throw ProgramExit{exitLocked, gameDirectory +
                                              " is held by a run of another engine directory; "
                                              "nothing was changed"};
        waiting("a run of another engine directory");
    });
    lock.folders_.push_back(reinterpret_cast<std::intptr_t>(mutex));
}
