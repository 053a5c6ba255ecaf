// The real engine in directories others may share: failed looks, links planted by another
// user, a second engine on the same game, read-only files and a closed screen.
#include "sample_world.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::map<std::string, std::string> seed = {{"BREVOCK_SEED", "7"}};

SampleWorld worldWithMail(const ScratchFolder& folder) {
    SampleWorldOptions options;
    options.npcs = 3;
    options.eagerNpcs = true;
    options.mailPerNpc = 5;
    return makeSampleWorld(folder / "world", options);
}

// A look at an NPC's mailbox that fails for another reason than a missing file stops the
// night with the one line naming it, instead of the NPC skipping its letters.
TEST(SharedDirectory, AFailedLookAtAMailboxStopsTheNight) {
    ScratchFolder folder;
    SampleWorld world = worldWithMail(folder);
    const std::string mailbox = world.hostDirectory + "mail5.dat";
    ASSERT_EQ(::unlink(mailbox.c_str()), 0);
    ASSERT_EQ(::symlink("mail5.dat", mailbox.c_str()), 0);
    ProgramResult night = runProgram("brevock", {}, world.engineDirectory, "", seed);
    EXPECT_EQ(night.exitCode, ELOOP);
    EXPECT_EQ(night.err, "brevock: stat " + mailbox + ": Too many levels of symbolic links\n");
}

// An engine directory the user may not write: the lock file cannot be made, and that is what
// the one line tells, not that it is missing.
TEST(SharedDirectory, AnEngineDirectoryWeMayNotWriteIsToldAsSuch) {
    ScratchFolder folder;
    SampleWorld world = worldWithMail(folder);
    // Root writes anywhere: the night runs as another user then.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    if (!root) {
        ASSERT_EQ(::chmod(world.engineDirectory.c_str(), 0555), 0);
    }
    ProgramResult night =
        runProgram("brevock", {}, world.engineDirectory, "", seed, root ? 12345 : -1);
    if (!root) ::chmod(world.engineDirectory.c_str(), 0755);
    EXPECT_EQ(night.exitCode, EACCES);
    EXPECT_EQ(night.err, "brevock: open brevock.lck: Permission denied\n");
    EXPECT_FALSE(pathExists(world.engineDirectory + "brevock.lck"));
}

} // namespace
