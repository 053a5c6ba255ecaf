// The nightly engine as the sysop runs it: the real program in a scratch world.

#include "exit_codes.h"
#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Gives each test a scratch folder holding its own sample world and runs the engine as a separate
// program on it. A test therefore prepares files first, calls night(), and judges the run by its
// exit code, its two output streams and the files left behind. Both directories in world must end
// in a separator, because file names are appended to them directly.
class EngineNight : public ::testing::Test {
  protected:
    // Must stay declared before world: members are initialised in declaration order, and world's
    // initialiser calls folder.path().
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    // Built anew on each call, not stored, so the path stays right in tests that assign another
    // world.
    std::string playerFile() { return world.hostDirectory + "player.dat"; }
    std::string guardFile() { return world.engineDirectory + "npctime.dat"; }
    // The seed is fixed at 7 through the environment, and its number shows up in the log entries
    // checked further down.
    ProgramResult night() {
        return runProgram("brevock", {}, world.engineDirectory, "", {{"BREVOCK_SEED", "7"}});
    }
};

TEST_F(EngineNight, RunsOnceADay) {
    ProgramResult first = night();
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(pathExists(guardFile()));
    std::string players = readFileBytes(playerFile());
    std::string news = readFileBytes(world.hostDirectory + "lognow.txt");

    ProgramResult second = night();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(second.out.find("You've already run Maintenance today!"), std::string::npos);
    EXPECT_NE(second.out.find("To run it again (today) delete \"NPCTIME.DAT\""), std::string::npos);
    // The refused run must leave both files byte for byte as the first night wrote them.
    EXPECT_EQ(readFileBytes(playerFile()), players);
    EXPECT_EQ(readFileBytes(world.hostDirectory + "lognow.txt"), news);

    // Only the guard goes; the players and news stay as the first night left them, so this run
    // starts from an already processed world.
    std::remove(guardFile().c_str());
    EXPECT_EQ(night().exitCode, 0);
    EXPECT_TRUE(pathExists(guardFile())) << "deleting npctime.dat lets it run again";
}

TEST_F(EngineNight, PlayerOnlineStopsBeforeAnythingIsWritten) {
    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    // Two marks, so the message has to list both players. It counts records from 1: records[1] is
    // reported as record 2, and the last one's number equals records.size().
    records.back().onlineNow = 1;
    records[1].onlineNow = 1;
    writePlayerFile(testDisk(), world.hostDirectory, records);
    std::string before = readFileBytes(playerFile());
    ProgramResult result = night();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("A player's on-line!!!"), std::string::npos);
    // A crashed host session leaves the mark behind: the sysop learns whose it is.
    EXPECT_EQ(result.err, "brevock: marked on-line in " + playerFile() + ": " + records[1].name +
                              " (record 2), " + records.back().name + " (record " +
                              std::to_string(records.size()) +
                              "); the game clears the mark when that player leaves it; a session "
                              "that broke off leaves it until the player's next visit to the "
                              "game ends\n");
    // No stamp is left, so the night can still be run the same day once the mark is gone.
    EXPECT_FALSE(pathExists(guardFile()));
    EXPECT_EQ(readFileBytes(playerFile()), before);
}

TEST_F(EngineNight, MissingPlayerFile) {
    std::remove(playerFile().c_str());
    ProgramResult result = night();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("PLAYER.DAT does not exist where you said it did!"),
              std::string::npos);
    EXPECT_FALSE(pathExists(guardFile()));
}

TEST_F(EngineNight, CompactsRecordsWithEmptyNames) {
    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    // Four records are just enough: index 3 is blanked below, and substr(4 * 236) on a file of 944
    // bytes still yields an empty string, while a shorter file would make it throw.
    ASSERT_GE(records.size(), 4u);
    // Two gaps with a kept record between them make the shift grow: index 2 moves down one place
    // to 1, index 4 moves down two places to 2.
    records[1].name = "";
    records[3].name = "";
    writePlayerFile(testDisk(), world.hostDirectory, records);
    // Read back after the blanking, so the expected bytes come from the very file the engine is
    // given.
    std::string before = readFileBytes(playerFile());
    ASSERT_EQ(night().exitCode, 0);
    std::string after = readFileBytes(playerFile());
    // Records are 236 bytes long. Bytes 0-235, 472-707 and everything from 944 on are kept;
    // 236-471 and 708-943 belong to the blanked records.
    std::string expected =
        before.substr(0, 236) + before.substr(2 * 236, 236) + before.substr(4 * 236);
    // With no NPC in the world nobody's record changes: the kept ones are byte-identical.
    EXPECT_EQ(after, expected);
}

TEST_F(EngineNight, CompactionTakesTheMailFilesAlong) {
    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    // The exact count matters: the player numbers of the mail files and the expected result below
    // are worked out for five records.
    ASSERT_EQ(records.size(), 5u);
    records[1].name = "";
    writePlayerFile(testDisk(), world.hostDirectory, records);
    // Record 4 (player 3) has no mail; the file of the place it moves to must go.
    for (int player : {0, 1, 2, 4})
        writeFileBytes(world.hostDirectory + "mail" + std::to_string(player) + ".dat",
                       "for " + records[static_cast<std::size_t>(player)].name + "\r\n");

    ASSERT_EQ(night().exitCode, 0);
    std::vector<PlayerRecord> after = readPlayerFile(testDisk(), world.hostDirectory);
    ASSERT_EQ(after.size(), 4u);
    // Counts to 5 although four records remain, so that mail4.dat, the old last place, is checked
    // to be gone too.
    for (int player = 0; player < 5; ++player) {
        std::string path = world.hostDirectory + "mail" + std::to_string(player) + ".dat";
        SCOPED_TRACE(path);
        // Old places 0, 2, 3 and 4 become 0, 1, 2 and 3. Old 3 had no mail, so new place 2 has
        // none, although a mail2.dat existed before the run.
        bool hadMail = player < 4 && player != 2;
        ASSERT_EQ(pathExists(path), hadMail);
        // Each file holds the name of the player it was written for, so comparing it with the
        // record now in that place shows that mail and owner moved together.
        if (hadMail) {
            EXPECT_EQ(readFileBytes(path),
                      "for " + after[static_cast<std::size_t>(player)].name + "\r\n");
        }
    }
}

TEST_F(EngineNight, RefusesPlayerFilesItCannotHold) {
    // One genuine record serves as the building block, so only the number or the length of the
    // records is wrong in the cases below.
    std::string record = readFileBytes(playerFile()).substr(0, 236);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Grows to 152 * 236 = 35872 bytes, a whole number of records, so the refusal can only come
    // from their count. The torn case has 236 + 17 = 253 bytes.
    std::string oversized;
    for (int i = 0; i < 152; ++i)
        oversized += record;
    const Case cases[] = {{"152 records", oversized, "holds 152 records"},
                          {"a torn record", record + record.substr(0, 17), "not a whole number"}};
    for (const Case& c : cases) {
        writeFileBytes(playerFile(), c.bytes);
        ProgramResult result = night();
        EXPECT_NE(result.exitCode, 0) << c.what;
        EXPECT_NE(result.err.find("player.dat"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // A refusal must not shorten or repair the file, and the missing guard below leaves the
        // day open for another run.
        EXPECT_EQ(readFileBytes(playerFile()), c.bytes) << c.what;
        EXPECT_FALSE(pathExists(guardFile())) << c.what;
    }
    // Zero bytes is a whole number of records, so this case needs a message of its own. Unlike a
    // missing player file, which exits 0, an empty one is an error.
    writeFileBytes(playerFile(), "");
    ProgramResult empty = night();
    EXPECT_NE(empty.exitCode, 0);
    EXPECT_NE(empty.err.find("no record"), std::string::npos) << empty.err;
}

TEST_F(EngineNight, FailedFileOperationsReportTheFileAndTheErrorNumber) {
    // The player file is intact here, so the run gets past the fixed stops and fails on opening
    // this file.
    std::remove((world.hostDirectory + "time.dat").c_str());
    ProgramResult result = night();
    // 2 is the system's error number for a missing file, whose text ends the message below.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err,
              "brevock: open " + world.hostDirectory + "time.dat: No such file or directory\n");

    // time.dat is still missing at this point, so an error naming brevock.cfg also shows that the
    // settings are opened first.
    std::remove((world.engineDirectory + "brevock.cfg").c_str());
    result = night();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("brevock.cfg"), std::string::npos);
}

TEST_F(EngineNight, StampsTheGuardBeforeALaterFailure) {
    // This file is needed only after the guard is stamped, so its absence gives a failure with the
    // stamp already on disk.
    std::remove((world.engineDirectory + "popup.cfg").c_str());
    ProgramResult result = night();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(pathExists(guardFile())) << "a run that fails later still counts as today's";
}

TEST_F(EngineNight, NpcsOfImpossibleLevelsLiveTheirDay) {
    SampleWorldOptions options;
    options.npcs = 3;
    // Replaces the fixture's world in the same folder by one with three NPCs.
    world = makeSampleWorld(folder.path(), options);
    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    // One value above the range 1 to 12 checked below, one beneath it and one on its upper edge.
    // There must be an entry for each NPC, since the loop takes them in turn.
    const std::int16_t levels[] = {13, 0, 12};
    int changed = 0;
    for (PlayerRecord& record : records)
        if (isNpc(record)) record.level = levels[changed++];
    ASSERT_EQ(changed, 3);
    writePlayerFile(testDisk(), world.hostDirectory, records);

    ProgramResult result = night();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const PlayerRecord& record : readPlayerFile(testDisk(), world.hostDirectory)) {
        // Only the NPCs were given odd levels, so only they are held to the range.
        if (!isNpc(record)) continue;
        EXPECT_GE(record.level, 1) << record.name;
        EXPECT_LE(record.level, 12) << record.name;
    }
}

// What cron mails and what the log keeps: one line on standard error for every stop, none for
// a normal night, and one log line per run with the night's figures or the stop's reason.
TEST_F(EngineNight, EveryStopNamesItsReasonOnStandardErrorAndInTheLog) {
    world = makeSampleWorld(folder / "busy", {5, 4, true, 2, 42});
    // Kept outside the world's folder and shared by all three runs, so the entries pile up in one
    // file.
    std::string log = folder / "brevock.log";
    auto quietNight = [&] {
        return runProgram("brevock", {"--log", log, "--quiet"}, world.engineDirectory, "",
                          {{"BREVOCK_SEED", "7"}});
    };
    struct Case {
        const char* what;
        // A plain function pointer cannot hold captures, so the world is handed in as an argument.
        void (*before)(const SampleWorld&);
        std::string errorLine; // after "brevock: "; empty for none
        std::string logEntry;  // after "brevock seed 7: "
    };
    const std::string players = world.hostDirectory + "player.dat";
    // The order matters: the first night stamps the guard that stops the second, and the third
    // works on what both left.
    const Case cases[] = {
        {"a normal night", [](const SampleWorld&) {}, "", "night done: NPCs "},
        {"already run today", [](const SampleWorld&) {}, "already run today (",
         "night stopped (exit 0): already run today ("},
        {"no player file",
         [](const SampleWorld& w) {
             // The guard goes as well, so that the missing player file is the only reason left to
             // stop.
             std::remove((w.engineDirectory + "npctime.dat").c_str());
             std::remove((w.hostDirectory + "player.dat").c_str());
         },
         "no player file: " + players, "night stopped (exit 0): no player file: " + players},
    };
    std::size_t linesBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before(world);
        ProgramResult result = quietNight();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "") << "--quiet leaves the screen out";
        if (c.errorLine.empty())
            EXPECT_EQ(result.err, "");
        else
            EXPECT_EQ(result.err.rfind("brevock: " + c.errorLine, 0), 0u) << result.err;
        // Together with the checks above, this allows a single line for a stop and none for a
        // normal night.
        EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        std::vector<std::string> lines = readTextLines(testDisk(), log);
        // Exactly one more entry than before the run. It is an ASSERT because lines.back() below
        // needs a line to exist.
        ASSERT_EQ(lines.size(), linesBefore + 1);
        linesBefore = lines.size();
        // "2026-12-15 03:00:01 brevock seed 7: ..."
        const std::string& line = lines.back();
        // The timestamp fills positions 0 to 18; a line shorter than that would make substr(19,
        // ...) throw.
        ASSERT_GT(line.size(), 20u);
        EXPECT_EQ(line.substr(4, 1) + line.substr(7, 1) + line.substr(10, 1) + line.substr(13, 1),
                  "-- :")
            << line;
        // 17 is the length of " brevock seed 7: " with both its outer spaces, so the comparison
        // covers that prefix and the start of the entry but not the figures after it.
        EXPECT_EQ(line.substr(19, 17 + c.logEntry.size()), " brevock seed 7: " + c.logEntry)
            << line;
    }
    EXPECT_NE(readTextLines(testDisk(), log).front().find(", banked "), std::string::npos);
    EXPECT_EQ(readTextLines(testDisk(), log).front().find("NPCs 0,"), std::string::npos)
        << "four eager NPCs lived their day";
    EXPECT_NE(readTextLines(testDisk(), log)[1].find("npctime.dat is stamped"), std::string::npos)
        << "the stop names the file";
}

TEST_F(EngineNight, ControlCharactersInNamesReachNoTerminal) {
    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    // The escape and bell characters would make many terminals change their window title. Each
    // must come out as one question mark, with the printable rest of the name kept.
    records[1].name = "Vex\x1b]0;owned\x07";
    // The mark forces the stop whose message prints the name.
    records[1].onlineNow = 1;
    writePlayerFile(testDisk(), world.hostDirectory, records);
    std::string log = folder / "brevock.log";
    // Run without --quiet, so the screen output can be searched for control characters too.
    ProgramResult result = runProgram("brevock", {"--log", log}, world.engineDirectory);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("Vex?]0;owned? (record 2)"), std::string::npos) << result.err;
    std::string logged = readFileBytes(log);
    EXPECT_NE(logged.find("Vex?]0;owned? (record 2)"), std::string::npos) << logged;
    for (const std::string& stream : {result.err, result.out, logged})
        EXPECT_EQ(stream.find_first_of("\x1b\x07"), std::string::npos) << stream;
}

TEST_F(EngineNight, WrongArgumentsExitWithTheirOwnCode) {
    // In turn: an option lacking its value, one given twice, two that are refused together, and an
    // unknown one.
    const std::vector<std::string> cases[] = {
        {"--log"}, {"--quiet", "--quiet"}, {"--rollback", "--keep", "k"}, {"--tonight"}};
    for (const std::vector<std::string>& arguments : cases) {
        ProgramResult result = runProgram("brevock", arguments, world.engineDirectory);
        EXPECT_EQ(result.exitCode, exitUsage) << arguments.front();
        EXPECT_FALSE(pathExists(guardFile()));
    }
}

// The three fixed stops exit 0 as they always did; with --strict each has its own code, for
// a scheduler that alerts on failure, and the fixed message is the same.
TEST_F(EngineNight, StrictGivesEachFixedStopItsOwnCode) {
    struct Case {
        const char* what;
        // The actions capture this and look up world when called, so they act on the world
        // assigned just before c.stop().
        std::function<void()> stop;
        const char* message;
        int strictCode;
    };
    const Case cases[] = {
        {"a player on-line",
         [this] {
             std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
             records[0].onlineNow = 1;
             writePlayerFile(testDisk(), world.hostDirectory, records);
         },
         "A player's on-line!!!", exitStrictOnline},
        {"no player file", [this] { std::remove(playerFile().c_str()); },
         "PLAYER.DAT does not exist where you said it did!", exitStrictNoPlayerFile},
        {"already run today", [this] { ASSERT_EQ(night().exitCode, 0); },
         "You've already run Maintenance today!", exitStrictAlreadyRun},
    };
    for (const Case& c : cases) {
        for (bool strict : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (strict ? ", --strict" : ", plain"));
            // A new world for each of the six runs, since a stop leaves its traces: a deleted
            // player file or a stamped guard would decide the next run as well.
            ScratchFolder own;
            world = makeSampleWorld(own.path());
            c.stop();
            std::vector<std::string> arguments = {"--log", own / "night.log"};
            if (strict) arguments.push_back("--strict");
            ProgramResult result = runProgram("brevock", arguments, world.engineDirectory, "",
                                              {{"BREVOCK_SEED", "7"}});
            // Only the code depends on --strict; the message on the screen is the same either way,
            // and the log must quote the code the program really returned.
            EXPECT_EQ(result.exitCode, strict ? c.strictCode : 0) << result.err;
            EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
            EXPECT_NE(readFileBytes(own / "night.log")
                          .find("night stopped (exit " + std::to_string(strict ? c.strictCode : 0) +
                                "): "),
                      std::string::npos);
        }
    }
}

// Without brevock.cfg the night says what writes it; the exit code stays that of a missing
// file.
TEST_F(EngineNight, NoSettingsFileNamesTheCommandThatWritesIt) {
    std::remove((world.engineDirectory + "brevock.cfg").c_str());
    ProgramResult result = night();
    EXPECT_EQ(result.exitCode, exitFileMissing);
    EXPECT_EQ(result.err, "brevock: open brevock.cfg: No such file or directory; \"brevock --init "
                          "DIR\" writes it, DIR the Wyrmhold directory\n");
    // The settings are read before the stamp, so the night can run the same day once the file
    // exists.
    EXPECT_FALSE(pathExists(guardFile()));
}

} // namespace
