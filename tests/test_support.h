#pragma once
// Scratch folders and runs of the real programs for the tests.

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

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs one of the built programs (brevock, orvane, ...) in workingDirectory with the given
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
