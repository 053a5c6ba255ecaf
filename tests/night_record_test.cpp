// The night's record: a night killed at any of its changes is taken back byte for byte.

#include "config_files.h"
#include "engine_run.h"
#include "exit_codes.h"
#include "io_error.h"
#include "journal.h"
#include "mail_files.h"
#include "news_and_bars.h"
#include "player_record.h"
#include "recording_file_system.h"
#include "rollback.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A small night made of the file layer's real operations: the guard, the compacting save,
// news, both kinds of mail file growth, a mailbox read and emptied, bar entries, the save.
struct MiniNight {
    // Host and engine folders lie side by side under this one, so a single folderContents() of it
    // compares the game's files, the record and the keep folder together. Both paths are built
    // from it and need it declared first.
    ScratchFolder folder;
    std::string host = folder.path() + "/host/";
    std::string engine = folder.path() + "/engine/";

    MiniNight() {
        std::filesystem::create_directories(host);
        std::filesystem::create_directories(engine);
        EngineConfig config;
        // rollBack() passes on only the engine directory. This setting is where that directory
        // names the game's own folder.
        config.wyrmholdPath = host;
        saveEngineConfig(testDisk(), config, engine + "brevock.cfg");
        writeFileBytes(host + "lognow.txt", "The news\r\n");
        writeFileBytes(host + "bar.txt", "  `%Tobin:\r\n  `2Cheers!\r\n");
        // A mailbox in DOS style, ending in its end mark.
        writeFileBytes(host + "mail0.dat", "`U001\r\n\x1a");
        // Three records with a nameless one in the middle: the first save drops it and moves Mira
        // up, which makes that save a compacting one.
        PlayerRecord npc;
        npc.name = "Aldric";
        npc.realName = npcMarker;
        PlayerRecord gone;
        PlayerRecord human;
        human.name = "Mira";
        writePlayerFile(testDisk(), host, {npc, gone, human});
    }

    // brevock --rollback in the night's engine directory.
    void rollBack() const {
        ScreenConsole console;
        ScriptedRandom random;
        NightEvents unheard;
        FixedClock clock(testMoment);
        EngineRun run(console, random, testDisk(), unheard, clock);
        run.engineDirectory = engine;
        rollBackNight(run);
    }

    // All writes go through the given file system, so each can be noted and counted. The steps and
    // texts are fixed, which lets a test pick a change by its number; adding or moving a step
    // shifts the numbers after it.
    void live(RecordingFileSystem& fs) {
        ScreenConsole console;
        checkAndStampRunGuard(fs, console, today(), engine + "npctime.dat");
        PlayerTable table = loadPlayerTable(fs, host);
        savePlayerTable(fs, host, table);
        writeNews(fs, host, {"  Aldric woke up."});
        appendMail(fs, host, 2, {"a note for Mira"});
        // Appended to, then read and emptied, then appended to again.
        appendMail(fs, host, 1, {"`E100"});
        Mailbox mailbox = openMailbox(fs, engine, host, 1, &fs);
        while (takeMailMessage(mailbox)) {
        }
        closeMailbox(mailbox);
        appendMail(fs, host, 1, {"`E200"});
        addBarEntry(fs, host, "bar.txt", "Aldric", "Another round!", 80);
        addBarEntry(fs, host, "bar.txt", "Aldric", "And one more.", 80);
        // The table counts from 1, so this is Aldric. The second save then has a small difference
        // to write, unlike the compacting save at the start.
        table[1].gold = 900;
        savePlayerTable(fs, host, table);
    }
};

// Runs the mini night in a child that is killed at one change: before the record hears of
// it (`beforeNote`) or after, when the change is about to be made. Returns how many changes
// the night made when it was not killed.
int liveUntilKilled(MiniNight& night, int killAt, bool beforeNote) {
    // A killAt of 0 lets the night run to its end and gives the number of changes. When the child
    // is killed the result is -SIGKILL instead. The files are on disk, so the parent can inspect
    // what the child left.
    return liveUntilKilledAt(night.engine + nightRecordFile, night.host, killAt, beforeNote,
                             [&](NightRecord& record, RecordingFileSystem& fs) {
                                 night.live(fs);
                                 // Reached only by a night that was not killed. Removing the
                                 // record here is what marks the night as whole, so a killed one
                                 // leaves it behind for the rollback.
                                 finishNightRecord(record);
                             });
}

TEST(NightRecord, ANightKilledAtAnyChangeIsTakenBackByteForByte) {
    int changes = 0;
    {
        MiniNight whole;
        // A run without a kill comes first to learn the number of changes, which then bounds the
        // loop below. The upper limit on it keeps that loop short, since each change costs two
        // fresh nights and two children.
        changes = liveUntilKilled(whole, 0, false);
        ASSERT_GT(changes, 10) << "the mini night makes each kind of change";
        ASSERT_LT(changes, 100);
        EXPECT_FALSE(pathExists(whole.engine + nightRecordFile)) << "a whole night removes it";
    }
    for (bool beforeNote : {true, false}) {
        for (int killAt = 1; killAt <= changes; ++killAt) {
            SCOPED_TRACE("killed at change " + std::to_string(killAt) +
                         (beforeNote ? " before the record heard of it" : " as it was made"));
            MiniNight night;
            // Taken before the night starts and over the whole scratch folder, so the comparison
            // after the rollback also fails if the record or the keep folder is left behind.
            std::map<std::string, std::string> found = folderContents(night.folder.path());
            ASSERT_EQ(liveUntilKilled(night, killAt, beforeNote), -SIGKILL);

            night.rollBack();
            EXPECT_EQ(folderContents(night.folder.path()), found);
        }
    }
}

TEST(NightRecord, RollbackRefusesWhenAFileChangedSinceAndNamesIt) {
    MiniNight night;
    // By the eighth change the record must already cover lognow.txt, because a file the night
    // never touched could not be reported below.
    ASSERT_EQ(liveUntilKilled(night, 8, false), -SIGKILL);
    std::string record = readFileBytes(night.engine + nightRecordFile);
    // The host game ran in between and wrote the news.
    appendTextLines(testDisk(), night.host + "lognow.txt", {"  Mira slew a dragon."}, false);
    // Taken after the host's line went in, straight through testDisk() and so unknown to the
    // record. The refusal must leave both that line and the night's own unfinished changes in
    // place.
    std::map<std::string, std::string> now = folderContents(night.folder.path());

    NightLog log = readNightLog(testDisk(), night.engine + nightRecordFile);
    // The night changed other files before the kill, but those are still as it left them, so the
    // news is the only name in the list.
    EXPECT_EQ(filesChangedSince(testDisk(), log),
              std::vector<std::string>{night.host + "lognow.txt"});
    try {
        night.rollBack();
        ADD_FAILURE() << "took back a night whose news the host game had written to since";
    } catch (const ProgramExit& stop) {
        EXPECT_EQ(stop.code, exitRollbackRefused);
    }
    EXPECT_EQ(folderContents(night.folder.path()), now) << "a refusal changes nothing";
}

TEST(NightRecord, AFileTheNightWasCreatingWhenKilledIsStillItsOwn) {
    struct Case {
        const char* left;
        // An empty string is a file that exists with no bytes, which is not the same state as a
        // missing one.
        std::optional<std::string> bytes; // none: missing
        bool changedSince;
    };
    // The record knows of an append of "hello" to a file that was not there. Missing, empty and
    // complete are all states the night can have left; "other" has the same length but different
    // bytes.
    const Case cases[] = {{"nothing yet", std::nullopt, false},
                          {"created, nothing written", std::string(), false},
                          {"the whole entry", std::string("hello\r\n"), false},
                          {"someone else's line", std::string("other\r\n"), true}};
    for (const Case& c : cases) {
        ScratchFolder folder;
        std::string mail = folder / "mail7.dat";
        NightRecord record;
        beginNightRecord(record, testDisk(), folder / nightRecordFile, "2026-12-15", 42,
                         folder.path() + "/");
        // The night stops as soon as the record has heard of the append.
        struct Stop : ChangeWatch {
            // Called once the record has the entry and before the file is touched. Throwing here
            // leaves an announced change that was never made, and the case then writes the file
            // state by hand.
            void noted(const FileChange& change) override {
                throw IoError{"write", change.path, EIO, "stopped"};
            }
        } stop;
        RecordingFileSystem stopping(testDisk(), &record, &stop);
        EXPECT_THROW(appendTextLines(stopping, mail, {"hello"}, true), IoError);
        leaveNightRecord(record);
        if (c.bytes) writeFileBytes(mail, *c.bytes);
        std::vector<std::string> expected;
        if (c.changedSince) expected.push_back(mail);
        EXPECT_EQ(filesChangedSince(testDisk(), readNightLog(testDisk(), folder / nightRecordFile)),
                  expected)
            << c.left;
    }
}

// A kill stops a long append at a page boundary: the bytes there are a part of the night's
// append, over a DOS end mark too, and the file is the night's own; at any other length it
// is not.
TEST(NightRecord, AnAppendStoppedAtAPageIsTheNightsOwn) {
    // Both cases add a short and then a long append; they differ in how the file ends before the
    // night. With the end mark the first append starts over that last byte, so taking it back must
    // also restore the mark.
    struct Case {
        const char* what;
        std::string before;
        bool endMark; // appended as DOS text, over the end mark
    };
    const Case cases[] = {{"news", "The news\r\n", false},
                          {"a mailbox ending in its end mark", "`U001\r\n\x1a", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        std::string file = folder / "mail3.dat";
        writeFileBytes(file, c.before);
        NightRecord record;
        beginNightRecord(record, testDisk(), folder / nightRecordFile, "2026-12-15", 42,
                         folder.path() + "/");
        RecordingFileSystem recording(testDisk(), &record);
        appendTextLines(recording, file, {"  a short line first"}, c.endMark);
        // Each line is 21 characters and a line end, 23 bytes, so the 700 lines come to 16100
        // bytes. That puts the cuts at 4096 and 12288 well inside this second append.
        appendTextLines(recording, file, std::vector<std::string>(700, "  a long night's line"),
                        c.endMark);
        leaveNightRecord(record); // killed before the record went
        std::string whole = readFileBytes(file);
        ASSERT_GT(whole.size(), 3 * 4096u);
        NightLog log = readNightLog(testDisk(), folder / nightRecordFile);
        // Two cuts on a multiple of 4096 and two a single byte off. They are lengths of the whole
        // file, so the boundary is counted from the file's start and not from where the append
        // began.
        for (std::size_t cut :
             {std::size_t{4096}, std::size_t{12288}, std::size_t{12287}, std::size_t{4097}}) {
            writeFileBytes(file, whole.substr(0, cut));
            bool ours = cut % 4096 == 0;
            EXPECT_EQ(filesChangedSince(testDisk(), log).empty(), ours) << cut;
            // Only a file judged to be the night's own is put back. For the other cuts the answer
            // alone is checked.
            if (!ours) continue;
            restoreFiles(testDisk(), log);
            EXPECT_EQ(readFileBytes(file), c.before) << cut;
        }
    }
}

TEST(NightRecord, KnowsTheNightAndTheNpcItStoppedAt) {
    ScratchFolder folder;
    std::string path = folder / nightRecordFile;
    NightRecord record;
    beginNightRecord(record, testDisk(), path, "2026-12-15", 42, folder.path() + "/");
    // Neither note is followed by a change, so nothing but leaveNightRecord() gets an NPC into the
    // file, and it writes the one under way, number 5.
    noteNightNpc(&record, 3, "Aldric");
    noteNightNpc(&record, 5, "Brisa Vale");
    leaveNightRecord(record);
    // A kill in the middle of an entry leaves a torn end: the entries before it still count.
    writeFileBytes(path, readFileBytes(path) + "N 9 0 0000");
    NightLog log = readNightLog(testDisk(), path);
    EXPECT_EQ(log.night, "2026-12-15");
    EXPECT_EQ(log.dayNumber, 42);
    // The torn entry added above must neither replace this NPC nor make the reading fail.
    EXPECT_EQ(log.npcRecord, 5);
    EXPECT_EQ(log.npcName, "Brisa Vale");
}

// A day that changes nothing costs the record nothing; the NPC under way goes in with the
// next change, so a kill names the NPC in whose day the last change was made.
TEST(NightRecord, TheNpcUnderWayIsWrittenWithTheNextChangeOnly) {
    struct Case {
        const char* what;
        bool changeInTheLastDay;
        bool endedByAnError;
        int npcRecord; // as the record tells it after a kill (or the error)
    };
    // A kill gives no chance to write the waiting NPC, so without a later change the record still
    // names none, 0. A change carries the waiting NPC in with it, and an error does so through
    // leaveNightRecord().
    const Case cases[] = {
        {"days that change nothing, then a kill", false, false, 0},
        {"a change in the third NPC's day, then a kill", true, false, 7},
        {"days that change nothing, then an error", false, true, 7},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        std::string path = folder / nightRecordFile;
        std::string news = folder / "lognow.txt";
        writeFileBytes(news, "The news\r\n");
        NightRecord record;
        beginNightRecord(record, testDisk(), path, "2026-12-15", 42, folder.path() + "/");
        RecordingFileSystem recording(testDisk(), &record);
        appendTextLines(recording, news, {"before the NPCs"}, false);
        // The record after the last change before the NPCs. Three notes later it must still be the
        // same bytes, and only Corm, the latest, is waiting.
        std::string started = readFileBytes(path);
        noteNightNpc(&record, 3, "Aldric");
        noteNightNpc(&record, 5, "Brisa Vale");
        noteNightNpc(&record, 7, "Corm");
        EXPECT_EQ(readFileBytes(path), started) << c.what;
        if (c.changeInTheLastDay) appendTextLines(recording, news, {"in Corm's day"}, false);
        if (c.endedByAnError) leaveNightRecord(record);
        // In the kill cases the record is read while it is still open, without leaving it first.
        // Leaving it earlier would write the waiting NPC and turn the case into the one that ends
        // by an error.
        NightLog log = readNightLog(testDisk(), path);
        EXPECT_EQ(log.npcRecord, c.npcRecord) << c.what;
        EXPECT_EQ(log.npcName, c.npcRecord == 0 ? "" : "Corm") << c.what;
        leaveNightRecord(record);
    }
}

// One entry of the record as the night writes it, for records made by hand.
std::string recordEntry(char tag, const std::string& path, const std::string& data) {
    // The header ends with the two lengths, and path and data follow with nothing between them, so
    // only the lengths tell them apart. Path "/a/b" with data "mine" gives the lengths 4 and 4 and
    // then "/a/bmine".
    return std::string(1, tag) + " 42 0 0000000000000000 " + std::to_string(path.size()) + " " +
           std::to_string(data.size()) + "\r\n" + path + data + "\r\n";
}

TEST(NightRecord, ARecordNamingAnythingButTheTwoDirectoriesIsRefused) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below can capture nothing. The night and the
        // outside path come in as arguments because both are made anew for each case.
        std::string (*record)(const MiniNight&, const std::string& outside);
        bool link; // night.rec is a link to the record
    };
    const Case cases[] = {
        {"a copy of a file elsewhere",
         [](const MiniNight& n, const std::string& outside) {
             return recordEntry('H', "2026-12-15", n.host) + recordEntry('C', outside, "mine");
         },
         false},
        {"a name climbing out of the game's directory",
         [](const MiniNight& n, const std::string&) {
             // The path begins with the game's directory, so comparing the beginning alone would
             // accept it, yet it leads to the outside.txt that lies beside that directory.
             return recordEntry('H', "2026-12-15", n.host) +
                    recordEntry('C', n.host + "../outside.txt", "mine");
         },
         false},
        {"another game directory",
         [](const MiniNight& n, const std::string&) {
             return recordEntry('H', "2026-12-15", n.engine) +
                    recordEntry('C', n.engine + "popup.cfg", "mine");
         },
         false},
        {"a file kept outside the record's folder",
         [](const MiniNight& n, const std::string& outside) {
             // Here the file to restore is inside the game's directory and the wrong part is the
             // data, which names the kept file to take it from.
             return recordEntry('H', "2026-12-15", n.host) +
                    recordEntry('K', n.host + "lognow.txt", outside);
         },
         false},
        {"a link named like the record",
         [](const MiniNight& n, const std::string&) {
             // The entries themselves stay inside the game's directory. What has to be refused is
             // that night.rec is a link.
             return recordEntry('H', "2026-12-15", n.host) +
                    recordEntry('C', n.host + "lognow.txt", "mine");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MiniNight night;
        std::string outside = night.folder / "outside.txt";
        // Its content differs from the "mine" in the records, so a rollback that followed one
        // would show in the folder comparison.
        writeFileBytes(outside, "theirs\r\n");
        std::string bytes = c.record(night, outside);
        if (c.link) {
            writeFileBytes(night.folder / "elsewhere.rec", bytes);
            ASSERT_EQ(::symlink((night.folder / "elsewhere.rec").c_str(),
                                (night.engine + nightRecordFile).c_str()),
                      0);
        } else {
            writeFileBytes(night.engine + nightRecordFile, bytes);
        }
        std::map<std::string, std::string> found = folderContents(night.folder.path());
        try {
            night.rollBack();
            ADD_FAILURE() << "a record that is not ours was followed";
        } catch (const IoError& error) {
            // The error names the record, not the path written in it, so the sysop is pointed at
            // the file that was refused.
            EXPECT_EQ(error.file, night.engine + nightRecordFile);
            EXPECT_NE(error.detail.find("refused"), std::string::npos) << error.detail;
        }
        EXPECT_EQ(folderContents(night.folder.path()), found);
    }
}

TEST(NightRecord, AFileRewrittenInPlaceIsTheNightsOnlyInAStateItLeft) {
    MiniNight night;
    // A second name for the player file: it is rewritten in place, not replaced.
    ASSERT_EQ(::link((night.host + "player.dat").c_str(), (night.folder / "players.link").c_str()),
              0);
    std::string before = readFileBytes(night.host + "player.dat");
    NightRecord record;
    beginNightRecord(record, testDisk(), night.engine + nightRecordFile, "2026-12-15", 42,
                     night.host);
    RecordingFileSystem recording(testDisk(), &record);
    PlayerTable table = loadPlayerTable(recording, night.host);
    // Records 1 and 3 get new gold while the nameless second gets a name. Without the name the
    // save would compact the file and change its length, and the byte comparisons below need equal
    // lengths.
    table[1].gold = 700;
    table[2].name = "Wren"; // kept, so nothing moves
    table[3].gold = 900;
    savePlayerTable(recording, night.host, table);
    leaveNightRecord(record);
    std::string after = readFileBytes(night.host + "player.dat");
    ASSERT_EQ(after.size(), before.size()) << "nothing to compact";
    std::size_t firstDifference = 0;
    // No end check is needed: the sizes are equal and the changed gold guarantees a difference
    // before the end.
    while (before[firstDifference] == after[firstDifference])
        ++firstDifference;
    std::string hostWrote = after;
    // Flipping bits with a nonzero mask is sure to change the byte, whatever it held. One such
    // byte in the new content, and one in the old, is enough to make the file no longer the
    // night's.
    hostWrote[after.size() - 10] ^= 0x55;
    std::string hostWroteOverOld = before;
    hostWroteOverOld[5] ^= 0x55;

    struct Case {
        const char* what;
        std::string now;
        bool changedSince;
    };
    // The mixed case has new bytes up to and including the first difference and old bytes after
    // it. It equals neither whole version, yet it is a state between the night's writes and must
    // be accepted as its own.
    const Case cases[] = {
        {"as the night found it", before, false},
        {"as the night wrote it", after, false},
        {"stopped between its two changes",
         after.substr(0, firstDifference + 1) + before.substr(firstDifference + 1), false},
        {"written by the game since", hostWrote, true},
        {"written by the game over the old one", hostWroteOverOld, true},
        {"cut short", after.substr(0, after.size() - 236), true},
    };
    for (const Case& c : cases) {
        writeFileBytes(night.host + "player.dat", c.now);
        std::vector<std::string> expected;
        if (c.changedSince) expected.push_back(night.host + "player.dat");
        EXPECT_EQ(
            filesChangedSince(testDisk(), readNightLog(testDisk(), night.engine + nightRecordFile)),
            expected)
            << c.what;
    }
}

// The keep folder's own name, without the "/" that would follow a link to it.
std::string keptFolderName(const MiniNight& night) {
    std::string folder = keptFolderOf(night.engine + nightRecordFile);
    return folder.substr(0, folder.size() - 1);
}

TEST(NightRecord, AReplacedFileIsKeptByASecondNameOrElseByACopy) {
    struct Case {
        const char* what;
        void (*prepare)(const MiniNight&);
        // True where the old file is expected to be kept by a hard link, false where its bytes
        // must be copied into the record.
        bool linked;
    };
    const Case cases[] = {
        {"a plain file", [](const MiniNight&) {}, true},
        {"a keep folder that is a link to elsewhere",
         [](const MiniNight& n) {
             std::filesystem::create_directories(n.folder / "elsewhere");
             ASSERT_EQ(::symlink((n.folder / "elsewhere").c_str(), keptFolderName(n).c_str()), 0);
         },
         false},
        {"a file with another name",
         [](const MiniNight& n) {
             // The bar file has two names before the night begins, and the case expects a copy for
             // it instead of one more link.
             ASSERT_EQ(::link((n.host + "bar.txt").c_str(), (n.folder / "bar.link").c_str()), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MiniNight night;
        c.prepare(night);
        std::string bar = night.host + "bar.txt";
        std::string old = readFileBytes(bar);
        // Taken after prepare(), so the planted links belong to what the rollback has to leave in
        // place.
        std::map<std::string, std::string> found = folderContents(night.folder.path());
        struct stat before;
        ASSERT_EQ(::stat(bar.c_str(), &before), 0);
        NightRecord record;
        beginNightRecord(record, testDisk(), night.engine + nightRecordFile, "2026-12-15", 42,
                         night.host);
        RecordingFileSystem recording(testDisk(), &record);
        addBarEntry(recording, night.host, "bar.txt", "Aldric", "Another round!", 80);
        // A second entry for the same file. What has to survive is the text from before the night,
        // not the version the first entry made.
        addBarEntry(recording, night.host, "bar.txt", "Aldric", "And one more.", 80);
        leaveNightRecord(record);
        // The record stores a copy as plain bytes, so searching it for the old text tells a copy
        // from a link.
        bool copied = readFileBytes(night.engine + nightRecordFile).find(old) != std::string::npos;
        EXPECT_EQ(copied, !c.linked) << "the record holds a copy only where no link was made";
        // The first kept file is called 0. With the planted link this path leads to elsewhere, so
        // a missing file also shows that nothing was stored through the link.
        EXPECT_EQ(pathExists(keptFolderOf(night.engine + nightRecordFile) + "0"), c.linked);

        night.rollBack();
        EXPECT_EQ(folderContents(night.folder.path()), found);
        struct stat after;
        ASSERT_EQ(::stat(bar.c_str(), &after), 0);
        // The same inode means the original file was moved back. After a copy only the content can
        // be promised, so the inode is not compared.
        if (c.linked) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the old file itself is back";
        }
        // symlink_status looks at the name itself without following it. The planted link is
        // therefore no directory and may stay, while a real keep folder must be gone.
        EXPECT_FALSE(
            std::filesystem::is_directory(std::filesystem::symlink_status(keptFolderName(night))))
            << "the keep folder goes with the record";
    }
}

TEST(NightRecord, AKeptFileThatIsNotAsNotedIsNotPutBack) {
    MiniNight night;
    NightRecord record;
    beginNightRecord(record, testDisk(), night.engine + nightRecordFile, "2026-12-15", 42,
                     night.host);
    RecordingFileSystem recording(testDisk(), &record);
    addBarEntry(recording, night.host, "bar.txt", "Aldric", "Another round!", 80);
    leaveNightRecord(record);
    std::string kept = keptFolderOf(night.engine + nightRecordFile) + "0";
    ASSERT_TRUE(pathExists(kept));
    // With "Chairs" for "Cheers" the length stays equal, so a check of the size alone would miss
    // it and only the bytes give it away.
    writeFileBytes(kept, "  `%Tobin:\r\n  `2Chairs!\r\n"); // same size, other bytes
    std::map<std::string, std::string> now = folderContents(night.folder.path());
    try {
        night.rollBack();
        ADD_FAILURE() << "put back a kept file that is not the one the night found";
    } catch (const RefusedFile& error) {
        // The refusal names the kept file and not bar.txt, as the kept one is what no longer
        // matches the record.
        EXPECT_EQ(error.file, kept);
        EXPECT_EQ(error.code, exitRollbackRefused);
    }
    // The bar still holds the night's entry, so the kept file has to be checked before anything is
    // written.
    EXPECT_EQ(folderContents(night.folder.path()), now) << "nothing was put back";
}

TEST(NightRecord, RollbackWritesOnlyTheFilesThatNeedIt) {
    MiniNight night;
    std::map<std::string, std::string> found = folderContents(night.folder.path());
    NightRecord record;
    beginNightRecord(record, testDisk(), night.engine + nightRecordFile, "2026-12-15", 42,
                     night.host);
    RecordingFileSystem recording(testDisk(), &record);
    // Loading and saving at once is already a change, because the nameless second record is
    // dropped.
    savePlayerTable(recording, night.host, loadPlayerTable(recording, night.host));
    // A second file that does need taking back, so the rollback has real work and cannot pass by
    // doing nothing.
    appendMail(recording, night.host, 3, {"a note for Mira"});
    leaveNightRecord(record);
    // The compacted player file put back by hand: as the night found it, so not rewritten.
    std::string players = night.host + "player.dat";
    writeFileBytes(players, found["/host/player.dat"]);
    struct stat before;
    // The inode is read after the file was put back by hand and before the rollback. A rollback
    // that replaced the file with equal content would pass the comparison of bytes but show
    // another inode.
    ASSERT_EQ(::stat(players.c_str(), &before), 0);

    night.rollBack();
    EXPECT_EQ(folderContents(night.folder.path()), found);
    struct stat after;
    ASSERT_EQ(::stat(players.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "a file already as it was is left alone";
}

} // namespace

// The fingerprints a record holds stay what they were, so a record written by an earlier
// night reads back the same, however long the file and however its bytes come in parts.
TEST(NightRecord, AFingerprintIsTheSameWhateverTheLengthAndTheParts) {
    const std::string text = "  `%Orm Ketilsson:\r\n  `2The ale is thin.\r\n";
    // Fixed values guard against a change that is consistent in itself: the loops below compare
    // the function only with itself and would still pass if each fingerprint came out different.
    EXPECT_EQ(fingerprintOf("a"), 4953267810257967366ull);
    EXPECT_EQ(fingerprintOf(text), 6588123591896232320ull);
    // Lengths 0 to 20 cover the empty text and both sides of 8 and 16, where code that takes
    // several bytes at a time would be likely to go wrong.
    for (std::size_t length = 0; length <= 20; ++length) {
        const std::string_view bytes = std::string_view(text).substr(0, length);
        // The fingerprint of nothing is the starting value, and feeding one byte at a time from
        // there gives the reference for the other ways.
        std::uint64_t byteByByte = fingerprintOf("");
        for (char byte : bytes)
            byteByByte = extendFingerprint(byteByByte, std::string_view(&byte, 1));
        EXPECT_EQ(fingerprintOf(bytes), byteByByte) << length << " bytes";
        // Split 0 and split length leave one part empty, so extending by nothing and extending
        // from nothing are tested as well. For length 20 that makes 21 splits.
        for (std::size_t split = 0; split <= length; ++split)
            EXPECT_EQ(extendFingerprint(fingerprintOf(bytes.substr(0, split)), bytes.substr(split)),
                      byteByByte)
                << length << " bytes split at " << split;
    }
}
