// The tests' scratch folders and their files on the disk, on every system.

#include "test_support.h"

#include "player_record.h"
#include "real_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

// Under /tmp, or the folder TEMP names where there is one (Windows); ours alone.
ScratchFolder::ScratchFolder() {
    const char* temporary = std::getenv("TEMP");
    std::string under = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    // Written with "/" only, as the tests join their names: Windows takes it for "\\".
    std::replace(under.begin(), under.end(), '\\', '/');
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = under + "/brevock-test-";
        for (int i = 0; i < 6; ++i)
            name += letters[seed() % (sizeof letters - 1)];
        std::error_code error;
        if (std::filesystem::create_directory(name, error)) {
            std::filesystem::permissions(name, std::filesystem::perms::owner_all, error);
            path_ = name;
            return;
        }
        if (error) throw std::runtime_error("cannot make " + name + ": " + error.message());
    }
    throw std::runtime_error("no new scratch folder under " + under);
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

RealFileSystem& testDisk() {
    static RealFileSystem disk(false, playerFileName);
    return disk;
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
