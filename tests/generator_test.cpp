// orvane, run as the sysop runs it, in scratch worlds.

#include "exit_codes.h"
#include "new_npc.h"
#include "new_npc_checks.h"
#include "player_record.h"
#include "run_lock.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

namespace {

// Each resets the terminal's attributes and sets a bright foreground on black; the tests look for
// these exact bytes, so the same colour sent as another sequence would fail.
const std::string lightCyan = "\x1b[0;96;40m";
const std::string white = "\x1b[0;97;40m";

// What the terminal showed, as lines without colour codes.
std::vector<std::string> screenLines(const std::string& out) {
    std::string plain;
    // An escape sequence is dropped whole and everything else is copied. For ESC [2J the scan
    // stops at the J, at moves onto it and the loop's own step passes it. A sequence that does not
    // end in a letter keeps its ESC, so broken output shows up as a difference instead of
    // vanishing.
    for (std::size_t at = 0; at < out.size(); ++at) {
        if (out[at] != '\x1b' || at + 1 >= out.size() || out[at + 1] != '[') {
            plain += out[at];
            continue;
        }
        // An escape sequence: ESC [, digits and semicolons, one letter.
        std::size_t end = at + 2;
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';'))
            ++end;
        if (end < out.size() && std::isalpha(static_cast<unsigned char>(out[end])))
            at = end;
        else
            plain += out[at];
    }
    return splitTextLines(plain);
}

bool shows(const ProgramResult& result, const std::string& line) {
    for (const std::string& shown : screenLines(result.out))
        if (shown == line) return true;
    return false;
}

// The program runs in the engine directory and takes its seed from the environment, so with the
// default of 7 a run's draws can be repeated. With no input given, the first question meets the
// end of input.
ProgramResult orvane(const SampleWorld& world, const std::vector<std::string>& arguments,
                     const std::string& input = "", const std::string& seed = "7") {
    return runProgram("orvane", arguments, world.engineDirectory, input, {{"BREVOCK_SEED", seed}});
}

// Callers pass 5 to skip the five players a sample world starts with.
std::vector<std::string> names(const std::vector<PlayerRecord>& records, std::size_t from) {
    std::vector<std::string> result;
    for (std::size_t i = from; i < records.size(); ++i)
        result.push_back(records[i].name);
    return result;
}

TEST(OrvaneSyntax, ShownWithoutCountAndNothingChanges) {
    const std::vector<std::string> syntax = {
        "",
        "Orvane - NPC Generator for use in conjunction with Brevock",
        "",
        "",
        "SYNTAX:",
        "",
        "          Orvane # -[option]",
        "          ^^^^^^ ^ ^^",
        "            |    |  |",
        "           /     |  \\",
        "         /      /     \\",
        "   Name of     |        \\",
        "   program     |          \\",
        "   -------     |            \\",
        " Number of NPCs to generate   \\",
        " --------------------------   |",
        "                              |",
        " Optional switch - a for auto-add, s for staggered adding",
        ""};
    // With "-s" an empty count must not replace a waiting stagger list.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"", "-s", "-a"}}) {
        SCOPED_TRACE(arguments.size());
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        // A list is already waiting, so that a run which starts a new one, even an empty one, is
        // seen to damage it.
        writeTextLines(testDisk(), world.engineDirectory + "stagger.dat",
                       {"2", "1", "Waiting", "F"});
        std::string players = readFileBytes(world.hostDirectory + "player.dat");
        std::string pool = readFileBytes(world.engineDirectory + "names.txt");

        // The 4 would answer the question for days, so a run that wrongly went that far would go
        // on and change files rather than stop at the end of input.
        ProgramResult result = orvane(world, arguments, "4\n");
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(screenLines(result.out), syntax);
        std::size_t clear = result.out.find("\x1b[2J");
        std::size_t title = result.out.find("Orvane - NPC");
        ASSERT_NE(clear, std::string::npos);
        EXPECT_TRUE(screenLines(result.out.substr(0, clear)).empty());
        // The last escape sequence before the title must be the light cyan one. Both searches
        // would also agree on npos if there were none, hence the check after it.
        EXPECT_EQ(result.out.rfind("\x1b[", title), result.out.rfind(lightCyan, title));
        EXPECT_NE(result.out.rfind(lightCyan, title), std::string::npos);
        std::size_t heading = result.out.find("SYNTAX:");
        EXPECT_EQ(result.out.rfind(white, heading) + white.size(), heading);
        EXPECT_EQ(readFileBytes(world.hostDirectory + "player.dat"), players);
        EXPECT_EQ(readFileBytes(world.engineDirectory + "names.txt"), pool);
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "stagger.dat"),
                  (std::vector<std::string>{"2", "1", "Waiting", "F"}));
    }
}

TEST(OrvaneNothingToAdd, SaysWhyOnStandardErrorAndChangesNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::string notANumber = " is not a number of NPCs; nothing was added (the count comes "
                                   "first, as in \"orvane 5 -a\")\n";
    // The first argument is taken as the count even when it looks like a switch, so a lone -a is
    // reported as a bad number. A blank and leading zeros are allowed, so " 00" is zero. None of
    // these is an error to the caller: the exit code stays 0 and the reason goes to standard
    // error.
    const Case cases[] = {
        {{"3x", "-a"}, "orvane: \"3x\"" + notANumber},
        {{"-a"}, "orvane: \"-a\"" + notANumber},
        {{"5-", "-s"}, "orvane: \"5-\"" + notANumber},
        {{"0"}, "orvane: the count of NPCs is 0; nothing was added\n"},
        {{" 00", "-s", "-a"}, "orvane: the count of NPCs is 0; nothing was added\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        writeTextLines(testDisk(), world.engineDirectory + "stagger.dat",
                       {"2", "1", "Waiting", "F"});
        std::string players = readFileBytes(world.hostDirectory + "player.dat");
        std::string pool = readFileBytes(world.engineDirectory + "names.txt");

        ProgramResult result = orvane(world, c.arguments, "4\n");
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(readFileBytes(world.hostDirectory + "player.dat"), players);
        EXPECT_EQ(readFileBytes(world.engineDirectory + "names.txt"), pool);
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "stagger.dat"),
                  (std::vector<std::string>{"2", "1", "Waiting", "F"}));
    }
}

TEST(OrvaneLimits, NeverLetsThePlayerFilePass148Records) {
    struct Case {
        int records;
        std::vector<std::string> arguments;
        std::string message; // empty: the run goes through
        int recordsAfter;
    };
    // The limit is on records after adding: 147 + 1 = 148 goes through, 148 + 1 does not. A file
    // already past it is refused before the count matters, even with none given. A negative count
    // is turned down with the same words as one too large.
    const Case cases[] = {
        {148, {"0"}, "", 148},
        {148, {"1", "-a"}, "Too Many NPCs!", 148},
        {147, {"1", "-a"}, "", 148},
        {149, {}, "Too Many Players Already!", 149},
        {149, {"0"}, "Too Many Players Already!", 149},
        // 300 held in 8 bits would be 44 and pass.
        {10, {"300", "-a"}, "Too Many NPCs!", 10},
        {10, {"-5", "-a"}, "Too Many NPCs!", 10},
        {0, {"1", "-a"}, "PLAYER.DAT does not exist!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records, count " +
                     (c.arguments.empty() ? "none" : c.arguments[0]));
        ScratchFolder folder;
        SampleWorldOptions options;
        // The case of 0 records still builds a world with one player and then takes player.dat
        // away, so it tests a missing file and not an empty one.
        options.humans = std::max(c.records, 1);
        SampleWorld world = makeSampleWorld(folder.path(), options);
        if (c.records == 0) removeFile(testDisk(), world.hostDirectory + "player.dat");

        ProgramResult result = orvane(world, c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> lines = screenLines(result.out);
        if (c.message.empty()) {
            for (const char* refusal :
                 {"Too Many NPCs!", "Too Many Players Already!", "PLAYER.DAT does not exist!"})
                EXPECT_FALSE(shows(result, refusal));
        } else {
            // A refusal is the one line on the screen, without the syntax page; the exit code is 0
            // all the same.
            EXPECT_EQ(lines, std::vector<std::string>{c.message});
        }
        if (c.records > 0) {
            EXPECT_EQ(static_cast<int>(readPlayerFile(testDisk(), world.hostDirectory).size()),
                      c.recordsAfter);
        }
    }
}

TEST(OrvaneTyped, AsksNameUntilConfirmedThenSexAndAppendsTheNpc) {
    ScratchFolder folder;
    SampleWorld world = worldEndingInLeftovers(testDisk(), folder.path());
    // "n" rejects the first name; any key but N accepts; the sex line starts with "f".
    ProgramResult result =
        orvane(world, {"2"}, "Wrong Name\nnGrimwald the Bold and Long\nyfemale\nBrask\nxM\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    ASSERT_EQ(records.size(), 7u);
    // The confirmation is a single key without Enter, so in the input the n and y run straight
    // into the text after them. The name is cut to 20 characters before it is shown for
    // confirmation.
    expectNewNpc(records[5], "Grimwald the Bold an", femaleSex, 42);
    expectNewNpc(records[6], "Brask", maleSex, 42);

    std::string screen = result.out;
    EXPECT_NE(screen.find(lightCyan + "What will his/her name be? > Wrong Name, Correct? (Y/N)"),
              std::string::npos);
    EXPECT_NE(screen.find("What will his/her name be? > Grimwald the Bold an, Correct? (Y/N)"),
              std::string::npos);
    EXPECT_NE(screen.find("Male or Female? > "), std::string::npos);
}

TEST(OrvaneTyped, AnEmptyNameAddsNobodyAndEndOfInputKeepsWhatWasAdded) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    // The empty name is still confirmed and given a sex, which uses up "y" and "M", yet no record
    // follows. The input then ends before the count of three is reached; Corvin is in the file all
    // the same.
    ProgramResult result = orvane(world, {"3"}, "\nyM\nCorvin\nyM\n");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(names(readPlayerFile(testDisk(), world.hostDirectory), 5),
              std::vector<std::string>{"Corvin"});
}

TEST(OrvaneAutoAdd, TakesNamesFromThePoolInOrderAndKeepsEveryOtherLine) {
    ScratchFolder folder;
    SampleWorld world = worldEndingInLeftovers(testDisk(), folder.path());
    // The first name is longer than a record holds: player.dat gets its first 20 characters, while
    // the screen and names.old keep it whole. The 120 names take the pool past a hundred lines.
    std::vector<std::string> pool = {"Aurelian of the Long Marches"};
    for (int i = 2; i <= 120; ++i)
        pool.push_back("Pool Name " + std::to_string(i));
    writeTextLines(testDisk(), world.engineDirectory + "names.txt", pool);
    writeTextLines(testDisk(), world.engineDirectory + "names.old", {"Used Long Ago"});

    ProgramResult result = orvane(world, {"3", "-a"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(names(records, 5),
              (std::vector<std::string>{"Aurelian of the Long", "Pool Name 2", "Pool Name 3"}));
    // Name and sex are compared with themselves here: the names were checked just above and the
    // sex is drawn.
    for (std::size_t i = 5; i < 8; ++i)
        expectNewNpc(records[i], records[i].name, records[i].sex, 42);
    EXPECT_TRUE(shows(result, "Name: Aurelian of the Long Marches"));
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.old"),
              (std::vector<std::string>{"Used Long Ago", "Aurelian of the Long Marches",
                                        "Pool Name 2", "Pool Name 3"}));
    // Past the hundredth line nothing is lost.
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.txt"),
              std::vector<std::string>(pool.begin() + 3, pool.end()));
}

TEST(OrvaneAutoAdd, StopsWhenThePoolHasNoNameLeft) {
    struct Case {
        std::vector<std::string> pool;
        std::vector<std::string> added;
        std::vector<std::string> poolAfter;
    };
    // A first line that is empty or all blanks ends the pool, even with a name behind it, and
    // stays in the file. With {"Only One", ""} one NPC is added, then the blank line stops the run
    // two short of the three asked for.
    const Case cases[] = {
        {{"", "Later Name"}, {}, {"", "Later Name"}},
        {{"   ", "Later Name"}, {}, {"   ", "Later Name"}},
        {{}, {}, {}},
        {{"Only One", ""}, {"Only One"}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool.empty() ? "empty pool" : "first line '" + c.pool[0] + "'");
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        writeTextLines(testDisk(), world.engineDirectory + "names.txt", c.pool);

        ProgramResult result = orvane(world, {"3", "-a"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(screenLines(result.out).back(),
                  "NAMES.TXT out of names.  Please put new ones in!");
        EXPECT_EQ(names(readPlayerFile(testDisk(), world.hostDirectory), 5), c.added);
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.txt"), c.poolAfter);
        // names.old comes into being with the first name used, so a run that adds nobody must not
        // leave one.
        EXPECT_EQ(pathExists(world.engineDirectory + "names.old"), !c.added.empty());
    }
}

TEST(OrvaneAutoAdd, AMissingArmourListStopsBeforeANameIsTaken) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    removeFile(testDisk(), world.engineDirectory + "armor.txt");
    std::string pool = readFileBytes(world.engineDirectory + "names.txt");

    ProgramResult result = orvane(world, {"2", "-a"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("armor.txt"), std::string::npos);
    // Names leave the pool as they are used, so a run that failed after taking one would lose it;
    // the missing list has to be noticed first.
    EXPECT_EQ(readFileBytes(world.engineDirectory + "names.txt"), pool);
    EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(), 5u);
}

// Class, sex and meters per new NPC, for comparing runs.
std::vector<std::string> drawnTraits(const std::string& seed) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    EXPECT_EQ(orvane(world, {"20", "-a"}, "", seed).exitCode, 0);
    std::vector<std::string> traits;
    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    for (std::size_t i = 5; i < records.size(); ++i) {
        const PlayerRecord& r = records[i];
        traits.push_back(std::to_string(r.charClass) + "/" + std::to_string(r.sex) + "/" +
                         std::to_string(r.bloodLevel) + std::to_string(r.talkativeLevel) +
                         std::to_string(r.romanceLevel));
    }
    return traits;
}

TEST(OrvaneAutoAdd, DrawsFollowTheSeedSoRunsDiffer) {
    std::vector<std::string> first = drawnTraits("1");
    // Twenty also shows that the sample pool held enough names; a shorter list would make the
    // comparisons below weaker.
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(drawnTraits("1"), first);
    EXPECT_NE(drawnTraits("2"), first);
    // New NPCs differ in temperament instead of all copying one record.
    EXPECT_GT(std::set<std::string>(first.begin(), first.end()).size(), 5u);
}

TEST(OrvaneSwitches, OnlyWholeSwitchesAfterTheCountAnythingElseIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        bool staggered;
        int added;
        std::string refused; // the argument named in the refusal; empty: accepted
    };
    // Switches are taken in either case and either order, and -s wins over -a as the place where
    // the NPCs go. They cannot be run together: -as is refused. One wrong argument refuses the
    // whole run, even after a good switch. --bogus is refused as an unknown argument, unlike -a in
    // the count's place, which is reported as a bad number.
    const Case cases[] = {
        {{"2", "-s", "-a"}, true, 0, ""},
        {{"2", "-A", "-S"}, true, 0, ""},
        {{"2", "-a"}, false, 2, ""},
        {{"2", "x", "-a"}, false, 0, "x"},
        {{"2", "-a", "x", "-s"}, false, 0, "x"},
        {{"2", "-as", "-a"}, false, 0, "-as"},
        {{"2", "-z"}, false, 0, "-z"},
        {{"--bogus"}, false, 0, "--bogus"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        if (!c.refused.empty()) {
            ScratchFolder folder;
            SampleWorld world = makeSampleWorld(folder.path());
            // The scratch folder is held against this copy afterwards, since a refused run must
            // not write anywhere in it.
            std::map<std::string, std::string> before = folderContents(folder.path());
            ProgramResult result = orvane(world, c.arguments, "3\n");
            EXPECT_EQ(result.exitCode, exitUsage);
            // rfind from position 0 finds the text at the very start or not at all, so this is a
            // test of how the message begins.
            EXPECT_EQ(
                result.err.rfind("orvane: unknown argument \"" + c.refused + "\"; usage: ", 0), 0u)
                << result.err;
            EXPECT_EQ(folderContents(folder.path()), before);
            continue;
        }
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());

        ProgramResult result = orvane(world, c.arguments, "3\n");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(), 5u + c.added);
        // Holds for staggered runs too: the names leave the pool when the list is written, not
        // when the NPCs arrive.
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.old"),
                  (std::vector<std::string>{"Aldric Fenn", "Brisa Vale"}));
        ASSERT_EQ(pathExists(world.engineDirectory + "stagger.dat"), c.staggered);
        if (!c.staggered) continue;
        std::vector<std::string> list =
            readTextLines(testDisk(), world.engineDirectory + "stagger.dat");
        // Two lines of head, the days and the count, then a name and a sex for each NPC: 2 + 2 * 2
        // = 6. The sexes therefore stand at 3 and 5.
        ASSERT_EQ(list.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 3),
                  (std::vector<std::string>{"3", "2", "Aldric Fenn"}));
        EXPECT_EQ(list[4], "Brisa Vale");
        for (std::size_t sexLine : {3u, 5u})
            EXPECT_TRUE(list[sexLine] == "M" || list[sexLine] == "F");
    }
}

TEST(OrvaneStaggered, TypedListIsWrittenAsTyped) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    std::string players = readFileBytes(world.hostDirectory + "player.dat");

    ProgramResult result =
        orvane(world, {"02", "-S"}, "4 days\nAlaric\nx\nm\nBeatrix Longname of the Vale\nFemale\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The answers go into the list uncut and unconverted: "4 days", the count "02" from the
    // command line, a name longer than 20 characters. The refused x leaves no trace.
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "stagger.dat"),
              (std::vector<std::string>{"4 days", "02", "Alaric", "m",
                                        "Beatrix Longname of the Vale", "Female"}));
    EXPECT_EQ(readFileBytes(world.hostDirectory + "player.dat"), players);
    std::string screen = result.out;
    EXPECT_NE(screen.find("How many days should this go over? > "), std::string::npos);
    // The answer "x" is asked again.
    std::size_t first = screen.find("Sex? [M/F] > ");
    EXPECT_NE(screen.find("Sex? [M/F] > ", first + 1), std::string::npos);
}

TEST(OrvaneStaggered, AnOldListStaysUntilTheDaysAreAnswered) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    writeTextLines(testDisk(), world.engineDirectory + "stagger.dat", {"2", "1", "Waiting", "F"});

    // No input at all, so the run ends at the question for the days, before the old list is
    // replaced.
    EXPECT_EQ(orvane(world, {"2", "-s"}).exitCode, 3);
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "stagger.dat"),
              (std::vector<std::string>{"2", "1", "Waiting", "F"}));

    // Stopped after the first pair, the list keeps it.
    EXPECT_EQ(orvane(world, {"2", "-s"}, "5\nAlaric\nM\n").exitCode, 3);
    // The head still says 2 although one pair follows, so a reader of the list cannot count on the
    // number of pairs it names.
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "stagger.dat"),
              (std::vector<std::string>{"5", "2", "Alaric", "M"}));
}

TEST(Generator, RefusesWhileANightHoldsTheLock) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    std::string players = readFileBytes(world.hostDirectory + "player.dat");
    {
        // The test holds the lock as a night would.
        RunLock night = takeRunLock(world.engineDirectory, "brevock");
        ProgramResult result = orvane(world, {"2", "-a"});
        EXPECT_EQ(result.exitCode, exitLocked);
        EXPECT_NE(result.err.find("brevock.lck is held by brevock (process "), std::string::npos)
            << result.err;
        EXPECT_EQ(readFileBytes(world.hostDirectory + "player.dat"), players);
    }
    EXPECT_EQ(orvane(world, {"2", "-a"}).exitCode, 0) << "the lock is free again";
    EXPECT_NE(readFileBytes(world.hostDirectory + "player.dat"), players);
}

} // namespace
