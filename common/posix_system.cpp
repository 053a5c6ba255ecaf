// What the programs ask of a POSIX system beyond files and the console.

#include "system.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Each answer is asked of the system afresh and nothing is cached; only the two signal settings
// outlast their call, and they hold for the whole process.
const char folderSeparator = '/';

bool isFolderSeparator(char c) {
    return c == '/';
}

void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

// A write to a closed pipe then fails with EPIPE, which writeOutput turns into false.
void ignoreBrokenPipeSignal() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool errorsGoToTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

// The error_code overload keeps a failed link read from throwing; it gives "" instead.
std::string runningProgramPath() {
    std::error_code unknown;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", unknown);
    return unknown ? "" : program.string();
}

std::string runningUserName() {
    const passwd* user = ::getpwuid(::geteuid());
    return user != nullptr ? user->pw_name : std::to_string(::geteuid());
}

// The group comes from the user's passwd entry; the process's effective group counts only when
// there is no entry.
std::string runningGroupName() {
    const passwd* user = ::getpwuid(::geteuid());
    const gid_t groupId = user != nullptr ? user->pw_gid : ::getegid();
    const group* named = ::getgrgid(groupId);
    return named != nullptr ? named->gr_name : std::to_string(groupId);
}

// Making a name in a directory takes search permission as well as write.
bool mayCreateFilesIn(const std::string& directory) {
    return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

std::optional<WriteAccess> writeAccessOf(const std::string& path, const std::string& directory) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    WriteAccess access;
    access.mayWrite = ::access(path.c_str(), W_OK) == 0;
    access.mayCreateBeside = mayCreateFilesIn(directory);
    access.keptByNewFile = status.st_uid == ::geteuid();
    char mode[8];
    // The mask drops the file type bits: 0100644 becomes "0644", and a set-user-ID 0104755 "4755".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    access.whose = " (owner " + std::to_string(status.st_uid) + ", group " +
                   std::to_string(status.st_gid) + ", mode " + mode + ")";
    return access;
}
