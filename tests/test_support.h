#pragma once
// Scratch folders and runs of the real programs for the tests.

#include "file_system.h"
#include "real_file_system.h"

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A folder under /tmp that is removed with everything in it when the test ends.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The name of a folder for a test's in-memory files (a MemoryFileSystem): nothing is made on
// the disk, so every test may use the same one.
class MemoryFolder {
  public:
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_ = "/brevock-test";
};

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs one of the built programs (brevock, orvane, ...), or another by its absolute path, in
// workingDirectory with the given
// arguments, standard input and extra environment (BREVOCK_SEED and the like); as the user
// and group asUser when it is not -1 (a test run by root).
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const std::string& input = "",
                         const std::map<std::string, std::string>& environment = {},
                         int asUser = -1);

std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);
bool pathExists(const std::string& path);
// Every file and folder under a folder, by its path below it, a file with its bytes: to
// show that nothing changed.
std::map<std::string, std::string> folderContents(const std::string& folder);

// The real disk as the tests use it: nothing a test writes needs to survive a crash of the
// machine, so nothing is synced.
RealFileSystem& testDisk();

struct NightRecord;
class RecordingFileSystem;

// Lives a night (or part of one) in a child process under a night's record kept at
// recordPath, and kills the child at its killAt-th file change: before the record hears of
// it, or as it is made. live writes through the recording file system it is handed. Returns
// the changes made when not killed (killAt 0), -SIGKILL when killed, 100 when the work
// failed.
int liveUntilKilledAt(const std::string& recordPath, const std::string& hostDirectory, int killAt,
                      bool beforeNote,
                      const std::function<void(NightRecord&, RecordingFileSystem&)>& live);

// The moment the engine's runs under test see: 14 December 2026, noon UTC.
constexpr std::time_t testMoment = 1797249600;
