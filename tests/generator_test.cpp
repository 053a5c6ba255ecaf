// orvane, run as the sysop runs it, in scratch worlds.

#include "console.h"
#include "exit_codes.h"
#include "generator.h"
#include "io_error.h"
#include "new_npc.h"
#include "new_npc_checks.h"
#include "orvane_run.h"
#include "player_record.h"
#include "program_main.h"
#include "random.h"
#include "run_lock.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>

namespace {

// Both colours begin with 0, which resets every earlier attribute, so the sequence alone settles
// the colour of the text after it. The tests can then look at the nearest sequence before a text
// and ignore anything sent earlier.
const std::string lightCyan = "\x1b[0;96;40m";
const std::string white = "\x1b[0;97;40m";

// What the terminal showed, as lines without colour codes.
std::vector<std::string> screenLines(const std::string& out) {
    // Copies every byte except complete colour and cursor sequences, then splits the rest into
    // lines. For "\x1b[0;96;40mHi" the scan starts at index 2 and stops at the m at index 9; the
    // loop's own step then goes on to H.
    std::string plain;
    for (std::size_t at = 0; at < out.size(); ++at) {
        if (out[at] != '\x1b' || at + 1 >= out.size() || out[at + 1] != '[') {
            plain += out[at];
            continue;
        }
        // An escape sequence: ESC [, digits and semicolons, one letter.
        std::size_t end = at + 2;
        // Stops at the first byte that is neither a digit nor a semicolon, or at the end of the
        // output, so a sequence cut short cannot run past the string.
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';'))
            ++end;
        // Only a letter completes the sequence. Otherwise the ESC byte alone is kept and the next
        // rounds copy the bracket and digits as text, so a broken sequence shows up in the
        // compared lines instead of vanishing.
        if (end < out.size() && std::isalpha(static_cast<unsigned char>(out[end])))
            at = end;
        else
            plain += out[at];
    }
    return splitTextLines(plain);
}

// Matches a whole line with its colour codes removed, not a part of one: "Name: Brask" is not
// found in a line that reads "Name: Brask, Correct?".
bool shows(const ProgramResult& result, const std::string& line) {
    for (const std::string& shown : screenLines(result.out))
        if (shown == line) return true;
    return false;
}

// Runs once with no arguments and once with an empty count followed by both switches. The two must
// show the same screen, so an empty first argument counts as no count at all.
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
        // A list already waits here: 2 days, 1 NPC, then a name and a sex. A run that opened
        // stagger.dat for writing would lose these four lines, and the last check of the loop
        // would show it.
        writeTextLines(testDisk(), world.engineDirectory + "stagger.dat",
                       {"2", "1", "Waiting", "F"});
        std::string players = readFileBytes(world.hostDirectory + "player.dat");
        std::string pool = readFileBytes(world.engineDirectory + "names.txt");

        // The "4" would answer the question about days. A run that wrongly went on to build a list
        // would therefore get past that question and overwrite the waiting one, rather than stop
        // for want of input.
        ProgramResult result = orvane(world, arguments, "4\n");
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(screenLines(result.out), syntax);
        std::size_t clear = result.out.find("\x1b[2J");
        std::size_t title = result.out.find("Orvane - NPC");
        ASSERT_NE(clear, std::string::npos);
        // Whatever is sent before the screen is cleared may only be codes without visible text,
        // since the clear would wipe it at once.
        EXPECT_TRUE(screenLines(result.out.substr(0, clear)).empty());
        // The start of the nearest sequence before the title must also be the start of the nearest
        // light cyan, so no other code comes between them. Both searches give npos when nothing is
        // found, which would compare equal; the next check rules that out.
        EXPECT_EQ(result.out.rfind("\x1b[", title), result.out.rfind(lightCyan, title));
        EXPECT_NE(result.out.rfind(lightCyan, title), std::string::npos);
        std::size_t heading = result.out.find("SYNTAX:");
        // The end of the nearest white code must be the very position where the heading begins,
        // with nothing between them.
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
    // The tail shared by each refusal of a first argument that is no number. The case puts the
    // program's name and the quoted argument in front of it.
    const std::string notANumber = " is not a number of NPCs; nothing was added (the count comes "
                                   "first, as in \"orvane 5 -a\")\n";
    // The first argument is read as the count whatever it looks like, so "-a" in that place is a
    // bad number and not a switch. " 00" is still zero despite the blank and the extra digit. With
    // a zero count, an unknown switch is still named after the reason.
    const Case cases[] = {
        {{"3x", "-a"}, "orvane: \"3x\"" + notANumber},
        {{"-a"}, "orvane: \"-a\"" + notANumber},
        {{"5-", "-s"}, "orvane: \"5-\"" + notANumber},
        {{"0"}, "orvane: the count of NPCs is 0; nothing was added\n"},
        {{" 00", "-s", "-a"}, "orvane: the count of NPCs is 0; nothing was added\n"},
        // Once refused as an unknown option; now it is a count that is no number.
        {{"--bogus"}, "orvane: \"--bogus\"" + notANumber},
        {{"0", "-q"},
         "orvane: the count of NPCs is 0; nothing was added; ignored \"-q\" (a switch is -a or "
         "-s)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        writeTextLines(testDisk(), world.engineDirectory + "stagger.dat",
                       {"2", "1", "Waiting", "F"});
        std::string players = readFileBytes(world.hostDirectory + "player.dat");
        std::string pool = readFileBytes(world.engineDirectory + "names.txt");

        // As in the syntax test, the "4" lets a run that wrongly starts a staggered list get past
        // its first question, so that the damage would be seen.
        ProgramResult result = orvane(world, c.arguments, "4\n");
        // Having nothing to add is not a failure: the exit code stays 0 and only standard error
        // tells the sysop why.
        EXPECT_EQ(result.exitCode, 0);
        // Compares the whole of standard error, so a second message or a missing line end fails as
        // well.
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
        std::string room; // what standard error says of the room left, after "has room for "
    };
    // The limit counts the records after adding: 147 + 1 = 148 goes through, 147 + 2 = 149 does
    // not. The room reported is 148 less the records present, so 10 records leave 138. A file of
    // 149 is refused even with no count or a count of 0, and a negative count is turned down with
    // the same message as one too large.
    const Case cases[] = {
        {148, {"0"}, "", 148, ""},
        {148,
         {"1", "-a"},
         "Too Many NPCs!",
         148,
         "no more NPCs (148 of at most 148 records), not 1"},
        {147, {"1", "-a"}, "", 148, ""},
        {147,
         {"2", "-s", "-a"},
         "Too Many NPCs!",
         147,
         "1 more NPC (147 of at most 148 records), not 2"},
        {149, {}, "Too Many Players Already!", 149, ""},
        {149, {"0"}, "Too Many Players Already!", 149, ""},
        // 300 held in 8 bits would be 44 and pass.
        {10,
         {"300", "-a"},
         "Too Many NPCs!",
         10,
         "138 more NPCs (10 of at most 148 records), not 300"},
        {10,
         {"-5", "-a"},
         "Too Many NPCs!",
         10,
         "138 more NPCs (10 of at most 148 records), not -5"},
        {0, {"1", "-a"}, "PLAYER.DAT does not exist!", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records, count " +
                     (c.arguments.empty() ? "none" : c.arguments[0]));
        ScratchFolder folder;
        SampleWorldOptions options;
        // The world is always made with at least one human. For the case of 0 records the player
        // file is removed afterwards, so that case tests a missing file and not an empty one.
        options.humans = std::max(c.records, 1);
        SampleWorld world = makeSampleWorld(folder.path(), options);
        if (c.records == 0) removeFile(testDisk(), world.hostDirectory + "player.dat");

        ProgramResult result = orvane(world, c.arguments);
        // Refusals exit with 0 too, so a caller can tell them from success only by the output.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> lines = screenLines(result.out);
        // Runs that go through may print other things, so only the absence of the three refusals
        // is checked. A refused run must show its message and nothing else: no syntax screen, no
        // question.
        if (c.message.empty()) {
            for (const char* refusal :
                 {"Too Many NPCs!", "Too Many Players Already!", "PLAYER.DAT does not exist!"})
                EXPECT_FALSE(shows(result, refusal));
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{c.message});
        }
        if (!c.room.empty()) {
            EXPECT_EQ(result.err, "orvane: " + world.hostDirectory + "player.dat has room for " +
                                      c.room + "\n");
        }
        // A refusal must leave the number of records as it was, with no partial adding up to the
        // limit. The case without a file has nothing to read back.
        if (c.records > 0) {
            EXPECT_EQ(static_cast<int>(readPlayerFile(testDisk(), world.hostDirectory).size()),
                      c.recordsAfter);
        }
    }
}

// The answer to "Correct?" is a single key without Enter, which is why the typed input runs it
// straight into what follows: "n" is followed at once by the next name, "y" by the sex line.
TEST(OrvaneTyped, AsksNameUntilConfirmedThenSexAndAppendsTheNpc) {
    ScratchFolder folder;
    SampleWorld world = worldEndingInLeftovers(testDisk(), folder.path());
    // "n" rejects the first name; any key but N accepts; the sex line starts with "f".
    ProgramResult result =
        orvane(world, {"2"}, "Wrong Name\nnGrimwald the Bold and Long\nyfemale\nBrask\nxM\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    // Five records were there before, so the two new ones land at indexes 5 and 6. The rejected
    // name uses up none of the count of 2.
    ASSERT_EQ(records.size(), 7u);
    // The stored name holds 20 characters, so "Grimwald the Bold and Long" ends after "an". The
    // sex comes from the line "female", in lower case and longer than one letter.
    expectNewNpc(records[5], "Grimwald the Bold an", femaleSex, 42);
    expectNewNpc(records[6], "Brask", maleSex, 42);
    EXPECT_EQ(result.err, "orvane: added 2 NPCs to " + world.hostDirectory +
                              "player.dat: Grimwald the Bold an, Brask\n");

    std::string screen = result.out;
    // Standard output holds the typed name too, directly after the question, so question, name and
    // confirmation can be sought as one string.
    EXPECT_NE(screen.find(lightCyan + "What will his/her name be? > Wrong Name, Correct? (Y/N)"),
              std::string::npos);
    // The name is already cut when the confirmation is asked, so the sysop agrees to the name that
    // will be stored.
    EXPECT_NE(screen.find("What will his/her name be? > Grimwald the Bold an, Correct? (Y/N)"),
              std::string::npos);
    EXPECT_NE(screen.find("Male or Female? > "), std::string::npos);
}

// An empty name still uses up one of the NPCs asked for. In the first run it is the first of
// three, Corvin is the second, and the third question meets the end of the input, which gives exit
// code 3.
TEST(OrvaneTyped, AnEmptyNameAddsNobodyAndEndOfInputKeepsWhatWasAdded) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    ProgramResult result = orvane(world, {"3"}, "\nyM\nCorvin\nyM\n");
    EXPECT_EQ(result.exitCode, 3);
    // Corvin is in the file although the run broke off later, so an NPC has to be written before
    // the next one is asked for and not at the end of the run.
    EXPECT_EQ(names(readPlayerFile(testDisk(), world.hostDirectory), 5),
              std::vector<std::string>{"Corvin"});

    // The summary counts only the NPCs that were added.
    result = orvane(world, {"2"}, "\nyM\nBrask\nyM\n");
    EXPECT_EQ(result.exitCode, 0);
    // The file now also holds Corvin from the run before, yet the summary names only Brask: it
    // tells of this run, not of what the file contains.
    EXPECT_EQ(result.err, "orvane: added 1 NPC to " + world.hostDirectory +
                              "player.dat: Brask; an empty name added nobody\n");
}

// A name taken from the pool moves from the front of names.txt to the end of names.old. The test
// follows three names through both files, the player file, the screen and the summary.
TEST(OrvaneAutoAdd, TakesNamesFromThePoolInOrderAndKeepsEveryOtherLine) {
    ScratchFolder folder;
    SampleWorld world = worldEndingInLeftovers(testDisk(), folder.path());
    std::vector<std::string> pool = {"Aurelian of the Long Marches"};
    for (int i = 2; i <= 120; ++i)
        pool.push_back("Pool Name " + std::to_string(i));
    writeTextLines(testDisk(), world.engineDirectory + "names.txt", pool);
    // names.old already has a line, so the check below can tell adding to the file from replacing
    // it.
    writeTextLines(testDisk(), world.engineDirectory + "names.old", {"Used Long Ago"});

    ProgramResult result = orvane(world, {"3", "-a"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    ASSERT_EQ(records.size(), 8u);
    // The first pool line is longer than a record's 20 characters and is stored cut to "Aurelian
    // of the Long". The two others fit whole.
    EXPECT_EQ(names(records, 5),
              (std::vector<std::string>{"Aurelian of the Long", "Pool Name 2", "Pool Name 3"}));
    for (std::size_t i = 5; i < 8; ++i)
        expectNewNpc(records[i], records[i].name, records[i].sex, 42);
    // The screen shows the pool line in full, and names.old keeps it in full as well. The summary
    // on standard error gives the name as it was stored.
    EXPECT_TRUE(shows(result, "Name: Aurelian of the Long Marches"));
    EXPECT_EQ(result.err, "orvane: added 3 NPCs to " + world.hostDirectory +
                              "player.dat: Aurelian of the Long, Pool Name 2, Pool Name 3\n");
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.old"),
              (std::vector<std::string>{"Used Long Ago", "Aurelian of the Long Marches",
                                        "Pool Name 2", "Pool Name 3"}));
    // Past the hundredth line nothing is lost.
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.txt"),
              std::vector<std::string>(pool.begin() + 3, pool.end()));
}

// The shipped names.txt fills a player file with NPCs whose names are whole and distinct,
// and some are left for the NPCs that come after.
TEST(OrvaneAutoAdd, TheShippedPoolNamesAFullPlayerFile) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    const std::vector<std::string> pool =
        readTextLines(testDisk(), world.engineDirectory + "names.txt");
    // The sample world has 5 players, so 143 more fill the file to 148. At least 150 names leave 7
    // or more for later.
    ASSERT_GE(pool.size(), 150u);

    ProgramResult result = orvane(world, {"143", "-a"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> added = names(readPlayerFile(testDisk(), world.hostDirectory), 5);
    // The names read back from the records must equal the pool lines exactly, which fails if any
    // of the 143 was cut to fit its record.
    EXPECT_EQ(added, std::vector<std::string>(pool.begin(), pool.begin() + 143));
    // A set drops duplicates, so equal sizes prove that no name occurs twice in the whole pool,
    // including the names not taken here.
    EXPECT_EQ(std::set<std::string>(pool.begin(), pool.end()).size(), pool.size());
}

// The pool ends at its first blank line, even when names follow. What was added or listed before
// that point stays, and the message gives the number reached out of the 3 asked for.
TEST(OrvaneAutoAdd, StopsWhenThePoolHasNoNameLeftAndSaysHowFarItGot) {
    struct Case {
        std::vector<std::string> pool;
        bool staggered;
        std::vector<std::string> added;
        std::vector<std::string> poolAfter;
        std::string err; // HOST stands for the game's directory
    };
    const std::string noNames = "orvane: no names left in names.txt";
    // An empty line and one of spaces alone both end the pool, and both stay in it together with
    // the name after them. When nothing was taken the message stops at "names.txt"; otherwise it
    // goes on with the count reached and the usual summary.
    const Case cases[] = {
        {{"", "Later Name"}, false, {}, {"", "Later Name"}, noNames + "\n"},
        {{"   ", "Later Name"}, false, {}, {"   ", "Later Name"}, noNames + "\n"},
        {{}, false, {}, {}, noNames + "\n"},
        {{"Only One", ""},
         false,
         {"Only One"},
         {""},
         noNames + " after 1 of 3 NPCs; added 1 NPC to HOSTplayer.dat: Only One\n"},
        {{"Only One", "Two", ""},
         true,
         {"Only One", "Two"},
         {""},
         noNames + " after 2 of 3 NPCs; listed 2 NPCs in stagger.dat: Only One, Two\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool.empty() ? "empty pool" : "first line '" + c.pool[0] + "'");
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        writeTextLines(testDisk(), world.engineDirectory + "names.txt", c.pool);

        ProgramResult result = orvane(world,
                                      c.staggered ? std::vector<std::string>{"3", "-s", "-a"}
                                                  : std::vector<std::string>{"3", "-a"},
                                      "4\n");
        // Running out of names ends the run early but still with exit code 0.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(screenLines(result.out).back(),
                  "NAMES.TXT out of names.  Please put new ones in!");
        std::string err = c.err;
        // The scratch directory is known only once the world is made, so the mark is replaced
        // here. Messages without it are compared as they stand.
        if (std::size_t host = err.find("HOST"); host != std::string::npos)
            err.replace(host, 4, world.hostDirectory);
        EXPECT_EQ(result.err, err);
        // A staggered run must leave the player file alone; its names are looked for in the list
        // instead.
        EXPECT_EQ(names(readPlayerFile(testDisk(), world.hostDirectory), 5),
                  c.staggered ? std::vector<std::string>{} : c.added);
        if (c.staggered) {
            std::vector<std::string> list =
                readTextLines(testDisk(), world.engineDirectory + "stagger.dat");
            // Two lines come first, the days and the count, then a name and a sex for each NPC: 2
            // + 2 * 2 = 6 lines for two NPCs, with the names at indexes 2 and 4.
            ASSERT_EQ(list.size(), 2 + 2 * c.added.size());
            for (std::size_t i = 0; i < c.added.size(); ++i)
                EXPECT_EQ(list[2 + 2 * i], c.added[i]);
        }
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.txt"), c.poolAfter);
        // names.old may come into being only when a name was really taken.
        EXPECT_EQ(pathExists(world.engineDirectory + "names.old"), !c.added.empty());
    }
}

// The armour list has to be read before the first name leaves the pool. In the other order a
// failed run would use up names without adding an NPC.
TEST(OrvaneAutoAdd, AMissingArmourListStopsBeforeANameIsTaken) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    removeFile(testDisk(), world.engineDirectory + "armor.txt");
    std::string pool = readFileBytes(world.engineDirectory + "names.txt");

    ProgramResult result = orvane(world, {"2", "-a"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("armor.txt"), std::string::npos);
    EXPECT_EQ(readFileBytes(world.engineDirectory + "names.txt"), pool);
    EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(), 5u);
}

// Class, sex and meters per new NPC, for comparing runs.
std::vector<std::string> drawnTraits(const std::string& seed) {
    // Each call makes its own world, so two calls differ only in the seed and their results can be
    // compared directly.
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    // EXPECT is used because ASSERT returns without a value, which a function that returns a
    // vector does not allow.
    EXPECT_EQ(orvane(world, {"20", "-a"}, "", seed).exitCode, 0);
    std::vector<std::string> traits;
    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    for (std::size_t i = 5; i < records.size(); ++i) {
        const PlayerRecord& r = records[i];
        // One string per NPC, class/sex/meters, with the three meters written one after another:
        // class 2, sex 1 and meters 3, 4, 5 give "2/1/345".
        traits.push_back(std::to_string(r.charClass) + "/" + std::to_string(r.sex) + "/" +
                         std::to_string(r.bloodLevel) + std::to_string(r.talkativeLevel) +
                         std::to_string(r.romanceLevel));
    }
    return traits;
}

TEST(OrvaneAutoAdd, DrawsFollowTheSeedSoRunsDiffer) {
    std::vector<std::string> first = drawnTraits("1");
    // Without this check two runs that added nobody would give equal empty lists and pass the next
    // comparison.
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(drawnTraits("1"), first);
    EXPECT_NE(drawnTraits("2"), first);
    // New NPCs differ in temperament instead of all copying one record.
    EXPECT_GT(std::set<std::string>(first.begin(), first.end()).size(), 5u);
}

TEST(OrvaneSwitches, OnlyWholeSwitchesSecondOrThirdCountAndTheRestIsNamedAndPassedOver) {
    const std::string notASwitch = " (a switch is -a or -s)";
    const std::string pastThird = " (orvane reads no more than three arguments)";
    struct Case {
        std::vector<std::string> arguments;
        bool staggered;
        int added;
        std::string passedOver; // what standard error adds after the summary
    };
    // A switch counts by its place: second or third, in either order and either case. In "2 -a x
    // -s" the "-s" comes fourth, so the NPCs go straight into the player file. "-as" is not split
    // into two switches. A fourth argument is passed over for its place even when it is a valid
    // switch, so its message differs.
    const Case cases[] = {
        {{"2", "-s", "-a"}, true, 2, ""},
        {{"2", "-A", "-S"}, true, 2, ""},
        {{"2", "-a"}, false, 2, ""},
        {{"2", "x", "-a"}, false, 2, "; ignored \"x\"" + notASwitch},
        {{"2", "-a", "x", "-s"},
         false,
         2,
         "; ignored \"x\"" + notASwitch + "; ignored \"-s\"" + pastThird},
        {{"2", "-as", "-a"}, false, 2, "; ignored \"-as\"" + notASwitch},
        {{"2", "-a", "-z"}, false, 2, "; ignored \"-z\"" + notASwitch},
        {{"2", "-s", "-a", "-a", "more"},
         true,
         2,
         "; ignored \"-a\"" + pastThird + "; ignored \"more\"" + pastThird},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        const std::vector<std::string> pool =
            readTextLines(testDisk(), world.engineDirectory + "names.txt");

        // The "3" answers the question about days in the staggered cases. The others take
        // everything from the pool and need no input.
        ProgramResult result = orvane(world, c.arguments, "3\n");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // This string hides the helper names() for the rest of the loop body, so the helper cannot
        // be called below it.
        std::string names = pool[0] + ", " + pool[1];
        EXPECT_EQ(result.err,
                  "orvane: " +
                      (c.staggered ? "listed 2 NPCs in stagger.dat: "
                                   : "added 2 NPCs to " + world.hostDirectory + "player.dat: ") +
                      names + c.passedOver + "\n");
        EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(),
                  5u + (c.staggered ? 0 : c.added));
        // Names are used up in both kinds of run: a listed NPC's name leaves the pool when the
        // list is written, not when the NPC arrives.
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "names.old"),
                  (std::vector<std::string>{pool[0], pool[1]}));
        ASSERT_EQ(pathExists(world.engineDirectory + "stagger.dat"), c.staggered);
        if (!c.staggered) continue;
        std::vector<std::string> list =
            readTextLines(testDisk(), world.engineDirectory + "stagger.dat");
        // This has to stop the test on failure, since the lines below index the list up to 5.
        ASSERT_EQ(list.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 3),
                  (std::vector<std::string>{"3", "2", pool[0]}));
        EXPECT_EQ(list[4], pool[1]);
        // The sexes are drawn, so either letter is right; only their places, after each name, are
        // fixed.
        for (std::size_t sexLine : {3u, 5u})
            EXPECT_TRUE(list[sexLine] == "M" || list[sexLine] == "F");
    }
}

// Nothing is tidied on the way into the list: "4 days" and "02" stay as entered, the long name is
// not cut to 20 characters, and "Female" keeps its whole word. Only the rejected answer "x" leaves
// no trace.
TEST(OrvaneStaggered, TypedListIsWrittenAsTyped) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    std::string players = readFileBytes(world.hostDirectory + "player.dat");

    ProgramResult result =
        orvane(world, {"02", "-S"}, "4 days\nAlaric\nx\nm\nBeatrix Longname of the Vale\nFemale\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "stagger.dat"),
              (std::vector<std::string>{"4 days", "02", "Alaric", "m",
                                        "Beatrix Longname of the Vale", "Female"}));
    // Listing NPCs must not touch the player file.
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

    // With no input the run ends at the question about days, before stagger.dat is opened for
    // writing, so the waiting list survives.
    EXPECT_EQ(orvane(world, {"2", "-s"}).exitCode, 3);
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "stagger.dat"),
              (std::vector<std::string>{"2", "1", "Waiting", "F"}));

    // Stopped after the first pair, the list keeps it.
    EXPECT_EQ(orvane(world, {"2", "-s"}, "5\nAlaric\nM\n").exitCode, 3);
    // The second line still gives the 2 NPCs asked for although only one pair follows, so a reader
    // of the list must be ready for fewer pairs than the count says.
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
        // While another holder has the lock the run gives up with its own exit code and does not
        // wait.
        EXPECT_EQ(result.exitCode, exitLocked);
        // The message names the holder by the name given to takeRunLock, followed by its process,
        // so the sysop can see what to wait for.
        EXPECT_NE(result.err.find("brevock.lck is held by brevock (process "), std::string::npos)
            << result.err;
        EXPECT_EQ(readFileBytes(world.hostDirectory + "player.dat"), players);
    }
    // The lock is released when its holder goes out of scope at the closing brace, so the same
    // command now succeeds.
    EXPECT_EQ(orvane(world, {"2", "-a"}).exitCode, 0) << "the lock is free again";
    // The same command does change the file once it may run, which shows that the lock was what
    // kept it unchanged before.
    EXPECT_NE(readFileBytes(world.hostDirectory + "player.dat"), players);
}

} // namespace
