/*
 * Checks how the engine's small text files become settings, texts and item names, and how the
 * once-a-day guard reads and rewrites its stamp. Each fixture test writes a file to an in-memory
 * disk, hands its path to a loader and compares the result; a file that cannot be used must come
 * back as an IoError. The guard's tests go through runProgram instead, because a stop ends the
 * program rather than returning a value. Within one of those tests the runs share one disk, so
 * each call finds the stamp left by the call before.
 */
#include "config_files.h"
#include "console.h"
#include "io_error.h"
#include "memory_file_system.h"
#include "program_main.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

class ConfigFiles : public ::testing::Test {
  protected:
    MemoryFolder folder;
    MemoryFileSystem disk;
    std::string path(const std::string& name) { return folder / name; }
    void write(const std::string& name, const std::vector<std::string>& lines) {
        writeTextLines(disk, path(name), lines);
    }
};

TEST_F(ConfigFiles, EngineConfigReadsElevenLines) {
    write("brevock.cfg", {"12 fights", " 3", "300", "/srv/wyrmhold/", "old text", "", "x", "2", "8",
                          "TRUE", "true"});
    EngineConfig config = loadEngineConfig(disk, path("brevock.cfg"));
    EXPECT_EQ(config.forestFightsPerDay, 12);
    EXPECT_EQ(config.playerFightsPerDay, 3);
    EXPECT_EQ(config.levelRange, 300 - 256) << "numbers are held in 8 bits";
    EXPECT_EQ(config.wyrmholdPath, "/srv/wyrmhold/");
    EXPECT_EQ(config.levelsPerDay, 2);
    EXPECT_EQ(config.barChance, 8);
    EXPECT_TRUE(config.runEveryDay);
    EXPECT_FALSE(config.handOverKids) << "only the capitals TRUE are true";
}

TEST_F(ConfigFiles, EngineConfigWithoutANumberIsAnInputError) {
    write("brevock.cfg", {"10", "3", "2", "/srv/", "", "", "", "many", "8", "TRUE", "TRUE"});
    try {
        loadEngineConfig(disk, path("brevock.cfg"));
        // Reached only if the loader returns; without it a loader that throws nothing would pass,
        // since the checks stand in the catch block.
        ADD_FAILURE() << "a line without a number was accepted";
    } catch (const IoError& error) {
        EXPECT_NE(error.detail.find("line 8"), std::string::npos) << error.detail;
    }
    try {
        loadEngineConfig(disk, path("missing.cfg"));
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code, ENOENT);
    }
}

TEST_F(ConfigFiles, EngineConfigNamesTheLineThatLacksItsNumber) {
    struct Case {
        std::vector<std::string> lines;
        const char* detail;
    };
    const Case cases[] = {
        {{}, "line 1 is missing: the file has only 0 lines"},
        {{"10", "3", "2"}, "line 8 is missing: the file has only 3 lines"},
        {{"10", "3", "2", "/srv/"}, "line 8 is missing: the file has only 4 lines"},
        {{"10", "3", "2", "/srv/", "", "", "", "1"},
         "line 9 is missing: the file has only 8 lines"},
        {{"10", "x3", "2", "/srv/", "", "", "", "1", "8"}, "line 2 is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        write("brevock.cfg", c.lines);
        try {
            loadEngineConfig(disk, path("brevock.cfg"));
            ADD_FAILURE() << "a short file was accepted";
        } catch (const IoError& error) {
            EXPECT_EQ(error.detail, c.detail);
            EXPECT_EQ(error.file, path("brevock.cfg"));
            // No system call fails for a short file, yet the error must still carry a code other
            // than zero.
            EXPECT_NE(error.code, 0);
        }
    }
}

TEST_F(ConfigFiles, LogSwitchesAreOffOnlyForN) {
    write("logwrite.cfg", {"N", "n", "y", "x"}); // line 5 missing: empty, so on
    LogSwitches switches = loadLogSwitches(disk, path("logwrite.cfg"));
    EXPECT_FALSE(switches.logMonsterKills);
    EXPECT_FALSE(switches.logLays);
    EXPECT_TRUE(switches.logPlayerFights);
    EXPECT_TRUE(switches.logGameWins);
    EXPECT_TRUE(switches.logMasterWins);
    EXPECT_TRUE(switchIsOn(""));
    EXPECT_TRUE(switchIsOn("Y"));
    // The word is not compared as a whole: a text that begins with N is off as well.
    EXPECT_FALSE(switchIsOn("No"));
}

TEST_F(ConfigFiles, PopupTextsAreCutTo80) {
    // Nine equal lines with only the third and the ninth changed show which line feeds which text.
    std::vector<std::string> lines(9, "text");
    lines[2] = std::string(100, 'L');
    lines[8] = "`#last";
    write("popup.cfg", lines);
    PopupTexts texts = loadPopupTexts(disk, path("popup.cfg"));
    EXPECT_EQ(texts.loseText, std::string(80, 'L'));
    EXPECT_EQ(texts.marryText, "text");
    EXPECT_EQ(texts.laidBarmaidText, "`#last");
}

TEST(NameCodes, ReplacedOnlyWhenTheFirstStandsAfterTheStart) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"I beat %N!", "I beat Mira!"},
        {"%N and %N", "%N and %N"},             // begins with the code: unchanged
        {"x%N, %N again", "xMira, Mira again"}, // every code replaced
        {"no code here", "no code here"},
        {"lower %n stays", "lower %n stays"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replaceNameCodes(c.text, "Mira"), c.expected) << c.text;
    // The inserted name holds the code twice, so looking again at what was just inserted would
    // find new codes without end.
    EXPECT_EQ(replaceNameCodes("a %N", "%N%N"), "a %N%N")
        << "a name holding the code is not rescanned";
}

class RunGuard : public ConfigFiles {
  protected:
    std::string guard() { return path("npctime.dat"); }
    // The guard's stop ends the program, whose screen then shows the stop's message.
    bool stops(const Date& date) {
        ScreenConsole console;
        // Stays true only when the guard leaves the lambda before the line that clears it, which
        // is how a stop is told from a run that may go on.
        bool stopped = true;
        ProgramOutcome outcome;
        runProgram(
            "brevock", console,
            [&] {
                checkAndStampRunGuard(disk, console, date, guard());
                stopped = false;
            },
            &outcome);
        if (!stopped) return false;
        EXPECT_EQ(outcome.code, 0);
        EXPECT_NE(console.transcript().find("You've already run Maintenance today!\n"
                                            "To run it again (today) delete \"NPCTIME.DAT\"\n"),
                  std::string::npos);
        return true;
    }
};

TEST_F(RunGuard, StampsSumAndDateThenStopsTheSameDay) {
    // The first stamp line is year + month + day: 2026 + 12 + 15 = 2053. The second is the date
    // itself.
    Date day{2026, 12, 15};
    EXPECT_FALSE(stops(day));
    EXPECT_EQ(readWholeFile(disk, guard()), "2053\r\n2026-12-15\r\n");
    EXPECT_TRUE(stops(day));
    EXPECT_EQ(readWholeFile(disk, guard()), "2053\r\n2026-12-15\r\n")
        << "a stopped run changes nothing";
}

TEST_F(RunGuard, AnotherDayWithTheSameSumRuns) {
    // 16 November and 15 December 2026 share the sum 2053.
    EXPECT_FALSE(stops({2026, 11, 16}));
    EXPECT_FALSE(stops({2026, 12, 15}));
    EXPECT_EQ(readWholeFile(disk, guard()), "2053\r\n2026-12-15\r\n");
    // The sum is now 2026 + 12 + 16 = 2054. Each run that goes on replaces both lines, so the file
    // holds the latest date only.
    EXPECT_FALSE(stops({2026, 12, 16}));
    EXPECT_EQ(readWholeFile(disk, guard()), "2054\r\n2026-12-16\r\n");
}

TEST_F(RunGuard, OlderOneLineFiles) {
    // 1996 + 5 + 10 = 2011. With no date line to compare, the sum alone decides; the next day's
    // 2012 differs, and that run rewrites the file in the two-line form.
    replaceWholeFile(disk, guard(), "2011\r\n");
    EXPECT_TRUE(stops({1996, 5, 10})) << "a one-line file with today's sum stops the run";
    EXPECT_FALSE(stops({1996, 5, 11}));
    EXPECT_EQ(readWholeFile(disk, guard()), "2012\r\n1996-05-11\r\n");
}

TEST_F(ConfigFiles, ItemNamesByLineNumber) {
    write("weapons.txt", {"Stick", std::string(30, 'S'), "Club"});
    ItemNames names = loadItemNames(disk, path("weapons.txt"));
    EXPECT_EQ(itemName(names, 1), "Stick");
    EXPECT_EQ(itemName(names, 2), std::string(20, 'S'));
    EXPECT_EQ(itemName(names, 4), "") << "a shorter list gives an empty name";
    EXPECT_THROW(loadItemNames(disk, path("armor.txt")), IoError);
}

} // namespace
