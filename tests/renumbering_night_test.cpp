// Records that leave player.dat, by the night's compaction or the NPC editor's Delete: every
// lover, the barmaid's husband and every mail sender still names the same player, and a kill
// anywhere in between is taken back or finished.

#include "config_files.h"
#include "editor_fixture.h"
#include "engine_run.h"
#include "journal.h"
#include "mail_files.h"
#include "night.h"
#include "npc_editor.h"
#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

PlayerRecord human(const std::string& name, std::int16_t lover = 0) {
    PlayerRecord r = sampleHuman(name, 3);
    r.sex = maleSex;
    r.loverNumber = lover;
    return r;
}

PlayerRecord woman(const std::string& name, std::int16_t lover) {
    PlayerRecord r = sampleNpc(name, 4, false);
    r.sex = femaleSex;
    r.loverNumber = lover;
    return r;
}

PlayerRecord vacated() {
    PlayerRecord r = sampleHuman("", 2);
    r.name = "";
    return r;
}

// Records 1, 4 and 9 are vacated. Lovers, marrage.dat and the letters in the mailboxes name
// players before, behind and on those places, and one outside the file.
struct VacatedWorld {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path(), {3, 0, false, 0, 0});
    std::string host = world.hostDirectory;

    VacatedWorld() {
        for (const auto& entry : std::filesystem::directory_iterator(host))
            if (entry.path().filename().string().rfind("mail", 0) == 0)
                std::filesystem::remove(entry.path());
        EngineConfig config = loadEngineConfig(testDisk(), world.engineDirectory + "brevock.cfg");
        config.runEveryDay = true; // every NPC reads its mail tonight
        saveEngineConfig(testDisk(), config, world.engineDirectory + "brevock.cfg");
        std::vector<PlayerRecord> records = {
            vacated(),           human("Hal Dunmore", 40), woman("Brisa Vale", 2),
            vacated(),           human("Sefa Lind", 1),    woman("Corra Fenn", 4),
            human("Tobin Reed"), woman("Dessa Moor", 7),   vacated()};
        writePlayerFile(testDisk(), host, records);
        writeTextLines(testDisk(), host + "marrage.dat", {"6"});
        std::vector<std::string> hal = noteLines(7, records[6], {"  hello Hal"});
        for (const char* request : {"`U4", "`T0", "`Y120"})
            hal.push_back(request);
        for (const std::string& line : noteLines(4, records[0], {"  farewell"}))
            hal.push_back(line);
        for (const std::string& line : noteLines(2, records[1], {"  to myself"}))
            hal.push_back(line);
        writeTextLines(testDisk(), mailPath(host, 2), hal);
        writeTextLines(testDisk(), mailPath(host, 3), noteLines(5, records[4], {"  hello Brisa"}));
        writeTextLines(testDisk(), mailPath(host, 4), {"mail of the vacated middle"});
        std::vector<std::string> sefa = {"`U7"};
        for (const std::string& line : noteLines(3, records[2], {"  hi Sefa"}))
            sefa.push_back(line);
        writeTextLines(testDisk(), mailPath(host, 5), sefa);
        writeTextLines(testDisk(), mailPath(host, 9), {"mail of the vacated last"});
    }

    ProgramResult brevock(const std::vector<std::string>& arguments = {}) {
        return runProgram("brevock", arguments, world.engineDirectory, "", {{"BREVOCK_SEED", "7"}});
    }
    // The folder's files but the two settings files that name the folder itself.
    std::map<std::string, std::string> files() {
        std::map<std::string, std::string> all = folderContents(folder.path());
        all.erase("/brevock/brevock.cfg");
        all.erase("/brevock/npcbull.cfg");
        // The lock file stays once a run has taken the lock.
        all.erase("/brevock/brevock.lck");
        return all;
    }
};

std::vector<PlayerRecord> playersOf(const std::string& host) {
    return readPlayerFile(testDisk(), host);
}

// The record that holds the name now; 0 for none.
int recordOf(const std::vector<PlayerRecord>& players, const std::string& name) {
    for (std::size_t i = 0; i < players.size(); ++i)
        if (players[i].name == name) return static_cast<int>(i) + 1;
    return 0;
}

std::string nameOf(const std::vector<PlayerRecord>& players, int record) {
    if (record < 1 || record > static_cast<int>(players.size())) return "(nobody)";
    return players[static_cast<std::size_t>(record) - 1].name;
}

// The lines the mailbox of the named player starts with.
std::vector<std::string> mailStart(const std::string& host,
                                   const std::vector<PlayerRecord>& players,
                                   const std::string& name, std::size_t count) {
    std::string path = mailPath(host, recordOf(players, name));
    if (!fileExists(testDisk(), path)) return {"(no mail file)"};
    std::vector<std::string> lines = readTextLines(testDisk(), path);
    lines.resize(std::min(count, lines.size()));
    return lines;
}

TEST(Renumbering, EveryNumberNamesTheSamePlayerAfterTheNight) {
    VacatedWorld w;
    ProgramResult night = w.brevock();
    ASSERT_EQ(night.exitCode, 0) << night.err;
    std::vector<PlayerRecord> players = playersOf(w.host);
    ASSERT_EQ(recordOf(players, "Hal Dunmore"), 1);
    ASSERT_EQ(recordOf(players, "Dessa Moor"), 6);

    struct Lover {
        const char* who;
        const char* lover;
    };
    const Lover lovers[] = {{"Brisa Vale", "Hal Dunmore"}, {"Dessa Moor", "Tobin Reed"},
                            {"Corra Fenn", "(nobody)"},    {"Sefa Lind", "(nobody)"},
                            {"Hal Dunmore", "(nobody)"},   {"Tobin Reed", "(nobody)"}};
    for (const Lover& l : lovers)
        EXPECT_EQ(nameOf(players, players[recordOf(players, l.who) - 1].loverNumber), l.lover)
            << l.who;
    EXPECT_EQ(players[0].loverNumber, 40) << "a number outside the file stays";
    EXPECT_EQ(players[recordOf(players, "Corra Fenn") - 1].loverNumber, 0);
    EXPECT_EQ(players[recordOf(players, "Sefa Lind") - 1].loverNumber, 0);

    std::vector<std::string> marriage = readTextLines(testDisk(), w.host + "marrage.dat");
    ASSERT_FALSE(marriage.empty());
    EXPECT_EQ(nameOf(players, std::stoi(marriage[0]) + 1), "Tobin Reed");

    // Hal's letters, as the host game will show them to him: each sender by name.
    PlayerRecord tobin = players[recordOf(players, "Tobin Reed") - 1];
    std::vector<std::string> hal =
        noteLines(recordOf(players, "Tobin Reed"), tobin, {"  hello Hal"});
    hal.push_back("`U" + std::to_string(recordOf(players, "Sefa Lind") - 1));
    hal.push_back("`T999"); // the vacated first record: nobody
    hal.push_back("`Y120");
    std::vector<std::string> gone = noteLines(4, vacated(), {"  farewell"});
    gone.back() = "`-999";
    hal.insert(hal.end(), gone.begin(), gone.end());
    std::vector<std::string> own = noteLines(1, players[0], {"  to myself"});
    hal.insert(hal.end(), own.begin(), own.end());
    EXPECT_EQ(mailStart(w.host, players, "Hal Dunmore", hal.size()), hal);

    std::vector<std::string> sefa = {"`U" + std::to_string(recordOf(players, "Dessa Moor") - 1)};
    std::vector<std::string> brisas =
        noteLines(recordOf(players, "Brisa Vale"), players[1], {"  hi Sefa"});
    sefa.insert(sefa.end(), brisas.begin(), brisas.end());
    EXPECT_EQ(mailStart(w.host, players, "Sefa Lind", sefa.size()), sefa);

    // Brisa answered Sefa's note: the answer reached Sefa and names Brisa as its sender.
    std::vector<std::string> sefasMail =
        readTextLines(testDisk(), mailPath(w.host, recordOf(players, "Sefa Lind")));
    auto answer = std::find(sefasMail.begin() + static_cast<std::ptrdiff_t>(sefa.size()),
                            sefasMail.end(), "  `0Brisa Vale`2 sent you this...");
    ASSERT_NE(answer, sefasMail.end()) << "Brisa's answer went elsewhere";
    auto end = std::find_if(answer, sefasMail.end(),
                            [](const std::string& line) { return line.rfind("`-", 0) == 0; });
    ASSERT_NE(end, sefasMail.end());
    EXPECT_EQ(*end, "`-" + formatSenderNumber(recordOf(players, "Brisa Vale")));

    EXPECT_FALSE(fileExists(testDisk(), mailPath(w.host, 9)))
        << "the last place's file left with it";
    EXPECT_FALSE(pathExists(w.world.engineDirectory + nightRecordFile));
}

// Compacts the world's player file in a child that is killed at one change (before the
// night's record hears of it, or as it is made). Returns how many changes compaction made
// when it was not killed.
int compactUntilKilled(VacatedWorld& w, int killAt, bool beforeNote) {
    return liveUntilKilledAt(w.world.engineDirectory + nightRecordFile, w.host, killAt, beforeNote,
                             [&](NightRecord& record, RecordingFileSystem& fs) {
                                 ScreenConsole console;
                                 ScriptedRandom random;
                                 NightEvents unheard;
                                 FixedClock clock(testMoment);
                                 EngineRun run(console, random, fs, unheard, clock);
                                 run.nightRecord = &record;
                                 run.engineDirectory = w.world.engineDirectory;
                                 run.config = loadEngineConfig(fs, run.enginePath("brevock.cfg"));
                                 run.table = loadPlayerTable(fs, run.hostDirectory());
                                 compactPlayerFile(run);
                                 leaveNightRecord(record);
                             });
}

TEST(Renumbering, AKillAnywhereInCompactionIsTakenBackOrFinished) {
    std::map<std::string, std::string> uninterrupted;
    int changes = 0;
    {
        VacatedWorld whole;
        ASSERT_EQ(whole.brevock().exitCode, 0);
        uninterrupted = whole.files();
        VacatedWorld counted;
        changes = compactUntilKilled(counted, 0, false);
        // player.dat, marrage.dat, four mail files rewritten and two removed
        ASSERT_EQ(changes, 8);
    }
    for (bool beforeNote : {true, false})
        for (int killAt = 1; killAt <= changes; ++killAt) {
            SCOPED_TRACE("killed at change " + std::to_string(killAt) +
                         (beforeNote ? " before the record heard of it" : " as it was made"));
            VacatedWorld back;
            std::map<std::string, std::string> found = back.files();
            ASSERT_EQ(compactUntilKilled(back, killAt, beforeNote), -SIGKILL);
            ProgramResult rollback = back.brevock({"--rollback"});
            EXPECT_EQ(rollback.exitCode, 0) << rollback.err;
            EXPECT_EQ(back.files(), found);

            VacatedWorld again;
            ASSERT_EQ(compactUntilKilled(again, killAt, beforeNote), -SIGKILL);
            ProgramResult rerun = again.brevock();
            EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
            EXPECT_EQ(again.files(), uninterrupted);
        }
}

// A player signs up in the game after the kill: the record goes behind the last, with a
// letter in its mailbox. The rerun finishes the moves around it.
void signUpNewcomer(VacatedWorld& w) {
    appendPlayerRecord(testDisk(), w.host, human("Wren Castle"));
    int place = static_cast<int>(playersOf(w.host).size());
    writeTextLines(testDisk(), mailPath(w.host, place), {"  welcome, Wren"});
}

// The files of a night after a whole compaction and the sign-up; how many changes the
// compaction made goes to changes.
std::map<std::string, std::string> signedUpAfterCompaction(int& changes) {
    VacatedWorld whole;
    changes = compactUntilKilled(whole, 0, false);
    signUpNewcomer(whole);
    EXPECT_EQ(whole.brevock().exitCode, 0);
    return whole.files();
}

TEST(Renumbering, AKillInCompactionThenASignUpLeavesEveryMailboxWithItsPlayer) {
    int changes = 0;
    std::map<std::string, std::string> uninterrupted = signedUpAfterCompaction(changes);
    // The note that player.dat was written is lost by a kill just before it was made: the
    // file itself tells.
    const std::string firstMade = "W 0 0 0000000000000000 0 0\r\n\r\n";
    for (bool noteLost : {false, true})
        for (bool beforeNote : {true, false})
            for (int killAt = 1; killAt <= changes; ++killAt) {
                SCOPED_TRACE("killed at change " + std::to_string(killAt) +
                             (beforeNote ? " before the record heard of it" : " as it was made") +
                             (noteLost ? ", the note of player.dat's write lost" : ""));
                VacatedWorld w;
                ASSERT_EQ(compactUntilKilled(w, killAt, beforeNote), -SIGKILL);
                std::string recordPath = w.world.engineDirectory + nightRecordFile;
                if (noteLost && pathExists(recordPath)) {
                    std::string record = readFileBytes(recordPath);
                    std::size_t at = record.find(firstMade);
                    if (at != std::string::npos) record.erase(at, firstMade.size());
                    writeFileBytes(recordPath, record);
                }
                signUpNewcomer(w);
                ProgramResult rerun = w.brevock();
                EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
                // Killed at the first change, player.dat was never written: nothing moved.
                if (killAt > 1) {
                    EXPECT_EQ(rerun.err.find("were left as they are"), std::string::npos)
                        << rerun.err;
                }
                EXPECT_EQ(w.files(), uninterrupted);
            }
}

// The same with the night itself killed as its compaction moves Brisa's mail to mail1.dat,
// its fifth rename (after npctime.dat's, player.dat's, marrage.dat's and mail0.dat's).
TEST(Renumbering, ANightKilledInItsCompactionThenASignUpLeavesEveryMailboxWithItsPlayer) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
    int changes = 0;
    std::map<std::string, std::string> uninterrupted = signedUpAfterCompaction(changes);
    VacatedWorld w;
    std::string command = "cd '" + w.world.engineDirectory +
                          "' && BREVOCK_SEED=7 strace -f -o /dev/null -e trace=rename "
                          "-e inject=rename:signal=KILL:when=5 '" +
                          BREVOCK_BIN_DIR + "/brevock' </dev/null >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
    ASSERT_TRUE(pathExists(w.world.engineDirectory + nightRecordFile));
    ASSERT_NE(readFileBytes(mailPath(w.host, 2)).find("hello Hal"), std::string::npos)
        << "Brisa's mail not moved in yet";
    signUpNewcomer(w);
    std::remove((w.world.engineDirectory + "npctime.dat").c_str());
    ProgramResult rerun = w.brevock();
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(rerun.err.find("were left as they are"), std::string::npos) << rerun.err;
    EXPECT_EQ(w.files(), uninterrupted);
}

TEST(Renumbering, ARerunRefusedByTheGuardLeavesNoMailboxWithTheWrongPlayer) {
    VacatedWorld w;
    std::map<std::string, std::string> found = w.files();
    ASSERT_EQ(compactUntilKilled(w, 3, false), -SIGKILL);
    // Tonight's guard is stamped: the rerun takes the stopped night back and does nothing
    // else, so every mailbox is again with the player it was found with.
    writeTextLines(testDisk(), w.world.engineDirectory + "npctime.dat",
                   {std::to_string(today().year + today().month + today().day), isoDate(today())});
    found["/brevock/npctime.dat"] = readFileBytes(w.world.engineDirectory + "npctime.dat");
    ProgramResult rerun = w.brevock();
    EXPECT_NE(rerun.out.find("You've already run Maintenance today!"), std::string::npos);
    EXPECT_NE(rerun.err.find("taken back"), std::string::npos) << rerun.err;
    EXPECT_EQ(w.files(), found);
}

TEST(Renumbering, AFileChangedAfterTheKillIsNotOverwritten) {
    VacatedWorld w;
    ASSERT_EQ(compactUntilKilled(w, 2, true), -SIGKILL); // player.dat written, nothing else
    // The host game ran in between: Hal played, it mailed the players now in places 1 and 2,
    // and someone emptied the file of place 3.
    std::vector<PlayerRecord> played = playersOf(w.host);
    played[0].gold += 5;
    writePlayerFile(testDisk(), w.host, played);
    appendTextLines(testDisk(), mailPath(w.host, 1), {"`E11"}, true);
    appendTextLines(testDisk(), mailPath(w.host, 2), {"`E22"}, true);
    writeFileBytes(mailPath(w.host, 3), "");
    std::remove((w.world.engineDirectory + "npctime.dat").c_str());
    ProgramResult rerun = w.brevock();
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_NE(rerun.err.find(mailPath(w.host, 3) + " was changed"), std::string::npos) << rerun.err;
    std::vector<PlayerRecord> players = playersOf(w.host);
    // Hal's letters moved and what the game added for him is behind them.
    std::vector<std::string> hal = readTextLines(testDisk(), mailPath(w.host, 1));
    ASSERT_GT(hal.size(), 6u);
    EXPECT_EQ(hal[6], "`U2");
    EXPECT_NE(std::find(hal.begin(), hal.end(), "`E11"), hal.end());
    // Left as someone else left it: the night's own mail to Sefa is all there is.
    EXPECT_EQ(readFileBytes(mailPath(w.host, 3)).find("`U5"), std::string::npos);
}

// Hal (1), the NPCs Brisa (2, Tobin's lover), Corra (3) and Dessa (5, Corra's lover), and
// Tobin (4), the barmaid's husband. Corra is deleted.
struct EditorWorld : EditorFixture {
    EditorWorld() {
        PlayerRecord brisa = editorNpc("Brisa Vale", 4), corra = editorNpc("Corra Fenn", 5),
                     dessa = editorNpc("Dessa Moor", 6);
        brisa.loverNumber = 4;
        dessa.loverNumber = 3;
        writePlayers({editorHuman("Hal Dunmore"), brisa, corra, editorHuman("Tobin Reed"), dessa});
        writeTextLines(disk, host + "marrage.dat", {"3"});
        writeTextLines(disk, mailPath(host, 1), {"`U3"});
        writeTextLines(disk, mailPath(host, 3), {"mail of Corra"});
        writeTextLines(disk, mailPath(host, 4), noteLines(5, dessa, {"  hi Tobin"}));
        writeTextLines(disk, mailPath(host, 5), {"`T2"});
    }
    std::map<std::string, std::string> hostFiles() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : namesIn(disk, host))
            files[name] = readWholeFile(disk, host + name);
        return files;
    }
};

TEST(Renumbering, TheEditorsDeleteMovesMailAndNumbersOnTheSaveOnly) {
    EditorWorld saved;
    saved.console.type(">DQ");
    runNpcEditor(saved.run);
    std::vector<PlayerRecord> players = saved.players();
    ASSERT_EQ(players.size(), 4u);
    EXPECT_EQ(nameOf(players, players[1].loverNumber), "Tobin Reed");
    EXPECT_EQ(players[3].loverNumber, 0) << "Dessa's lover was deleted";
    EXPECT_EQ(readTextLines(saved.disk, saved.host + "marrage.dat"), std::vector<std::string>{"2"});
    EXPECT_EQ(readTextLines(saved.disk, mailPath(saved.host, 1)), std::vector<std::string>{"`U2"});
    std::vector<std::string> toTobin = noteLines(4, players[3], {"  hi Tobin"});
    EXPECT_EQ(readTextLines(saved.disk, mailPath(saved.host, 3)), toTobin);
    EXPECT_EQ(readTextLines(saved.disk, mailPath(saved.host, 4)),
              std::vector<std::string>{"`T999"});
    EXPECT_FALSE(fileExists(saved.disk, mailPath(saved.host, 5)));

    // Input that ends before Q, and edits set aside because the game added a player
    // meanwhile: no mail file moves and no number changes.
    EditorWorld ended;
    std::map<std::string, std::string> before = ended.hostFiles();
    ended.console.type(">D");
    EXPECT_THROW(runNpcEditor(ended.run), EndOfInput);
    EXPECT_EQ(ended.hostFiles(), before);

    EditorWorld aside;
    NpcEditorState state;
    ASSERT_TRUE(openNpcEditor(aside.run, state));
    state.current = 3;
    ASSERT_TRUE(deleteCurrentNpc(state));
    std::vector<PlayerRecord> grown = aside.players();
    grown.push_back(editorHuman("Newcomer"));
    aside.writePlayers(grown);
    before = aside.hostFiles();
    EXPECT_EQ(saveNpcEdits(aside.run, state), NpcSaveOutcome::setAside);
    EXPECT_EQ(aside.hostFiles(), before);
}

} // namespace
