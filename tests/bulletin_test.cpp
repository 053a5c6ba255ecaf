// brevbull run as the sysop runs it: whole bulletin files compared byte for byte.

#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

namespace {

// Every line gets CR LF, the last one too, so {"a", ""} becomes "a\r\n\r\n". The expected
// bulletins and the npcbull.cfg the tests write are both built with it.
std::string dosLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

const std::string title18 = std::string(18, ' ');
const std::string columnHeader =
    "    Name                  Experience    Level    Mastered    Status";
const std::string separator =
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

// These five lines put the first ranked row of a plain bulletin at index 5. The tests that pick
// rows by index count on that.
std::vector<std::string> plainHead(const std::string& ranking) {
    return {"", title18 + "Wyrmhold - " + ranking, "", columnHeader, separator};
}

// One line longer than the plain head: the extra first line moves the cursor up to 255 columns
// left and sets a black background. The separator's sequence begins with 0, which clears earlier
// attributes before bright green is set.
std::vector<std::string> ansiHead(const std::string& ranking) {
    return {"\x1b[255D\x1b[40m",
            "",
            "\x1b[1;37m" + title18 + "Wyrmhold - " + ranking,
            "",
            "\x1b[0;32m" + columnHeader,
            "\x1b[0;1;32m" + separator};
}

// The bulletin: head, rows, one closing empty line.
std::string bulletin(std::vector<std::string> head, const std::vector<std::string>& rows) {
    // head is passed by value, so appending to it leaves the caller's list alone. With no rows the
    // result is the head and the closing empty line, the form expected for a ranking nobody is in.
    head.insert(head.end(), rows.begin(), rows.end());
    head.push_back("");
    return dosLines(head);
}

// Starts from a sample record and overrides the fields a test wants to control. The numbers come
// in as plain int so that calls need no casts, and they must fit the narrower fields, such as 16
// bits for level. The record holds dead as a number, so true becomes 5 and false 0.
PlayerRecord person(const std::string& name, bool npc, int sex, int charClass, int experience,
                    int level, std::array<std::int8_t, 3> skills, bool dead) {
    PlayerRecord record = npc ? sampleNpc(name, 3, false) : sampleHuman(name, 3);
    record.sex = static_cast<std::uint8_t>(sex);
    record.charClass = static_cast<std::uint8_t>(charClass);
    record.experience = experience;
    record.level = static_cast<std::int16_t>(level);
    record.classSkill = skills;
    record.dead = dead ? 5 : 0;
    return record;
}

// Humans and NPCs mixed, in this file order. Two NPCs share 5000 experience (file order
// decides), and the deleted mark carries the highest experience of all.
std::vector<PlayerRecord> mixedPlayers() {
    // Ranked, the NPCs come out as 12000, 5000, 5000, -250 and the humans as 5000, -7. Hesperine
    // stays ahead of Rowan although Rowan has the higher level, 12 against 9, so level does not
    // break a tie. Skills of 39 and 40 stand on either side of the mastered limit.
    return {
        person("Tobin Ashgrove", false, 0, 1, 5000, 4, {40, 0, 0}, false),
        person("Brisa Vale", true, 5, 2, 12000, 6, {0, 39, 0}, true),
        person("X", true, 0, 1, 99999, 12, {40, 40, 40}, false),
        person("Hesperine Quillfeath", true, 0, 3, 5000, 9, {40, 40, 40}, false),
        person("", true, 0, 0, -250, 1, {0, 0, 0}, false),
        // Only a sex byte of 5 is female.
        person("Rowan Pike", true, 1, 1, 5000, 12, {0, 0, 40}, false),
        // A skill byte of 200 is -56 to the host game: not mastered.
        person("Mira Kestrel", false, 5, 3, -7, 100, {-56, 0, 0}, true),
    };
}

// Rows of mixedPlayers(), column pieces apart: sex, class, name, experience, gap, level,
// gap, mastered D M T, gap, status.
// clang-format off
const std::vector<std::string> npcPlainRows = {
    "F " "M " "Brisa Vale           " "      12000" "      " " 6" "       " "  " "  " "  " "    " "Dead",
    "  " "T " "Hesperine Quillfeath " "       5000" "      " " 9" "       " "D " "M " "T " "    " "Alive",
    "  " "D " "Rowan Pike           " "       5000" "      " "12" "       " "  " "  " "T " "    " "Alive",
    "  " "T " "                     " "       -250" "      " " 1" "       " "  " "  " "  " "    " "Alive",
};
// The same four rows as npcPlainRows, in the same order, with the colour sequences added. An empty
// sex or skill column is two spaces without a sequence, and the level's sequence comes after the
// gap, not before it. Class 0, on the record with the empty name, shows the same T as class 3.
const std::vector<std::string> npcAnsiRows = {
    "\x1b[1;35mF " "\x1b[0;35mM " "\x1b[0;32mBrisa Vale           " "      12000"
        "      \x1b[1;37m" " 6" "       " "  " "  " "  " "    " "\x1b[0;31mDead",
    "  " "\x1b[1;34mT " "\x1b[0;32mHesperine Quillfeath " "       5000"
        "      \x1b[1;37m" " 9" "       " "\x1b[1;32mD " "\x1b[0;35mM " "\x1b[1;37mT " "    "
        "\x1b[1;37mAlive",
    "  " "\x1b[1;32mD " "\x1b[0;32mRowan Pike           " "       5000"
        "      \x1b[1;37m" "12" "       " "  " "  " "\x1b[1;37mT " "    " "\x1b[1;37mAlive",
    "  " "\x1b[1;34mT " "\x1b[0;32m                     " "       -250"
        "      \x1b[1;37m" " 1" "       " "  " "  " "  " "    " "\x1b[1;37mAlive",
};
// The level takes at least two columns. Mira's 100 takes three, and as the gap after it keeps its
// seven spaces, the rest of her row moves right by one.
const std::vector<std::string> playerPlainRows = {
    "  " "D " "Tobin Ashgrove       " "       5000" "      " " 4" "       " "D " "  " "  " "    " "Alive",
    "F " "T " "Mira Kestrel         " "         -7" "      " "100" "       " "  " "  " "  " "    " "Dead",
};
// Colours follow the same scheme as in the NPC rows: the class letter has a colour of its own, and
// the status is 0;31 for the dead and 1;37 for the living.
const std::vector<std::string> playerAnsiRows = {
    "  " "\x1b[1;32mD " "\x1b[0;32mTobin Ashgrove       " "       5000"
        "      \x1b[1;37m" " 4" "       " "\x1b[1;32mD " "  " "  " "    " "\x1b[1;37mAlive",
    "\x1b[1;35mF " "\x1b[1;34mT " "\x1b[0;32mMira Kestrel         " "         -7"
        "      \x1b[1;37m" "100" "       " "  " "  " "  " "    " "\x1b[0;31mDead",
};
// clang-format on

// What the terminal showed: one entry per line, "colour text" (the PC colour the line
// was written in), plus the last colour the program set.
struct Shown {
    // An empty line is stored as "" without a colour number.
    std::vector<std::string> lines;
    // Stays -1 if the output holds no colour sequence.
    int lastColour = -1;
};

// Walks the output once, tracking the current colour, leaving out escape sequences and carriage
// returns, and closing an entry at each line feed. Text after the last line feed is not returned.
Shown shownOnTerminal(const std::string& out) {
    // Indexed by the ANSI colour digit, giving the PC number. The two orders swap red with blue
    // and yellow with cyan, so ANSI 34 is PC 1. Codes from 90 up are the bright colours: 93 gives
    // 8 + 6 = 14.
    static const int pcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    Shown shown;
    std::string line;
    int colour = 7, lineColour = 7;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b') {
            // A sequence runs up to its closing letter. The parameters start two characters in,
            // after the escape and the bracket.
            std::size_t end = out.find_first_of("ABCDHJKm", i);
            std::string parameters = out.substr(i + 2, end - i - 2);
            // The console sets a colour as "0;foreground;background".
            if (out[end] == 'm' && parameters.size() > 2) {
                // Skips the leading "0;", and stoi stops at the next semicolon, so "0;93;40" gives
                // 93.
                int foreground = std::stoi(parameters.substr(2));
                colour =
                    foreground >= 90 ? 8 + pcOfAnsi[foreground - 90] : pcOfAnsi[foreground - 30];
                shown.lastColour = colour;
            }
            // Leaves i on the closing letter, and the loop's own step then moves past it.
            i = end;
        } else if (out[i] == '\n') {
            shown.lines.push_back(line.empty() ? "" : std::to_string(lineColour) + " " + line);
            line.clear();
        } else if (out[i] != '\r') {
            // The line keeps the colour its first character was written in; a change later in the
            // line does not alter it.
            if (line.empty()) lineColour = colour;
            line += out[i];
        }
    }
    return shown;
}

// An installation: the game's directory beside the one brevbull runs in.
class Bulletins : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so folder is not shared between tests.
    // Both directories must exist before a test body writes the player file or the configuration
    // into them.
    void SetUp() override {
        std::filesystem::create_directories(game());
        std::filesystem::create_directories(work());
    }
    // The closing slash matters: "player.dat" is appended to this string directly.
    std::string game() const { return folder / "wyrmhold/"; }
    std::string work() const { return folder / "bulletins"; }
    std::string inWork(const std::string& name) const { return work() + "/" + name; }
    void configure(const std::vector<std::string>& lines) {
        writeFileBytes(inWork("npcbull.cfg"), dosLines(lines));
    }
    // The order is fixed: game directory, NPC ranking in ANSI and plain form, then player ranking
    // in ANSI and plain form.
    void configureNamed() {
        configure({game(), "npcrank.ans", "npcrank.txt", "plrank.ans", "plrank.txt"});
    }
    ProgramResult run() { return runProgram("brevbull", {}, work()); }

    ScratchFolder folder;
};

TEST_F(Bulletins, MixedTableRankedInBothFormsByteForByte) {
    writePlayerFile(testDisk(), game(), mixedPlayers());
    configureNamed();

    ProgramResult result = run();

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFileBytes(inWork("npcrank.ans")),
              bulletin(ansiHead("NPC Rankings"), npcAnsiRows));
    EXPECT_EQ(readFileBytes(inWork("npcrank.txt")),
              bulletin(plainHead("NPC Rankings"), npcPlainRows));
    EXPECT_EQ(readFileBytes(inWork("plrank.ans")),
              bulletin(ansiHead("Player Rankings"), playerAnsiRows));
    EXPECT_EQ(readFileBytes(inWork("plrank.txt")),
              bulletin(plainHead("Player Rankings"), playerPlainRows));

    // The NPC ranking is announced before the player ranking, and the tests on shared names and on
    // a failing player bulletin rest on that order. No line is shown in colour 11, so only
    // lastColour can reveal that the program sets it.
    Shown shown = shownOnTerminal(result.out);
    EXPECT_EQ(shown.lines, (std::vector<std::string>{"", "14 Reading in Config File...",
                                                     "15 Reading in Player Data...",
                                                     "13 Creating NPC Rankings Bulletin...",
                                                     "12 Creating Normal Rankings Bulletin..."}));
    EXPECT_EQ(shown.lastColour, 11);
}

TEST_F(Bulletins, MissingFilesAreReportedAndNothingIsWritten) {
    struct Case {
        const char* what;
        bool config;
        std::vector<std::string> shown;
    };
    // Both cases end with exit code 0 and a message on the terminal, unlike the failures further
    // down, which end with an error number.
    const std::vector<Case> cases = {
        {"no npcbull.cfg",
         false,
         {"", "14 Reading in Config File...", "14 You're missing the NPCBULL.CFG file!", ""}},
        {"no player.dat",
         true,
         {"", "14 Reading in Config File...", "15 Reading in Player Data...",
          "15 Player.dat does not exist where you said it did."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind. The game directory gets no player.dat in this
        // test, so the second case passes the configuration and stops at the player data.
        std::filesystem::remove_all(work());
        std::filesystem::create_directories(work());
        if (c.config) configureNamed();

        ProgramResult result = run();

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(shownOnTerminal(result.out).lines, c.shown);
        // Counts the directory's entries: npcbull.cfg alone when the case wrote one, otherwise
        // nothing.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work()),
                                std::filesystem::directory_iterator()),
                  c.config ? 1 : 0)
            << "a bulletin was written";
    }
}

TEST_F(Bulletins, EmptyNamesShareTheDefaultsSoThePlayerRankingRemains) {
    writePlayerFile(testDisk(), game(), mixedPlayers());
    // With empty names both rankings go to temp.fil for the ANSI form and temp2.fil for the plain
    // one. The player ranking is written second and replaces the NPC ranking, so only its rows are
    // expected.
    configure({game(), "", "", "", ""});

    ProgramResult result = run();

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFileBytes(inWork("temp.fil")),
              bulletin(ansiHead("Player Rankings"), playerAnsiRows));
    EXPECT_EQ(readFileBytes(inWork("temp2.fil")),
              bulletin(plainHead("Player Rankings"), playerPlainRows));
}

TEST_F(Bulletins, NpcRankingWithoutNpcsKeepsItsHeadAndClosingLine) {
    writePlayerFile(testDisk(), game(),
                    {person("Tobin Ashgrove", false, 0, 1, 5000, 4, {40, 0, 0}, false)});
    configureNamed();

    ASSERT_EQ(run().exitCode, 0);
    // The one record is a human, so the NPC bulletins are still created but hold no rows.
    EXPECT_EQ(readFileBytes(inWork("npcrank.ans")), bulletin(ansiHead("NPC Rankings"), {}));
    EXPECT_EQ(readFileBytes(inWork("npcrank.txt")), bulletin(plainHead("NPC Rankings"), {}));
    EXPECT_EQ(readFileBytes(inWork("plrank.txt")),
              bulletin(plainHead("Player Rankings"), {playerPlainRows[0]}));
}

// More records than the old table of 150, and more than an 8-bit count can hold.
TEST_F(Bulletins, LargePlayerFileIsRankedWhole) {
    std::vector<PlayerRecord> records;
    for (int i = 1; i <= 300; ++i) {
        std::string name = "P" + std::to_string(1000 + i);
        // Experience grows with i, so the file is in exactly the reverse of the ranked order and a
        // program that did not sort would fail at the first place.
        records.push_back(person(name, false, 0, 1, i * 10, 1, {0, 0, 0}, false));
        // Adds a deleted mark after every 50th player, six in all. The file then holds 306
        // records, of which 300 may appear.
        if (i % 50 == 0) records.push_back(person("X", false, 0, 1, 0, 1, {0, 0, 0}, false));
    }
    writePlayerFile(testDisk(), game(), records);
    configureNamed();

    ASSERT_EQ(run().exitCode, 0);
    std::vector<std::string> lines = readTextLines(testDisk(), inWork("plrank.txt"));
    ASSERT_EQ(lines.size(), 5u + 300u + 1u);
    // Place 1 is at index 5 and holds P1300; place 300 is at index 304 and holds P1001. substr(4,
    // 5) skips the two columns each of sex and class and takes the name.
    for (int place = 1; place <= 300; ++place)
        ASSERT_EQ(lines[4 + place].substr(4, 5), "P" + std::to_string(1301 - place))
            << "place " << place;
    EXPECT_EQ(lines.back(), "");
}

TEST_F(Bulletins, PathsAreTakenAsGivenAbsoluteOrRelative) {
    writePlayerFile(testDisk(), game(), mixedPlayers());
    // The target folders are made first, because a bulletin in a missing folder ends the program
    // with ENOENT, as the next test shows. The relative paths start from the directory brevbull
    // runs in.
    std::filesystem::create_directories(folder / "board/bulls");
    std::filesystem::create_directories(inWork("out"));
    configure({"../wyrmhold/", folder / "board/bulls/npc.ans", "out/npc.txt",
               folder / "board/bulls/player.ans", "out/player.txt"});

    ProgramResult result = run();

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFileBytes(folder / "board/bulls/npc.ans"),
              bulletin(ansiHead("NPC Rankings"), npcAnsiRows));
    EXPECT_EQ(readFileBytes(inWork("out/npc.txt")),
              bulletin(plainHead("NPC Rankings"), npcPlainRows));
    EXPECT_EQ(readFileBytes(folder / "board/bulls/player.ans"),
              bulletin(ansiHead("Player Rankings"), playerAnsiRows));
    EXPECT_EQ(readFileBytes(inWork("out/player.txt")),
              bulletin(plainHead("Player Rankings"), playerPlainRows));
}

TEST_F(Bulletins, FailuresEndWithTheErrorNumberAndKeepFinishedBulletins) {
    struct Case {
        const char* what;
        std::vector<std::string> config; // "GAME" stands for the game directory
        std::string playerFile;          // bytes of player.dat
        int exitCode;
        std::vector<std::string> written; // bulletins that must exist afterwards
    };
    std::string onePlayer;
    {
        // Lets the usual writer produce a valid file once and keeps its bytes, so that each case
        // can put back either this content or its own.
        writePlayerFile(testDisk(), game(),
                        {person("Tobin Ashgrove", true, 0, 1, 5, 1, {0, 0, 0}, false)});
        onePlayer = readFileBytes(game() + "player.dat");
    }
    const std::vector<Case> cases = {
        {"npcbull.cfg of four lines", {"GAME", "a.ans", "a.txt", "b.ans"}, onePlayer, EINVAL, {}},
        {"empty player.dat", {"GAME", "a.ans", "a.txt", "b.ans", "b.txt"}, "", EIO, {}},
        {"player bulletin in a missing folder",
         {"GAME", "a.ans", "a.txt", "missing/b.ans", "b.txt"},
         onePlayer,
         ENOENT,
         {"a.ans", "a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(work());
        std::filesystem::create_directories(work());
        // The game directory outlives the cases, so player.dat is written again each time; the
        // case before may have left it empty.
        writeFileBytes(game() + "player.dat", c.playerFile);
        std::vector<std::string> config = c.config;
        config[0] = game();
        configure(config);

        ProgramResult result = run();

        EXPECT_EQ(result.exitCode, c.exitCode);
        // rfind with position 0 looks only at the start, so this asks for the program's name as a
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(result.err.rfind("brevbull: ", 0), 0u) << result.err;
        // Checks all four names, the unwanted ones too. In the last case b.txt has a usable path
        // but must be absent, since the failure on b.ans comes before it.
        for (const char* name : {"a.ans", "a.txt", "b.ans", "b.txt"}) {
            bool wanted = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            EXPECT_EQ(pathExists(inWork(name)), wanted) << name;
        }
    }
    // Reads what the last case left in the work directory, so that case must stay last and must
    // write a.txt. Index 5 is the first row, and the name's 14 characters start at column 4.
    EXPECT_EQ(readTextLines(testDisk(), inWork("a.txt")).at(5).substr(4, 14), "Tobin Ashgrove");
}

// Control characters a caller's terminal would act on, or line ends that would add a row of
// their own: a name holding them shows them as "?", and the game's colour codes pass.
TEST_F(Bulletins, HostileNamesShowControlCharactersAsQuestionMarks) {
    struct Case {
        std::string name, shown;
    };
    // Each control character becomes one "?", so the shown name is as long as the stored one. The
    // name with a NUL is given its length of 9, because a string built from the bare literal would
    // end at "Nul".
    const std::vector<Case> cases = {
        {"Fake\r\nFAKE LINE", "Fake??FAKE LINE"}, {"\x1b]0;owned\x07Title", "?]0;owned?Title"},
        {"\x1b[2J\x1b[31mRed", "?[2J?[31mRed"},   {std::string("Nul\0Byte\x7f", 9), "Nul?Byte?"},
        {"Bell\x07\x07\tTab", "Bell???Tab"},      {"`4Coloured `%Name", "`4Coloured `%Name"},
    };
    // What a file holds besides its text: escapes (the ANSI form's own) and line ends.
    struct Controls {
        std::size_t escapes = 0, lineEnds = 0, others = 0;
    };
    // A CR LF pair counts as one line end and both bytes are skipped. A CR or LF on its own falls
    // under others, where a stray half of a pair shows up.
    auto controlsIn = [](const std::string& bytes) {
        Controls controls;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            unsigned char byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b)
                ++controls.escapes;
            else if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++controls.lineEnds, ++i;
            else if (byte < 0x20 || byte == 0x7f)
                ++controls.others;
        }
        return controls;
    };
    // Writes one NPC and one human with the same name, so each of the four bulletins has exactly
    // one row. The other fields never change, so any difference in control bytes between two runs
    // comes from the name.
    auto rankBoth = [&](const std::string& name) {
        writePlayerFile(testDisk(), game(),
                        {person(name, true, 5, 2, 900, 3, {40, 0, 0}, true),
                         person(name, false, 0, 1, 800, 2, {0, 0, 40}, false)});
        EXPECT_EQ(run().exitCode, 0);
    };
    // The run with a harmless name gives the counts to compare with: the escapes and line ends the
    // bulletins have by themselves.
    configureNamed();
    rankBoth("Plain Name");
    std::map<std::string, Controls> plain;
    for (const char* file : {"npcrank.ans", "npcrank.txt", "plrank.ans", "plrank.txt"})
        plain[file] = controlsIn(readFileBytes(inWork(file)));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        rankBoth(c.name);
        for (const char* file : {"npcrank.ans", "npcrank.txt", "plrank.ans", "plrank.txt"}) {
            std::string bytes = readFileBytes(inWork(file));
            Controls controls = controlsIn(bytes);
            EXPECT_EQ(controls.escapes, plain[file].escapes) << file;
            EXPECT_EQ(controls.lineEnds, plain[file].lineEnds) << file << ": rows added";
            EXPECT_EQ(controls.others, 0u) << file;
            std::vector<std::string> lines = readTextLines(testDisk(), inWork(file));
            ASSERT_GE(lines.size(), 2u) << file;
            // The last line is the closing empty one, so the row is the one before it. The name is
            // looked for with its padding to 21 columns, which shows that replacing characters did
            // not shift the columns after it.
            EXPECT_NE(lines[lines.size() - 2].find(c.shown + std::string(21 - c.shown.size(), ' ')),
                      std::string::npos)
                << file << ": " << lines[lines.size() - 2];
        }
    }
}

} // namespace
