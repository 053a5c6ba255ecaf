// brevock --simulate: what a night did, read from the files, and the simulation run as the
// sysop runs it on a scratch board.

#include "exit_codes.h"
#include "game_day_files.h"
#include "journal.h"
#include "mail_files.h"
#include "memory_file_system.h"
#include "news_and_bars.h"
#include "player_record.h"
#include "recording_file_system.h"
#include "sample_world.h"
#include "simulate.h"
#include "simulation_board.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// ---- What a night did, from its events ---------------------------------------------------

PlayerRecord npcAt(const std::string& name, int level, std::int32_t bank) {
    PlayerRecord npc = sampleNpc(name, level, false);
    // Set here so that each NPC starts the night from a known sum, which the gold banked is
    // measured against.
    npc.bank = bank;
    return npc;
}

// A small night: a dragon slain, a death by the dragon, a forest death, a lost player fight,
// a human killed, mail written and answered, money banked and taken out.
TEST(NightCounts, FiguresAndHistoriesComeFromTheNightsEvents) {
    // Record numbers count from one in this order: Hugo is 1, Ada 2, Bram 3, Cato 4 and Dana 5.
    std::vector<PlayerRecord> before = {sampleHuman("Hugo", 5), npcAt("Ada", 12, 100),
                                        npcAt("Bram", 12, 50), npcAt("Cato", 4, 0),
                                        npcAt("Dana", 6, 0)};
    // Dana comes with two kills from earlier nights and ends with three; her history must show the
    // one between them, not the total.
    before[4].playerKills = 2;
    std::vector<PlayerRecord> after = before;
    after[4].playerKills = 3;

    NightCounts counts;
    // One NPC's turn in which it lives its day.
    auto day = [&](int record, const std::function<void(PlayerRecord&)>& whatHappens) {
        // A reference into the vector, so what happens to the NPC also stands in the records
        // compared after the night. The vector must not grow while it is in use.
        PlayerRecord& npc = after[static_cast<std::size_t>(record - 1)];
        counts.npcStarted(record, npc, record * 20);
        // This call is what makes an NPC count as taking part. Dana is started and finished
        // without it, so the figure is 3 and not 4.
        counts.dayStarted(record);
        whatHappens(npc);
        counts.npcFinished(record, npc);
    };
    day(2, [&](PlayerRecord& ada) {
        counts.mailAnswered(1); // a reply to Hugo's note
        counts.mailSent(4);     // a romantic message to Dana
        counts.dragonKill(2, ada);
        // The slain dragon sends her from level 12 back to 1, and the step to 2 is reported by
        // itself. The night's gained levels are therefore 1, not the difference of -10.
        ada.level = 1;
        counts.newsEntry();
        counts.barEntry("bar.txt"); // her announcement
        ada.level = 2;
        counts.levelUp(2, ada);
        ada.bank = 250;
    });
    day(3, [&](PlayerRecord& bram) {
        bram.dead = 5;
        counts.death(3, bram, DeathCause::dragon);
        // The bank is emptied after the death but before the turn is finished, so the loss of 50
        // still counts in the gold banked.
        bram.bank = 0; // what was in the bank bought the protection that failed him
    });
    day(4, [&](PlayerRecord& cato) {
        cato.dead = 5;
        counts.death(4, cato, DeathCause::monster);
        counts.newsEntry();
    });

    PlayerRecord& dana = after[4];
    counts.npcStarted(5, dana, 100); // she stays home, then is attacked by Hugo's side
    counts.npcFinished(5, dana);
    // The cause is the same as for Dana's death below, but record 1 is a human, so the count of
    // fight deaths must pass it over.
    counts.death(1, after[0], DeathCause::playerFight); // Hugo, killed by Dana: no NPC
    dana.dead = 5;
    // Her own turn is finished by now: a death must also count when it comes during somebody
    // else's turn.
    counts.death(5, dana, DeathCause::playerFight);
    counts.mailSent(1);
    counts.newsEntry();
    counts.barEntry("darkbar.txt");

    NightFigures night = counts.figures();
    EXPECT_EQ(night.npcsTookPart, 3);
    EXPECT_EQ(night.forestDeaths, 2) << "Cato to a monster, Bram to the dragon";
    EXPECT_EQ(night.fightDeaths, 1) << "Dana; Hugo is no NPC";
    EXPECT_EQ(night.dragonKills, 1);
    EXPECT_EQ(night.levelsGained, 1);
    EXPECT_EQ(night.newsEntries, 3);
    EXPECT_EQ(night.barEntries, 2);
    // The two messages sent and the one reply: an answer counts as mail sent too.
    EXPECT_EQ(night.mailSent, 3);
    EXPECT_EQ(night.mailAnswered, 1);
    EXPECT_EQ(night.goldBanked, 100) << "Ada +150, Bram -50";

    std::vector<NpcHistory> npcs;
    // Compares the records before and after the night, makes a history for each NPC, and fills in
    // the two level figures that the events alone do not give.
    followNpcs(npcs, before, after, counts.npcDeaths(), night);
    EXPECT_EQ(night.highestLevel, 12);
    // The dead count in the average and the human does not: 24 / 4 = 6. Hugo's level 5 would pull
    // it down to 5.8.
    EXPECT_DOUBLE_EQ(night.averageLevel, (2 + 12 + 4 + 6) / 4.0);
    struct Expected {
        const char* name;
        int startLevel, level, deaths, kills;
        bool alive;
    };
    const Expected expected[] = {{"Ada", 12, 2, 0, 0, true},
                                 {"Bram", 12, 12, 1, 0, false},
                                 {"Cato", 4, 4, 1, 0, false},
                                 {"Dana", 6, 6, 1, 1, false}};
    ASSERT_EQ(npcs.size(), 4u);
    for (std::size_t i = 0; i < npcs.size(); ++i) {
        EXPECT_EQ(npcs[i].name, expected[i].name);
        EXPECT_EQ(npcs[i].startLevel, expected[i].startLevel) << npcs[i].name;
        EXPECT_EQ(npcs[i].level, expected[i].level) << npcs[i].name;
        EXPECT_EQ(npcs[i].deaths, expected[i].deaths) << npcs[i].name;
        EXPECT_EQ(npcs[i].kills, expected[i].kills) << npcs[i].name;
        EXPECT_EQ(npcs[i].alive, expected[i].alive) << npcs[i].name;
    }

    // The next night an NPC arrives from the stagger list: it came in at level 1.
    std::vector<PlayerRecord> third = after;
    // Eira is in no earlier records and already stands at level 2 after her first night. Taking
    // that as her start would hide the level she gained.
    third.push_back(npcAt("Eira", 2, 0));
    NightFigures next;
    // The same list goes in again: the four histories are carried on and the fifth is added behind
    // them.
    followNpcs(npcs, after, third, {}, next);
    ASSERT_EQ(npcs.size(), 5u);
    EXPECT_EQ(npcs[4].startLevel, 1);
    EXPECT_EQ(npcs[4].level, 2);
}

// ---- The copy in memory -----------------------------------------------------------------

// Every change a back-end's notes hear of, as one line.
struct HeardChanges : ChangeWatch {
    std::vector<std::string> heard;
    void beforeNote(const FileChange& change) override {
        // The offset is part of the line on purpose: one counted from the piece held in memory,
        // instead of from the start of the file, makes the two lists differ.
        heard.push_back(std::to_string(static_cast<int>(change.kind)) + " " + change.path + " @" +
                        std::to_string(change.offset) + " " + std::string(change.bytes));
    }
};

// The number makes each line different, so a start that is put back short, doubled or out of order
// cannot read as the right one.
std::string numberedLines(const std::string& text, int count) {
    std::string lines;
    for (int n = 1; n <= count; ++n)
        lines += text + " " + std::to_string(n) + "\r\n";
    return lines;
}

// A long simulation keeps only the end of a long file in memory and its start on disk;
// whatever a night does to such a file reads, and is noted, as with the file held whole.
TEST(BoardInMemory, AFileWithItsStartOnDiskActsAsIfHeldWhole) {
    // Made through the journal's layer over the back-end, or on the back-end itself.
    using Change = std::function<void(RecordingFileSystem&, JournalDisk&, const std::string& news,
                                      const std::string& mail)>;
    struct Case {
        const char* what;
        // Gets both the recording layer and the back-end beneath it, and uses the one the case is
        // about.
        Change change;
    };
    const Case cases[] = {
        {"lines over the end mark",
         [](RecordingFileSystem& fs, JournalDisk&, const std::string& news, const std::string&) {
             // The news ends in the byte 0x1a, so the new line has to go over the file's last byte
             // and not behind it.
             appendTextLines(fs, news, {"  Aldric woke up."}, false);
         }},
        {"lines after an unfinished line",
         [](RecordingFileSystem& fs, JournalDisk&, const std::string&, const std::string& mail) {
             // The mailbox ends in "unfinished" without a line end, and that tail is in memory
             // while the lines before it are on disk.
             appendTextLines(fs, mail, {"a note"}, false);
         }},
        {"a whole new content",
         [](RecordingFileSystem& fs, JournalDisk&, const std::string& news, const std::string&) {
             // The start on disk belongs to the old content and must not come back in front of the
             // new.
             replaceWholeFile(fs, news, "fresh\r\n");
         }},
        {"removed", [](RecordingFileSystem& fs, JournalDisk&, const std::string&,
                       const std::string& mail) { removeFile(fs, mail); }},
        {"renamed", [](RecordingFileSystem& fs, JournalDisk&, const std::string&,
                       const std::string& mail) { fs.rename(mail, mail + ".bad"); }},
        {"appends taken back into the start",
         [](RecordingFileSystem&, JournalDisk& disk, const std::string& news, const std::string&) {
             // The news is 512 bytes long with fewer than 200 of them in memory, so offset 100
             // lies well inside the start set aside. The cut goes to the back-end directly, as the
             // journal does not record its own taking back.
             disk.cutBack(news, 100, "\x1a");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string news = folder / "lognow.txt", mail = folder / "mail3.dat";
        MemoryFileSystem whole;
        SimulatedBoard board;
        // Both boards get the same bytes straight into their file tables, before anything is
        // recorded, so that the lists of changes start out empty.
        for (std::map<std::string, std::string>* files : {&whole.files(), &board.files()}) {
            (*files)[news] = numberedLines("The news", 40) + "\x1a";
            (*files)[mail] = numberedLines("A letter", 30) + "unfinished";
            (*files)[folder / "bar.txt"] = "short\r\n";
        }
        // Leaves fewer than 200 bytes of each long file in memory. Nothing has been read whole
        // yet, so the starts go to the disk and not to the line table.
        board.setAsideStarts(testDisk(), 200, 0);
        // Nobody takes a simulated night back: no progress record is written over here.
        EXPECT_EQ(board.holdForWritingOver(news), nullptr);
        // If the files were still whole in memory, the comparisons below would hold without
        // showing anything about starts set aside.
        ASSERT_LT(board.files()[news].size(), 200u);
        ASSERT_LT(board.files()[mail].size(), 200u);
        EXPECT_EQ(board.files()[folder / "bar.txt"], "short\r\n");

        HeardChanges heardWhole, heardBoard;
        // No night record is given, only the watch, so the changes are heard without a record file
        // being written.
        RecordingFileSystem recordedWhole(whole, nullptr, &heardWhole),
            recordedBoard(board, nullptr, &heardBoard);
        // Three nights: the second appends to what the first left, its start on disk again;
        // every file was read whole by then, so the third finds their starts in the line table.
        for (int night = 1; night <= 3; ++night) {
            // The same change is made on both boards, the plain one first. What it does there is
            // the measure for the other.
            c.change(recordedWhole, whole, news, mail);
            c.change(recordedBoard, board, news, mail);
            FileSystem* both[] = {&recordedWhole, &recordedBoard};
            // After a removal or a rename this append makes the mailbox anew, and none of its old
            // start may show up before the new line. It also gives the next night something to
            // remove or rename again.
            for (FileSystem* fs : both)
                for (const std::string& path : {news, mail})
                    appendTextLines(*fs, path, {"night " + std::to_string(night)}, true);
            EXPECT_EQ(heardBoard.heard, heardWhole.heard) << "offsets count from the start";
            for (const auto& [path, bytes] : whole.files()) {
                std::uint64_t size = 0;
                EXPECT_EQ(board.status(path).size, bytes.size()) << path;
                EXPECT_EQ(board.read(path), bytes) << path;
                // Offset 10 lies in the start set aside, so the answer has to be joined from both
                // places, while size is still that of the whole file. The min is for bar.txt: its
                // 7 bytes are fewer than 10, and substr would throw past the end.
                EXPECT_EQ(board.readFrom(path, 10, size),
                          bytes.substr(std::min<std::size_t>(10, bytes.size())))
                    << path;
                EXPECT_EQ(size, bytes.size()) << path;
            }
            // A file in two pieces must be listed once, and a removed one not at all, even if its
            // start had been on disk.
            EXPECT_EQ(namesIn(board, folder.path() + "/"), namesIn(whole, folder.path() + "/"));
            // Cuts the files down again, so the next night meets starts set aside and not the
            // whole contents just read.
            board.setAsideStarts(testDisk(), 200, 0);
        }
        // Joins each file's start and end on the real disk, as is done for a board that is kept.
        board.moveAllTo(testDisk());
        std::map<std::string, std::string> expected;
        for (const auto& [path, bytes] : whole.files())
            expected[path.substr(folder.path().size())] = bytes;
        EXPECT_EQ(folderContents(folder.path()), expected);
        EXPECT_TRUE(board.files().empty());
    }
}

// What a night read whole (a mailbox) stays in memory as long as the files fit, and past
// that its start goes to the line table, never to the disk; what was only appended to goes
// to the disk.
TEST(BoardInMemory, WhatWasReadWholeStaysWhileTheFilesFit) {
    struct Case {
        bool readWhole;
        std::size_t keepAtMost;
        bool heldWhole;
    };
    // Read whole and within the limit: it stays. Read whole with a limit of 0: its start leaves
    // memory, but not for the disk. Not read at all: its start goes to the disk, although the
    // limit has room for it.
    const Case cases[] = {{true, 100000, true}, {true, 0, false}, {false, 100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.readWhole) + " " + std::to_string(c.keepAtMost));
        ScratchFolder folder;
        const std::string mail = folder / "mail30.dat";
        // 771 bytes: more than the 200 that may stay of a file set aside, and far less than the
        // limit of 100000.
        const std::string letters = numberedLines("A letter", 60);
        SimulatedBoard board;
        board.files()[mail] = letters;
        if (c.readWhole) {
            // The read is not just a check: it is what marks the file as read whole for the next
            // call.
            EXPECT_EQ(board.read(mail), letters);
        }
        board.setAsideStarts(testDisk(), 200, c.keepAtMost);
        EXPECT_EQ(board.files()[mail] == letters, c.heldWhole);
        // Just the last case may leave a file on the disk.
        EXPECT_EQ(pathExists(mail), !c.heldWhole && !c.readWhole);
        // Wherever the start went, the file must read back whole.
        EXPECT_EQ(board.read(mail), letters);
    }
}

// The line table drops the lines of mail read since once it has grown; the starts it keeps
// read back as they were, whatever numbers their lines have now.
TEST(BoardInMemory, StartsInTheLineTableOutliveTheLinesDroppedBeside) {
    ScratchFolder folder;
    const std::string first = folder / "mail30.dat", second = folder / "mail31.dat";
    // Distinct lines enough to fill half the table, so the next call drops the unused; the
    // longer mailbox goes first and takes the first numbers.
    auto letters = [](const std::string& who) {
        return numberedLines(who + " writes a long letter full of words nobody repeats",
                             who == "Aldric" ? 9100 : 9000);
    };
    SimulatedBoard board;
    board.files()[first] = letters("Aldric");
    // The last piece has no line end, so it is no full line and must come back behind those the
    // table gives.
    board.files()[second] = letters("Brenna") + "end";
    // Both must be read before the call below; otherwise their starts would go to the disk and the
    // line table would stay empty.
    board.read(first);
    board.read(second);
    board.setAsideStarts(testDisk(), 200, 0);
    // The first mailbox is read and emptied: its lines are used no more.
    EXPECT_EQ(board.read(first), letters("Aldric"));
    // Nothing refers to the first mailbox's lines after this, and they hold the lowest numbers in
    // the table. Dropping them can shift the numbers of the second one's lines.
    board.replace(first, "");
    // 50 lines are 441 bytes, over the 200 that may stay, so this mailbox adds new lines to the
    // table in the same call that drops the old ones.
    board.files()[folder / "mail32.dat"] = numberedLines("Cara", 50);
    board.read(folder / "mail32.dat");
    board.setAsideStarts(testDisk(), 200, 0);
    // A start still using its old numbers after the drop would give other lines here, or none.
    EXPECT_EQ(board.read(second), letters("Brenna") + "end");
    EXPECT_EQ(board.read(folder / "mail32.dat"), numberedLines("Cara", 50));
    EXPECT_FALSE(pathExists(second)) << "never on the disk";
}

// ---- The simulation as the sysop runs it ------------------------------------------------

std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits at runs of blanks, so column widths do not matter. A name with a blank in it would make
// two words, which is why the NPC rows have their first 20 characters taken off before they are
// split.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

// The lines of the report's table that starts with the heading.
std::vector<std::string> tableRows(const std::vector<std::string>& lines,
                                   const std::string& heading) {
    std::vector<std::string> rows;
    auto at = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(heading, 0) == 0; });
    // A missing heading gives no rows, which the callers' checks of the row count then report.
    if (at == lines.end()) return rows;
    // Steps over the heading itself, then takes lines up to an empty one, a note in brackets or
    // the end of the report.
    for (++at; at != lines.end() && !at->empty() && at->front() != '('; ++at)
        rows.push_back(*at);
    return rows;
}

// The report goes to the sysop's terminal or cron's mail: a name's control characters and
// line ends show as "?", and add no line.
TEST(SimulationReportText, NamesShowControlCharactersAsQuestionMarks) {
    SimulationReport report;
    report.nightsAsked = 1;
    report.nights.push_back(NightFigures{});
    // The name with the zero byte is given its length of 5, as the literal would otherwise end
    // after "Nul". The last name holds only a colour code, which is no control character and must
    // stay as it is.
    const std::vector<std::string> hostile = {"Fake\r\nFAKE LINE", "\x1b]0;owned\x07", "\x1b[2J",
                                              std::string("Nul\0B", 5), "`4Ada"};
    for (const std::string& name : hostile) {
        NpcHistory npc;
        npc.name = name;
        report.npcs.push_back(npc);
    }
    std::vector<std::string> lines = reportLines(report);
    // The same report without NPCs gives the number of lines to compare with: each of the five
    // names may add exactly one row, the one with a line end in it too.
    report.npcs.clear();
    EXPECT_EQ(lines.size(), reportLines(report).size() + hostile.size());
    for (const std::string& line : lines)
        for (char c : line)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
    // Each control character becomes a mark of its own, so "\r\n" shows as two.
    std::vector<std::string> shown = {"Fake??FAKE LINE", "?]0;owned?", "?[2J", "Nul?B", "`4Ada"};
    for (const std::string& name : shown)
        EXPECT_NE(
            std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(name + " ", 0) == 0; }),
            lines.end())
            << name;
}

class Simulation : public ::testing::Test {
  protected:
    // The members are made in this order, and world and tmp are both placed inside the folder, so
    // it has to come first.
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder / "board", [] {
        SampleWorldOptions options;
        options.npcs = 6;       // levels 1 to 6: five nights keep them from the dragon
        options.mailPerNpc = 2; // the nights read and answer mail on the copy too
        return options;
    }());
    std::string tmp = [this] {
        // The program is pointed here for its temporary files, so the folder must exist before the
        // first run.
        fs::create_directories(folder / "tmp");
        return folder / "tmp";
    }();

    // Runs with a fixed seed unless a test gives another, and with TMPDIR set to a folder of the
    // test's own, so that whatever a simulation leaves behind can be seen.
    ProgramResult brevock(const std::vector<std::string>& arguments,
                          const std::string& seed = "11") {
        return runProgram("brevock", arguments, world.engineDirectory, "",
                          {{"BREVOCK_SEED", seed}, {"TMPDIR", tmp}});
    }
    bool copyRemoved() { return fs::is_empty(tmp); }
};

TEST_F(Simulation, FiveNightsReportWhatTheCopiedFilesShow) {
    // The host game keeps more than the day in time.dat: only the day moves on.
    writeFileBytes(world.hostDirectory + "time.dat", "  42 days\r\n7\r\n");
    // Tonight's real night has run: the guard does not stop a simulation.
    ASSERT_EQ(brevock({}).exitCode, 0);
    // Taken after the real night, whose changes are meant to be there. From here on nothing in the
    // world may differ.
    std::map<std::string, std::string> real = folderContents(world.root);
    std::vector<PlayerRecord> startRecords = readPlayerFile(testDisk(), world.hostDirectory);
    // The simulation's copy starts with the real night's news in it, so the number of lines
    // already there is kept to leave them out of the counts below.
    std::size_t startNews = readTextLines(testDisk(), world.hostDirectory + "lognow.txt").size();
    // Both lie beside the world and not in it, so writing them does not disturb the comparison of
    // the real files.
    std::string kept = folder / "kept", csv = folder / "nights.csv";

    ProgramResult result = brevock({"--simulate", "5", "--keep", kept, "--csv", csv});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(folderContents(world.root), real) << "the real files are only read";
    EXPECT_EQ(result.err, "") << "no progress line when standard error is no terminal";
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "no status screen";
    std::vector<std::string> lines = outputLines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Simulated 5 nights on a copy: human players do not play in a simulation.");

    std::string keptHost = kept + "/wyrmhold/";
    std::vector<PlayerRecord> endRecords = readPlayerFile(testDisk(), keptHost);
    // Five nights move the day four times: the first runs on day 42 itself and the last on day 46.
    // The blanks before the number and the second line stay.
    EXPECT_EQ(readFileBytes(keptHost + "time.dat"), "  46 days\r\n7\r\n");
    std::vector<std::string> news = readTextLines(testDisk(), keptHost + "lognow.txt");
    news.erase(news.begin(), news.begin() + static_cast<long>(startNews));

    // Night lines: night, day, NPCs, forest, fights, levels, dragon, news, bar, mail, ...
    std::vector<std::string> nights = tableRows(lines, "night   day");
    ASSERT_EQ(nights.size(), 5u) << result.out;
    std::vector<std::string> csvRows = readTextLines(testDisk(), csv);
    // One heading and five nights.
    ASSERT_EQ(csvRows.size(), 6u);
    int forest = 0, fights = 0, levels = 0, newsEntries = 0;
    for (std::size_t n = 0; n < nights.size(); ++n) {
        std::vector<std::string> cells = words(nights[n]);
        ASSERT_EQ(cells.size(), 12u) << nights[n];
        EXPECT_EQ(cells[0], std::to_string(n + 1));
        // The first simulated night has the real board's present day, and each one after it the
        // next.
        EXPECT_EQ(std::stoi(cells[1]),
                  readDayNumber(testDisk(), world.hostDirectory) + static_cast<int>(n));
        EXPECT_EQ(cells[2], "6") << "the sample NPCs all take part";
        forest += std::stoi(cells[3]);
        fights += std::stoi(cells[4]);
        levels += std::stoi(cells[5]);
        newsEntries += std::stoi(cells[7]);
        // The spreadsheet's row holds the same figures.
        std::vector<std::string> fields;
        std::istringstream row(csvRows[n + 1]);
        for (std::string field; std::getline(row, field, ',');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 15u) << csvRows[n + 1];
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(fields[i], cells[i]) << csvRows[n + 1];
        // The report puts a "+" behind the eighth figure where the spreadsheet has a column of its
        // own holding 1. From here on a field's index is one higher than its cell's.
        EXPECT_EQ(fields[8] + (fields[9] == "1" ? "+" : ""), cells[8]);
        EXPECT_EQ(fields[10], cells[9]);
        EXPECT_EQ(fields[11], cells[10]);
        // Compared as numbers, so a difference in how they are written does not count.
        EXPECT_EQ(std::stol(fields[12]), std::stol(cells[11]));
    }
    // Each entry is followed by one divider line, so counting dividers counts entries, however
    // many lines an entry has.
    EXPECT_EQ(newsEntries, std::count(news.begin(), news.end(), newsDivider));

    // Deaths as the news tells them, levels and money as player.dat holds them.
    std::vector<std::string> npcRows = tableRows(lines, "NPC ");
    ASSERT_EQ(npcRows.size(), 6u);
    int newsForest = 0, newsFights = 0, gained = 0, deaths = 0;
    for (const std::string& row : npcRows) {
        // The name column is 20 wide and filled up with blanks, which are cut off to get the name
        // as player.dat holds it.
        std::string name = row.substr(0, 20);
        name.erase(name.find_last_not_of(' ') + 1);
        auto record = std::find_if(endRecords.begin(), endRecords.end(),
                                   [&](const PlayerRecord& r) { return r.name == name; });
        auto start = std::find_if(startRecords.begin(), startRecords.end(),
                                  [&](const PlayerRecord& r) { return r.name == name; });
        ASSERT_NE(record, endRecords.end()) << row;
        ASSERT_NE(start, startRecords.end()) << row;
        std::vector<std::string> cells = words(row.substr(20));
        ASSERT_EQ(cells.size(), 7u) << row;
        std::size_t arrow = cells[0].find("->");
        ASSERT_NE(arrow, std::string::npos) << row;
        EXPECT_EQ(std::stoi(cells[0].substr(0, arrow)), start->level) << row;
        EXPECT_EQ(std::stoi(cells[0].substr(arrow + 2)), record->level) << row;
        EXPECT_EQ(std::stol(cells[1]), record->experience) << row;
        EXPECT_EQ(cells[2], record->dead ? "no" : "yes") << row;
        // The record's kills include those from before the simulation; the report shows those of
        // the five nights.
        EXPECT_EQ(std::stoi(cells[3]), record->playerKills - start->playerKills) << row;
        EXPECT_EQ(std::stol(cells[5]), record->gold) << row;
        EXPECT_EQ(std::stol(cells[6]), record->bank) << row;
        int npcForest = 0, npcFights = 0;
        for (const std::string& line : news) {
            // The colour codes on both sides are part of the search, so a name that is the
            // beginning or end of another's does not match it. The words behind the name tell a
            // forest death from a lost fight.
            npcForest += line.find("`5" + name + " `2in the Forest!") != std::string::npos;
            npcFights += line.find("`5" + name + " `2in self defense!") != std::string::npos ||
                         line.find("`5" + name + " `2in a vicious battle!") != std::string::npos;
        }
        EXPECT_EQ(std::stoi(cells[4]), npcForest + npcFights) << row;
        newsForest += npcForest;
        newsFights += npcFights;
        gained += record->level - start->level;
        deaths += std::stoi(cells[4]);
    }
    EXPECT_EQ(forest, newsForest);
    EXPECT_EQ(fights, newsFights);
    EXPECT_GT(fights, 0) << "the fixture's nights hold fights to count";
    EXPECT_EQ(deaths, forest + fights);
    // The sum of level differences equals the levels gained only as long as nobody slays the
    // dragon, which would set a level back. The fixture's low levels see to that.
    EXPECT_EQ(levels, gained);
    EXPECT_EQ(tableRows(lines, "night   avg").size(), 5u) << "one chart line a night";
}

TEST_F(Simulation, WhatAStoppedRealNightLeftIsNeverTakenUpByTheCopy) {
    // A real night stopped while an NPC read its mail, with its record of changes left.
    int npc = 0;
    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    // Record numbers count from one. The loop ends at the first NPC that has a mailbox.
    for (int r = 1; r <= static_cast<int>(records.size()) && npc == 0; ++r)
        if (isNpc(records[static_cast<std::size_t>(r - 1)]) &&
            fileExists(testDisk(), mailPath(world.hostDirectory, r)))
            npc = r;
    ASSERT_NE(npc, 0) << "the fixture gives NPCs mail";
    NightRecord record;
    beginNightRecord(record, testDisk(), world.engineDirectory + nightRecordFile, "2026-12-14", 41,
                     world.hostDirectory);
    // Changes made through this layer are noted in the record, so the news line and the mailbox
    // below are what a real stopped night would have on its list.
    RecordingFileSystem recording(testDisk(), &record);
    appendTextLines(recording, world.hostDirectory + "lognow.txt", {"  A night that never ended."},
                    false);
    Mailbox mailbox =
        openMailbox(recording, world.engineDirectory, world.hostDirectory, npc, &recording);
    // One letter is taken and the rest are left, so the mailbox is stopped in the middle. An empty
    // one would leave nothing for the copy to take up.
    ASSERT_TRUE(takeMailMessage(mailbox).has_value());
    leaveNightRecord(record);
    // Taken with the record and the half-read mailbox in place: the simulation must leave these as
    // they are too, neither finishing them nor clearing them away.
    std::map<std::string, std::string> real = folderContents(world.root);

    ProgramResult result = brevock({"--simulate", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "") << "the stopped night is the real night's to report";
    EXPECT_EQ(folderContents(world.root), real) << "the real files are only read";
}

TEST_F(Simulation, OneSeedRepeatsTheWholeSimulation) {
    ProgramResult first = brevock({"--simulate", "3"});
    // The first run leaves the real files as they were, so the second starts from the same board
    // with the same seed, and all of its output can be compared.
    ProgramResult second = brevock({"--simulate", "3"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_TRUE(copyRemoved());
}

TEST_F(Simulation, ANightsFixedStopsApplyToTheCopyWithTheirOwnTexts) {
    struct Case {
        const char* what;
        void (*spoil)(const SampleWorld&);
        const char* message;
        const char* errorLine;
    };
    const Case cases[] = {
        {"a record on-line",
         [](const SampleWorld& w) {
             std::vector<PlayerRecord> records = readPlayerFile(testDisk(), w.hostDirectory);
             // Index 2 is record 3, the number the error line below has to name.
             records[2].onlineNow = 1;
             writePlayerFile(testDisk(), w.hostDirectory, records);
         },
         "A player's on-line!!!", "/player.dat: "},
        {"no player file", [](const SampleWorld& w) { fs::remove(w.hostDirectory + "player.dat"); },
         "PLAYER.DAT does not exist where you said it did!", nullptr},
    };
    // The cases spoil the same world one after the other, and their order matters: the first has
    // to read player.dat, which the second removes.
    for (const Case& c : cases) {
        c.spoil(world);
        std::map<std::string, std::string> real = folderContents(world.root);
        ProgramResult result = brevock({"--simulate", "3"});
        // These stops end the program with 0 even though no night was finished; the reason is told
        // in the output and on standard error.
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_EQ(result.out, std::string(c.message) + "\n") << c.what;
        EXPECT_NE(result.err.find("stopped in night 1 of 3"), std::string::npos) << result.err;
        // Without a player file there is no record to name, and reading one here would fail as
        // well.
        if (c.errorLine) {
            std::string name = readPlayerFile(testDisk(), world.hostDirectory)[2].name;
            EXPECT_NE(result.err.find(c.errorLine + name + " (record 3)"), std::string::npos)
                << result.err;
        }
        EXPECT_EQ(folderContents(world.root), real) << c.what;
        EXPECT_TRUE(copyRemoved()) << c.what;
    }
}

TEST_F(Simulation, AFailureInTheCopyNamesTheRealFile) {
    fs::remove(world.hostDirectory + "time.dat");
    std::map<std::string, std::string> real = folderContents(world.root);
    ProgramResult result = brevock({"--simulate", "2"});
    // The exit code is the system's error number, here ENOENT.
    EXPECT_EQ(result.exitCode, 2);
    // The failing open was on the copy, in the temporary folder. The message must give the path on
    // the real board, as the copy is gone by the time it is read.
    EXPECT_EQ(result.err,
              "brevock: open " + world.hostDirectory + "time.dat: No such file or directory\n");
    EXPECT_EQ(folderContents(world.root), real);
    EXPECT_TRUE(copyRemoved());
}

TEST_F(Simulation, WrongArgumentsAreRefusedBeforeAnythingIsTouched) {
    fs::create_directories(folder / "full");
    // One file is enough to make the folder unfit for --keep, and it must still be there at the
    // end.
    writeFileBytes(folder / "full/notes.txt", "mine\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const std::string once = " takes one value, once";
    // An option's value may not be another option: in "--keep --csv n.csv" it is --keep that lacks
    // one. "3x" is refused whole and not read as 3.
    const Case cases[] = {
        {{"--simulate"}, "--simulate" + once},
        {{"--simulate", "0"}, "NIGHTS is a whole number from 1 to 3650, not \"0\""},
        {{"--simulate", "five"}, "NIGHTS is a whole number from 1 to 3650, not \"five\""},
        {{"--simulate", "3x"}, "NIGHTS is a whole number from 1 to 3650, not \"3x\""},
        {{"--simulate", "3", "--simulate", "4"}, "--simulate" + once},
        {{"--simulate", "2", "--keep"}, "--keep" + once},
        {{"--simulate", "2", "--keep", "--csv", "n.csv"}, "--keep" + once},
        {{"--keep", folder / "k"}, "--keep and --csv go with --simulate"},
        {{"--csv", folder / "n.csv"}, "--keep and --csv go with --simulate"},
        {{"--rollback", "--simulate", "2"}, "--rollback goes alone"},
        {{"tonight"}, "unknown argument \"tonight\""},
    };
    // Covers everything in the test's folder, so a "k" or "n.csv" made before the refusal would
    // show in the last comparison, as would a change to the board.
    std::map<std::string, std::string> real = folderContents(folder.path());
    for (const Case& c : cases) {
        ProgramResult result = brevock(c.arguments);
        EXPECT_EQ(result.exitCode, exitUsage) << c.reason;
        EXPECT_EQ(result.out, "");
        // The line must begin with the reason, and the usage follows on the same line.
        EXPECT_EQ(result.err.rfind("brevock: " + c.reason + "; usage: brevock [", 0), 0u)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // These arguments are well formed; the refusal comes from looking at the folder, so it has a
    // text of its own and stands outside the table.
    ProgramResult full = brevock({"--simulate", "2", "--keep", folder / "full"});
    EXPECT_EQ(full.exitCode, exitUsage);
    EXPECT_NE(full.err.find("must be new or empty"), std::string::npos) << full.err;
    EXPECT_EQ(folderContents(folder.path()), real);
}

} // namespace
