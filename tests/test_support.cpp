/*
 * Runs code in child processes, so that a test can look at how a process ended and what it left
 * behind. runProgram starts a program with its standard streams in temporary files and returns its
 * exit code and output. liveUntilKilledAt forks the test itself and plays a night whose recording
 * file system reports each change to a watch, which can kill the child at a chosen one. In both,
 * the parent waits for the child before it reads any result.
 */
#include "test_support.h"

#include "real_file_system.h"
#include "recording_file_system.h"

#include "journal.h"
#include "player_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads from the descriptor's current position until read returns 0 or an error, so the caller
// rewinds first.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    return text;
}

} // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const std::string& input,
                         const std::map<std::string, std::string>& environment, int asUser) {
    // One of ours by its name, any other program by its absolute path.
    std::string binary =
        program.rfind("/", 0) == 0 ? program : std::string(BREVOCK_BIN_DIR) + "/" + program;
    // Standard input, output and error go through files, so nothing can block.
    char inName[] = "/tmp/brevock-in-XXXXXX";
    char outName[] = "/tmp/brevock-out-XXXXXX";
    char errName[] = "/tmp/brevock-err-XXXXXX";
    int inFd = ::mkstemp(inName), outFd = ::mkstemp(outName), errFd = ::mkstemp(errName);
    if (::write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("cannot write the input file");
    ::lseek(inFd, 0, SEEK_SET);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(inFd, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. -1 keeps the current user.
        if (asUser != -1 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(asUser) != 0 || ::setuid(asUser) != 0))
            ::_exit(125);
        if (::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        // These are added to the inherited environment and replace variables of the same name.
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        // The pointers borrow from binary and arguments, which stay alive until execv replaces the
        // process.
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ProgramResult result;
    // A death by signal becomes 128 plus its number, so SIGTERM (15) gives 143. The child itself
    // uses 125, 126 and 127 for failures before the program runs.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::lseek(outFd, 0, SEEK_SET);
    ::lseek(errFd, 0, SEEK_SET);
    // The child's writes moved the file offset it shares with these descriptors, hence the rewind.
    result.out = drain(outFd);
    result.err = drain(errFd);
    for (int fd : {inFd, outFd, errFd})
        ::close(fd);
    for (const char* name : {inName, outName, errName})
        ::unlink(name);
    return result;
}

namespace {

// Watches the night's record note each change, and kills the process at one of them.
struct KillingWatch : ChangeWatch {
    KillingWatch(int killAtChange, bool killBeforeNote)
        : killAt(killAtChange), killBefore(killBeforeNote) {}
    void beforeNote(const FileChange&) override {
        ++changes;
        // Changes count from 1. Dying here leaves the chosen change out of the record, while dying
        // in noted leaves it in.
        if (changes == killAt && killBefore) ::raise(SIGKILL);
    }
    void noted(const FileChange&) override {
        if (changes == killAt) ::raise(SIGKILL);
    }
    int killAt;
    bool killBefore;
    int changes = 0;
};

} // namespace

// Returns -9 when the kill struck, 100 when live threw, and otherwise the number of changes, so a
// killAt beyond the last change counts them. An exit status carries eight bits, so counts are
// clear only below 100.
int liveUntilKilledAt(const std::string& recordPath, const std::string& hostDirectory, int killAt,
                      bool beforeNote,
                      const std::function<void(NightRecord&, RecordingFileSystem&)>& live) {
    pid_t child = ::fork();
    if (child == 0) {
        NightRecord record;
        beginNightRecord(record, testDisk(), recordPath, "2026-12-15", 42, hostDirectory);
        KillingWatch killer(killAt, beforeNote);
        RecordingFileSystem recording(testDisk(), &record, &killer);
        // The child must not return into the test runner it was forked from, so it leaves through
        // _exit, which also skips flushing output buffers copied from the parent.
        try {
            live(record, recording);
        } catch (...) {
            ::_exit(100);
        }
        ::_exit(killer.changes);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}
