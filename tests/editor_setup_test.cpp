// brevedit's start-up: the first-run questions, the main menu and the configuration screen.

#include "editor_fixture.h"
#include "system.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
// What a typed path that ends in neither "/" nor "\\" gets: the system's own separator.
const std::string closing(1, folderSeparator);

TEST(EditorSetUp, FirstRunAsksTheQuestionsAndWritesElevenLines) {
    EditorFixture f;
    // A refused answer is asked again; 300 keeps its low 8 bits.
    f.console.type("/bbs/wyrm\n"
                   "abc\n300\n"
                   "2\n"
                   "3\n"
                   "4\n"
                   "x\n\n5\n"
                   "yN"
                   "Q"); // the menu takes the first key after the questions
    runEditor(f.run);
    EXPECT_EQ(f.lines("brevock.cfg"), (Lines{"44", "2", "3", "/bbs/wyrm" + closing, "", "", "", "4",
                                             "5", "TRUE", "FALSE"}));
    EXPECT_EQ(f.run.config.wyrmholdPath, "/bbs/wyrm" + closing);
    EXPECT_EQ(f.run.config.forestFightsPerDay, 44);
    EXPECT_FALSE(f.console.inputLeft());
    const std::string& seen = f.console.transcript();
    std::size_t questions = seen.find("What is the path to your Wyrmhold Directory?");
    std::size_t writing = seen.find(
        "Would you like female NPCs to hand kids over to human males? [Y/N]Writing to File...");
    std::size_t menu = seen.find("Main Menu");
    EXPECT_LT(questions, writing);
    EXPECT_NE(writing, std::string::npos);
    EXPECT_LT(writing, menu) << "the questions come before the menu";
    // The fixture holds the two item lists; the others are named under the menu, which
    // waits for its key as always.
    EXPECT_EQ(f.console.row(17).substr(0, 7), " <Q>uit");
    const Lines notice = {"Still missing in this directory:",
                          "  names.txt  phrases.txt  aireply.cfg  aimail.cfg  attached.cfg  "
                          "popup.cfg",
                          "  logwrite.cfg",
                          "\"brevock --init WYRMHOLD_DIR\" writes them (it never writes over a "
                          "file)."};
    for (std::size_t i = 0; i < notice.size(); ++i) {
        std::string row = f.console.row(19 + static_cast<int>(i));
        EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), notice[i]) << 19 + i;
    }
    EXPECT_EQ(f.console.cell(1, 19).colour, 14);
    EXPECT_EQ(seen.find("Press Enter"), std::string::npos);
}

// Only the files still missing are named; with none, nothing.
TEST(EditorSetUp, NamesOnlyTheFilesStillMissing) {
    EditorFixture f;
    for (const char* name : {"weapons.txt", "armor.txt", "names.txt", "phrases.txt", "aireply.cfg",
                             "aimail.cfg", "attached.cfg", "logwrite.cfg"})
        writeTextLines(f.disk, f.file(name), {"1"});
    EXPECT_EQ(
        missingFilesNotice(f.run),
        (Lines{"Still missing in this directory:", "  popup.cfg",
               "\"brevock --init WYRMHOLD_DIR\" writes them (it never writes over a file)."}));
    writeTextLines(f.disk, f.file("popup.cfg"), {"1"});
    EXPECT_EQ(missingFilesNotice(f.run), Lines{});
}

// The path is written as typed either way; a directory without player.dat is said on the
// free row under the entry bar, while the questions go on.
TEST(EditorSetUp, APathWithoutAPlayerFileIsWarnedOfAndKept) {
    const std::string warning =
        "There is no player.dat in that directory yet; it is written as typed.";
    for (bool playerFile : {false, true}) {
        SCOPED_TRACE(playerFile ? "player.dat there" : "no player.dat");
        EditorFixture f;
        if (playerFile) f.writePlayers({editorHuman("Hal")});
        f.console.type(f.host + "\n1\n2\n3\n4\n");
        EXPECT_THROW(askSetUpQuestions(f.run), EndOfInput); // at the bar question
        EXPECT_EQ(f.console.text(1, 3, static_cast<int>(warning.size())),
                  playerFile ? std::string(warning.size(), ' ') : warning);
        if (!playerFile) {
            EXPECT_EQ(f.console.cell(1, 3).colour, 14);
        }
        EXPECT_EQ(f.console.text(1, 10, 10), "How many l") << "the questions went on";
    }
    EditorFixture typo;
    typo.console.type(typo.host + "nope\n1\n2\n3\n4\n5\nyy");
    askSetUpQuestions(typo.run);
    EXPECT_EQ(typo.lines("brevock.cfg")[3], typo.host + "nope" + closing);
    EXPECT_NE(typo.console.transcript().find(warning), std::string::npos);
}

TEST(EditorSetUp, QuestionScreenLayout) {
    EditorFixture f;
    // Four numbers are accepted and abc is refused, so the keys run out at the fifth number and
    // the screen stays as it was for the checks below.
    f.console.type("/w/\n1\n2\n3\n4\nabc\n");
    EXPECT_THROW(askSetUpQuestions(f.run), EndOfInput); // stopped at the re-asked bar question
    const ScreenConsole& s = f.console;
    EXPECT_EQ(s.cell(1, 1).colour, 10);
    const std::string pathQuestion =
        "What is the path to your Wyrmhold Directory? (i.e. C:\\WYRMHOLD\\)? ";
    EXPECT_EQ(s.text(1, 1, static_cast<int>(pathQuestion.size())), pathQuestion);
    EXPECT_EQ(s.text(5, 2, 50), std::string(50, '\xB0')) << "the rest of the light-shade bar";
    EXPECT_EQ(s.cell(54, 2).colour, 7);
    EXPECT_EQ(s.text(55, 2, 1), " ") << "54 characters long";
    struct Row {
        int row;
        std::string question;
        // Column of the first character of the answer: question length, plus the space and
        // bracket, plus one. The first question has 55 characters, so the bracket is at 57 and the
        // answer starts at 58.
        int cursorColumn;
    };
    const Row rows[] = {
        {4, "How many forest fights/events should NPCs have per day?", 58},
        {6, "How many player fights should NPCs have per day?", 51},
        {8, "How many levels NPCs fight up or down in player fights?", 58},
        {10, "How many levels should NPCs be allowed to advance per day?", 61},
        {11, "Random Number chance that NPCs will talk in the bar (Lower = More)", 69},
    };
    for (const Row& r : rows) {
        int length = static_cast<int>(r.question.size());
        EXPECT_EQ(s.text(1, r.row, length), r.question);
        EXPECT_EQ(s.cell(1, r.row).colour, 11);
        EXPECT_EQ(s.text(length + 1, r.row, 2), " [") << r.row;
        EXPECT_EQ(s.cell(length + 2, r.row).colour, 7);
        // Two cells lie between the brackets, so the closing one is two columns after the cursor:
        // 58 gives 60.
        EXPECT_EQ(s.text(r.cursorColumn + 2, r.row, 1), "]") << "the answer goes inside";
    }
    // Three letters from column 69 reach column 71, where the closing bracket stands, so the check
    // takes in the bracket and the cell after it.
    EXPECT_EQ(s.text(69, 11, 4), "  ] ") << "the refused answer was wiped";
    EXPECT_FALSE(fileExists(f.disk, f.file("brevock.cfg")));
}

TEST(EditorSetUp, TypedPathsGetOneClosingSeparator) {
    const std::pair<std::string, std::string> cases[] = {{"/bbs/wyrm", "/bbs/wyrm" + closing},
                                                         {"/bbs/wyrm/", "/bbs/wyrm/"},
                                                         {"C:\\WYRM\\", "C:\\WYRM\\"},
                                                         {"C:\\WYRM", "C:\\WYRM" + closing},
                                                         {"", closing}};
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(withClosingSeparator(typed), kept) << typed;
}

TEST(EditorSetUp, MainMenuScreenAndKeys) {
    EditorFixture f;
    saveEngineConfig(f.disk, f.run.config, f.file("brevock.cfg"));
    f.console.type("z");
    EXPECT_THROW(runEditor(f.run), EndOfInput);
    const Lines expected = {"Main Menu",
                            "",
                            "",
                            " <N>PC Editor",
                            " <E>dit NPC Configuration",
                            " <B>ar Text Editor",
                            " <I>mport Bar Text File",
                            " <W>eapons Editor",
                            " <A>rmor Editor",
                            " <L>og Writing Editor",
                            " <P>op-Up Text Editor",
                            "",
                            " <1> Replisense Editor",
                            " <2> Message Sending Editor",
                            " <3> NPC/Player Attachments Editor",
                            "",
                            " <Q>uit"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::string row = f.console.row(static_cast<int>(i) + 1);
        EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), expected[i]) << i + 1;
    }
    EXPECT_EQ(f.console.cell(2, 4).colour, 10);
    const std::string& seen = f.console.transcript();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\f'), 2) << "an unlisted key redraws";
    EXPECT_EQ(seen.find("Still missing"), std::string::npos) << "only after the set-up";
}

TEST(EditorConfiguration, KeysEditTheSettingsAndAnyOtherKeySaves) {
    EditorFixture f;
    writeTextLines(f.disk, f.file("brevock.cfg"),
                   {"10", "20", "30", "/old/", "old five", "old six", "old seven", "40", "50",
                    "TRUE", "FALSE"});
    loadEditorConfig(f.run);
    f.console.type("1\r"    // Enter keeps 10
                   "2x9\n"  // a letter-led entry is ignored
                   "3300\n" // low 8 bits: 44
                   "4\b7\n" // the first key erased
                   "6/new/path\n"
                   "an"  // A: no
                   "By"  // B: yes
                   "z"); // an unlisted key saves like Q
    editConfiguration(f.run);
    EXPECT_FALSE(f.console.inputLeft());
    EXPECT_EQ(f.lines("brevock.cfg"), (Lines{"10", "20", "44", "/new/path" + closing, "", "", "",
                                             "7", "50", "FALSE", "TRUE"}));
}

TEST(EditorConfiguration, ScreenRowsAndColours) {
    EditorFixture f;
    writeTextLines(f.disk, f.file("brevock.cfg"),
                   {"1", "2", "3", "/w/", "", "", "", "4", "5", "TRUE", "FALSE"});
    loadEditorConfig(f.run);
    // A with no answer typed stops at the yes/no question, so menu and question are on the screen
    // together.
    f.console.type("A");
    EXPECT_THROW(editConfiguration(f.run), EndOfInput);
    EXPECT_EQ(f.screenText(), "Your Configuration:\n"
                              "\n"
                              "1. Fights/Day : 1\n"
                              "2. User Fights: 2\n"
                              "3. Level Range: 3\n"
                              "4. Lvl Advance: 4\n"
                              "5. Random Bar : 5\n"
                              "6. Wyrmhold Path  : /w/\n"
                              "A. Every Day? : TRUE\n"
                              "B. Have Kids? : FALSE\n"
                              "\n"
                              "Enter the number or letter of your choice, or Q to quit >\n"
                              "\n"
                              "Should _every_ NPC run _every_ night?  If not, Brevock will "
                              "choose if a NPC\n"
                              "runs based on his ROMANCE, TALKATIVE, and BLOODTHIRSTY meters!\n"
                              "[Y/N] ?\n" +
                                  std::string(9, '\n'));
    EXPECT_EQ(f.console.cell(1, 1).colour, 11);
    EXPECT_EQ(f.console.cell(1, 3).colour, 10);
    // Column 17 is the first character of the value after "1. Fights/Day : "; the label of the
    // path is four longer, hence column 21 below.
    EXPECT_EQ(f.console.cell(17, 3).colour, 14);
    EXPECT_EQ(f.console.cell(21, 8).colour, 14);
    EXPECT_EQ(f.console.cell(1, 12).colour, 3);
}

TEST(EditorConfiguration, PathEntryIsCutTo100) {
    EditorFixture f;
    saveEngineConfig(f.disk, f.run.config, f.file("brevock.cfg"));
    f.console.type("6" + std::string(120, 'p') + "\nq");
    editConfiguration(f.run);
    // 120 characters are typed and 100 kept. The limit also covers the closing separator, so none
    // follows the last p.
    EXPECT_EQ(f.run.config.wyrmholdPath, std::string(100, 'p'));
    EXPECT_EQ(f.lines("brevock.cfg")[3], std::string(100, 'p'));
}

} // namespace
