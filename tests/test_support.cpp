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

ScratchFolder::ScratchFolder() {
    char name[] = "/tmp/brevock-test-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool pathExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::map<std::string, std::string> folderContents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files[entry.path().string().substr(folder.size())] =
            entry.is_regular_file() ? readFileBytes(entry.path().string()) : "<folder>";
    return files;
}

namespace {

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
        if (asUser != -1 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(asUser) != 0 || ::setuid(asUser) != 0))
            ::_exit(125);
        if (::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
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
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::lseek(outFd, 0, SEEK_SET);
    ::lseek(errFd, 0, SEEK_SET);
    result.out = drain(outFd);
    result.err = drain(errFd);
    for (int fd : {inFd, outFd, errFd})
        ::close(fd);
    for (const char* name : {inName, outName, errName})
        ::unlink(name);
    return result;
}

namespace {

// Tests write only into their scratch folders: a file left in the directory the tests run
// from (a stagger.dat in the work tree) fails the run.
class NothingLeftInTheWorkingDirectory : public ::testing::Environment {
  public:
    void SetUp() override { before_ = entries(); }
    void TearDown() override {
        for (const std::string& name : entries())
            if (before_.count(name) == 0)
                ADD_FAILURE() << "a test left " << name << " in the "
                              << "working directory";
    }

  private:
    static std::set<std::string> entries() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::set<std::string> before_;
};

[[maybe_unused]] ::testing::Environment* const workingDirectoryGuard =
    ::testing::AddGlobalTestEnvironment(new NothingLeftInTheWorkingDirectory);

} // namespace

RealFileSystem& testDisk() {
    static RealFileSystem disk(false, playerFileName);
    return disk;
}

namespace {

// Watches the night's record note each change, and kills the process at one of them.
struct KillingWatch : ChangeWatch {
    KillingWatch(int killAtChange, bool killBeforeNote)
        : killAt(killAtChange), killBefore(killBeforeNote) {}
    void beforeNote(const FileChange&) override {
        ++changes;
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

int liveUntilKilledAt(const std::string& recordPath, const std::string& hostDirectory, int killAt,
                      bool beforeNote,
                      const std::function<void(NightRecord&, RecordingFileSystem&)>& live) {
    pid_t child = ::fork();
    if (child == 0) {
        NightRecord record;
        beginNightRecord(record, testDisk(), recordPath, "2026-12-15", 42, hostDirectory);
        KillingWatch killer(killAt, beforeNote);
        RecordingFileSystem recording(testDisk(), &record, &killer);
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
