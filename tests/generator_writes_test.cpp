// orvane's writes: how many, in which order, and what a refused write or a kill at any of
// them leaves for the next run.

#include "console.h"
#include "generator.h"
#include "io_error.h"
#include "orvane_run.h"
#include "program_main.h"
#include "random.h"
#include "recording_file_system.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The files orvane changes, by name in the order changed; a change of the file named stopAt
// throws before it is made, as a refused write (or a kill) would stop it there.
struct OrvaneWrites : ChangeWatch {
    void beforeNote(const FileChange& change) override {
        std::string name = change.path.substr(change.path.find_last_of('/') + 1);
        if (name == stopAt) throwIoError("write", change.path, EACCES, "Permission denied");
        if (static_cast<int>(changed.size()) + 1 == killAt) ::raise(SIGKILL);
        changed.push_back(name);
    }
    std::string stopAt;
    int killAt = 0; // the change (1 the first) at which the process is killed, before it is made
    std::vector<std::string> changed;
};

// orvane in this process, its files written through writes; returns the exit code.
int orvaneHere(const SampleWorld& world, const std::vector<std::string>& arguments,
               OrvaneWrites& writes, const std::string& input = "4\n") {
    ScreenConsole console;
    console.type(input);
    SeededRandom random(7);
    RecordingFileSystem fs(testDisk(), nullptr, &writes);
    GeneratorRun run(console, random, fs, arguments);
    run.engineDirectory = world.engineDirectory;
    return runProgram("orvane", console, [&] { generate(run); });
}

TEST(OrvaneWrites, OnePlayerFileSaveAndOneNamesSavePerRunTheNamesLast) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        {{"100", "-a"}, "", {"player.dat", "names.old", "names.txt"}},
        // The list itself is still written after every pair.
        {{"2", "-s", "-a"},
         "4\n",
         {"stagger.dat", "stagger.dat", "stagger.dat", "names.old", "names.txt"}},
        // Typed NPCs go in one by one, so an interrupted run keeps those typed.
        {{"2"}, "Alaric\nyM\nBrask\nyF\n", {"player.dat", "player.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        OrvaneWrites writes;
        ASSERT_EQ(orvaneHere(world, c.arguments, writes, c.input), 0);
        EXPECT_EQ(writes.changed, c.changed);
    }
}

// A name leaves names.txt only once its NPC stands in player.dat: a stop at any write leaves
// every name either in the pool or with its NPC (and at worst in names.old as well).
TEST(OrvaneWrites, AStopAtAnyWriteLosesNoName) {
    struct Case {
        std::string stopAt;
        std::vector<std::string> pool; // names.txt before the run
        bool recordsWritten;
        bool namesOldWritten;
    };
    const std::vector<std::string> shortPool = {"Only One", ""};
    const Case cases[] = {
        {"player.dat", {}, false, false},
        // Out of names after one NPC: the one made is still written first.
        {"player.dat", shortPool, false, false},
        {"names.old", {}, true, false},
        {"names.txt", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt + (c.pool.empty() ? "" : " out of names"));
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        if (!c.pool.empty())
            writeTextLines(testDisk(), world.engineDirectory + "names.txt", c.pool);
        const std::vector<std::string> pool =
            readTextLines(testDisk(), world.engineDirectory + "names.txt");
        writeTextLines(testDisk(), world.engineDirectory + "names.old", {"Used Long Ago"});
        std::string players = readFileBytes(world.hostDirectory + "player.dat");

        OrvaneWrites writes;
        writes.stopAt = c.stopAt;
        EXPECT_EQ(orvaneHere(world, {"3", "-a"}, writes), EACCES);

        std::vector<std::string> added = names(readPlayerFile(testDisk(), world.hostDirectory), 5);
        std::vector<std::string> expected(pool.begin(), pool.begin() + (c.pool.empty() ? 3 : 1));
        if (!c.recordsWritten)
            EXPECT_EQ(readFileBytes(world.hostDirectory + "player.dat"), players);
        else
            EXPECT_EQ(added, expected);
        std::vector<std::string> usedAfter = {"Used Long Ago"};
        if (c.namesOldWritten) usedAfter.insert(usedAfter.end(), expected.begin(), expected.end());
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.old"), usedAfter);
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.txt"), pool);

        // The next run passes over the names whose NPCs stand, says so, and takes the next;
        // names.old holds each of them once.
        if (!c.recordsWritten) continue;
        ProgramResult next = orvane(world, {"1", "-a"});
        EXPECT_EQ(next.exitCode, 0);
        std::string notes;
        for (const std::string& name : expected)
            notes += "; \"" + name +
                     "\" of names.txt already named a record of player.dat, so it was passed over";
        const std::string drawn = pool[expected.size()];
        EXPECT_EQ(next.err, "orvane: added 1 NPC to " + world.hostDirectory +
                                "player.dat: " + drawn + notes + "\n");
        usedAfter = {"Used Long Ago"};
        usedAfter.insert(usedAfter.end(), expected.begin(), expected.end());
        usedAfter.push_back(drawn);
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.old"), usedAfter);
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.txt"),
                  std::vector<std::string>(
                      pool.begin() + static_cast<std::ptrdiff_t>(expected.size() + 1), pool.end()));
    }
}

// orvane -a killed at each of its changes, then run again: every name of the pool is either
// still in names.txt or with its one NPC in player.dat and once in names.old.
TEST(OrvaneWrites, AKillAtAnyChangeLeavesNoNameLostOrDoubled) {
    int kills = 0;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at change " + std::to_string(killAt));
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        const std::vector<std::string> pool =
            readTextLines(testDisk(), world.engineDirectory + "names.txt");
        writeTextLines(testDisk(), world.engineDirectory + "names.old", {"Used Long Ago"});
        const std::size_t standing = readPlayerFile(testDisk(), world.hostDirectory).size();
        pid_t child = ::fork();
        if (child == 0) {
            OrvaneWrites writes;
            writes.killAt = killAt;
            ::_exit(orvaneHere(world, {"3", "-a"}, writes));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFSIGNALED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            break;
        }
        ++kills;
        ProgramResult next = orvane(world, {"2", "-a"});
        EXPECT_EQ(next.exitCode, 0) << next.err;
        std::vector<std::string> npcs =
            names(readPlayerFile(testDisk(), world.hostDirectory), standing);
        EXPECT_EQ(npcs.size(), killAt == 1 ? 2u : 5u) << "the killed run's NPCs stay";
        std::vector<std::string> left =
            readTextLines(testDisk(), world.engineDirectory + "names.txt");
        std::vector<std::string> used =
            readTextLines(testDisk(), world.engineDirectory + "names.old");
        for (const std::string& name : pool) {
            if (name.find_first_not_of(' ') == std::string::npos) continue;
            auto count = [&](const std::vector<std::string>& in) {
                return std::count(in.begin(), in.end(), name);
            };
            EXPECT_EQ(count(npcs) + count(left), 1) << name;
            EXPECT_EQ(count(used), count(npcs)) << name;
        }
    }
    // player.dat, names.old and names.txt
    EXPECT_EQ(kills, 3);
}

} // namespace
