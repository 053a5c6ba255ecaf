// The NPC editor: its screen, its keys, and player.dat and the mail files it writes.

#include "config_files.h"
#include "editor_fixture.h"
#include "engine_run.h"
#include "journal.h"
#include "mail_files.h"
#include "memory_file_system.h"
#include "npc_editor.h"
#include "rollback.h"
#include "run_lock.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Humans at records 1, 2 and 4, NPCs at 3 ("Brakkus") and 5 ("Mirela").
struct NpcFile : EditorFixture {
    NpcFile() {
        // The order here gives the record numbers. players() counts from 0, so Brakkus, record 3,
        // is players()[2] and Mirela, record 5, is players()[4].
        writePlayers({editorHuman("Hella"), editorHuman("Osric"), editorNpc("Brakkus", 11),
                      editorHuman("Tamsin"), editorNpc("Mirela", 3)});
        original = readWholeFile(disk, host + "player.dat");
    }
    // The bytes of player.dat as first written, for tests that must show a save changed nothing or
    // changed only its own record.
    std::string original;
};

TEST(NpcEditor, OpensOnTheFirstNpcAndStepsBetweenNpcsOnly) {
    NpcFile f;
    // There is no NPC before the first, so the key must leave the screen as it is. No Q follows:
    // the editor runs out of input and throws, and the screen stays as last drawn for the checks
    // below.
    f.console.type("<");
    EXPECT_THROW(runNpcEditor(f.run), EndOfInput);
    EXPECT_EQ(f.screenText(),
              "NPC Editor...\n"
              "\n"
              "NPC (1 of 2)\n"
              "\n"
              "0. Name    : Brakkus\n"
              "1. Level   : 11\n"
              "2. HP Max  : " +
                  std::to_string(f.players()[2].hitPointsMax) +
                  "\n"
                  "3. Strength: " +
                  std::to_string(f.players()[2].strength) +
                  "\n"
                  "4. Defense : " +
                  std::to_string(f.players()[2].defense) +
                  "\n"
                  "5. Weapon #: 11\n"
                  "6. Weapon  : Blade 11\n"
                  "7. Armor # : 11\n"
                  "8. Armor   : Coat 11\n"
                  "9. Alive?  : Yes\n"
                  "A. Sex?    : Male\n"
                  "Romance Level: Casanova\n"
                  "Blood Level  : Bumblewit\n"
                  "Talkative Lvl: Lawyer\n"
                  "\n"
                  " (+) Raise 1 Level   (-) Drop 1 Level    (>) Next NPC         (<) Prev NPC\n"
                  " (D) Delete Player   (I) Insert Player   (S) Search for NPC   (Q) Quit\n"
                  "\n"
                  " (]/[) Inc/Dec Romance     (}/{) Inc/Dec Blood     [)/(] Inc/Dec Talkative\n"
                  "\n\n");
    // Cells are given as column, then row. "0. Name    : " takes 13 columns, so its value starts
    // in column 14; the three meter labels take 15, so theirs start in column 16. The key lines
    // begin with a blank, hence column 2 in row 20.
    const ScreenConsole& s = f.console;
    EXPECT_EQ(s.cell(1, 1).colour, 15);
    EXPECT_EQ(s.cell(1, 3).colour, 9);
    EXPECT_EQ(s.cell(1, 5).colour, 11);
    EXPECT_EQ(s.cell(14, 5).colour, 10);
    EXPECT_EQ(s.cell(1, 16).colour, 14);
    EXPECT_EQ(s.cell(16, 16).colour, 12);
    EXPECT_EQ(s.cell(16, 17).colour, 12);
    EXPECT_EQ(s.cell(16, 18).colour, 11);
    EXPECT_EQ(s.cell(2, 20).colour, 13);

    NpcFile g;
    g.console.type(">>");
    EXPECT_THROW(runNpcEditor(g.run), EndOfInput);
    EXPECT_EQ(g.console.text(1, 3, 12), "NPC (2 of 2)");
    // The blank after the name matters: Mirela is one letter shorter than Brakkus, and column 20
    // would still show an "s" if the old name were not cleared.
    EXPECT_EQ(g.console.text(1, 5, 20), "0. Name    : Mirela ") << "> at the last does nothing";
}

TEST(NpcEditor, QuitWritesEveryRecordBackAsItWas) {
    NpcFile f;
    // Steps to Mirela and back before leaving, so that moving about is also shown to alter no
    // record.
    f.console.type("><Q");
    runNpcEditor(f.run);
    EXPECT_EQ(readWholeFile(f.disk, f.host + "player.dat"), f.original) << "humans byte for byte";
}

TEST(NpcEditor, MeterOutOfRangeShowsAndKeepsItsLowest) {
    EditorFixture f;
    PlayerRecord npc = editorNpc("Vey", 2);
    npc.romanceLevel = 0;
    npc.bloodLevel = 9;
    npc.talkativeLevel = 5;
    f.writePlayers({npc});
    // Two ) leave talkative at its top of 5 and the ( takes it to 4. Blood's 9 is out of range and
    // counts as 1; six } would make it 7 but for the stop at 5. No romance key is typed, so the
    // saved 5 is what the out-of-range 0 became: on that meter the lowest step has the highest
    // number.
    f.console.type("))}}}}}}(Q");
    runNpcEditor(f.run);
    EXPECT_NE(f.console.transcript().find("Quasimodo"), std::string::npos);
    PlayerRecord saved = f.players()[0];
    EXPECT_EQ(saved.romanceLevel, 5);
    EXPECT_EQ(saved.bloodLevel, 5) << "raised from 1, stopped at 5";
    EXPECT_EQ(saved.talkativeLevel, 4) << "held at 5, then one down";
}

TEST(NpcEditor, RaiseAndDropByTheLevelTable) {
    ItemNames weapons{{}}, armors{{}};
    // Line n names item n, so a weapon or armor name in the checks tells at once which number it
    // was looked up with.
    for (int n = 1; n <= 15; ++n) {
        weapons.lines.push_back("Blade " + std::to_string(n));
        armors.lines.push_back("Coat " + std::to_string(n));
    }
    PlayerRecord npc = editorNpc("Vey", 11);
    PlayerRecord before = npc;
    ASSERT_TRUE(raiseLevel(npc, weapons, armors));
    EXPECT_EQ(npc.level, 12);
    // These are the amounts for the step from 11 to 12. The drop further down must take off
    // exactly the same ones, so that raising and dropping an NPC brings it back to where it was.
    EXPECT_EQ(npc.experience, before.experience + 30000000);
    EXPECT_EQ(npc.hitPointsMax, before.hitPointsMax + 550);
    EXPECT_EQ(npc.strength, before.strength + 200);
    EXPECT_EQ(npc.defense, before.defense + 150);
    EXPECT_EQ(npc.weaponName, "Blade 12");
    EXPECT_EQ(npc.armorName, "Coat 12");
    EXPECT_EQ(npc.weaponNumber, 12);
    EXPECT_EQ(npc.hitPoints, before.hitPoints) << "current hit points untouched";
    PlayerRecord atTop = npc;
    // 12 is the highest level: the call must report false and add no experience.
    EXPECT_FALSE(raiseLevel(npc, weapons, armors));
    EXPECT_EQ(npc.experience, atTop.experience);
    ASSERT_TRUE(dropLevel(npc, weapons, armors));
    EXPECT_EQ(npc.level, 11);
    EXPECT_EQ(npc.experience, before.experience);
    EXPECT_EQ(npc.hitPointsMax, before.hitPointsMax);
    EXPECT_EQ(npc.strength, before.strength);
    EXPECT_EQ(npc.defense, before.defense);
    EXPECT_EQ(npc.weaponName, "Blade 11");
    EXPECT_EQ(npc.armorNumber, 11);

    // 1 is the lowest level, so it can be raised but not dropped. The other three lie outside 1 to
    // 12, and both calls must refuse them without touching the experience.
    for (int level : {0, 1, 13, -4}) {
        PlayerRecord odd = editorNpc("Odd", 3);
        odd.level = static_cast<std::int16_t>(level);
        PlayerRecord kept = odd;
        bool raised = raiseLevel(odd, weapons, armors);
        EXPECT_EQ(raised, level == 1) << level;
        if (!raised) {
            EXPECT_EQ(odd.experience, kept.experience) << level;
        }
        // Undoes the raise before the drop is tried. Otherwise the NPC of level 1 would stand at 2
        // by now, and dropping it would rightly succeed.
        odd = kept;
        EXPECT_FALSE(dropLevel(odd, weapons, armors)) << level;
        EXPECT_EQ(odd.experience, kept.experience) << level;
    }
}

TEST(NpcEditor, RaiseKeyReadsTheListFiles) {
    NpcFile f;
    // Goes from 11 to 12, back to 11 and up to 12 again. Unlike the test before, no lists are
    // passed in, so "Blade 12" has to come from the files in the editor's directory.
    f.console.type("+-+Q");
    runNpcEditor(f.run);
    PlayerRecord npc = f.players()[2];
    EXPECT_EQ(npc.level, 12);
    EXPECT_EQ(npc.weaponName, "Blade 12");
}

TEST(NpcEditor, FieldEntries) {
    struct Case {
        // The first key picks the field and the rest is the entry: "17" puts 7 into field 1, and
        // "240000" puts 40000 into field 2.
        const char* keys;
        std::function<void(const PlayerRecord&)> check;
        // Whether the entry must bring up the message about a wrong number.
        bool invalid;
    };
    // An empty entry keeps a name, but for a number it counts as invalid. 40000 is refused because
    // the field holds 16 bits, at most 32767, while -5 is accepted. Weapon numbers 16 and 0 are
    // refused as well. Names are cut to 20 characters, and the letters for alive and sex work in
    // either case; a bare return at field 9 means alive.
    const Case cases[] = {
        {"0\r", [](const PlayerRecord& r) { EXPECT_EQ(r.name, "Brakkus"); }, false},
        {"0Ulric the Unreasonably Long\n",
         [](const PlayerRecord& r) { EXPECT_EQ(r.name, "Ulric the Unreasonab"); }, false},
        {"1\r", [](const PlayerRecord& r) { EXPECT_EQ(r.level, 11); }, true},
        {"17\n", [](const PlayerRecord& r) { EXPECT_EQ(r.level, 7); }, false},
        {"2x12\n", [](const PlayerRecord& r) { EXPECT_EQ(r.hitPointsMax, 1234); }, true},
        {"240000\n", [](const PlayerRecord& r) { EXPECT_EQ(r.hitPointsMax, 1234); }, true},
        {"3-5\n", [](const PlayerRecord& r) { EXPECT_EQ(r.strength, -5); }, false},
        {"5"
         "16\n",
         [](const PlayerRecord& r) {
             EXPECT_EQ(r.weaponNumber, 11);
             EXPECT_EQ(r.weaponName, "Blade 11") << "re-read from the kept number";
         },
         true},
        {"50\n", [](const PlayerRecord& r) { EXPECT_EQ(r.weaponNumber, 11); }, true},
        {"74\n",
         [](const PlayerRecord& r) {
             // An accepted number brings its name with it, so one entry changes both fields.
             EXPECT_EQ(r.armorNumber, 4);
             EXPECT_EQ(r.armorName, "Coat 4");
         },
         false},
        {"6Moon Axe\n", [](const PlayerRecord& r) { EXPECT_EQ(r.weaponName, "Moon Axe"); }, false},
        {"8\r", [](const PlayerRecord& r) { EXPECT_EQ(r.armorName, "Coat 11"); }, false},
        {"9n", [](const PlayerRecord& r) { EXPECT_EQ(r.dead, 5); }, false},
        {"9\r", [](const PlayerRecord& r) { EXPECT_EQ(r.dead, 0); }, false},
        {"af", [](const PlayerRecord& r) { EXPECT_EQ(r.sex, 5); }, false},
        {"Am", [](const PlayerRecord& r) { EXPECT_EQ(r.sex, 0); }, false},
    };
    for (const Case& c : cases) {
        NpcFile f;
        std::vector<PlayerRecord> players = f.players();
        // A value given here rather than by the fixture, so the cases with a refused entry can
        // name the number that must remain.
        players[2].hitPointsMax = 1234;
        f.writePlayers(players);
        f.console.type(std::string(c.keys) + "Q");
        runNpcEditor(f.run);
        SCOPED_TRACE(c.keys);
        c.check(f.players()[2]);
        // Looked for in the transcript, since the screen may have been drawn again by the time the
        // editor ends.
        EXPECT_EQ(f.console.transcript().find("Invalid Numeric Format") != std::string::npos,
                  c.invalid);
    }
}

TEST(NpcEditor, WeaponNumberOutsideTheListKeepsItsName) {
    EditorFixture f;
    PlayerRecord npc = editorNpc("Vey", 2);
    // No list line belongs to 20. After the refused entry "x" a fresh look-up would give an empty
    // name, so the name in the record has to stay.
    npc.weaponNumber = 20;
    npc.weaponName = "Heirloom";
    f.writePlayers({npc});
    f.console.type("5x\nQ");
    runNpcEditor(f.run);
    EXPECT_EQ(f.players()[0].weaponNumber, 20);
    EXPECT_EQ(f.players()[0].weaponName, "Heirloom");
}

TEST(NpcEditor, SearchIsCaseSensitive) {
    NpcFile f;
    // S takes "irel" and finds it inside Mirela, < goes back to Brakkus, and the second search
    // with a small m finds nothing. The last return answers the << MORE >> after that message;
    // then the input is used up and the editor throws.
    f.console.type("Sirel\n"
                   "<"
                   "Smirel\n\r");
    EXPECT_THROW(runNpcEditor(f.run), EndOfInput);
    const std::string& seen = f.console.transcript();
    // Each search starts where the one before it ended, so the three texts must appear in this
    // order. The "1 of 2" shown on opening comes too early to be mistaken for the step back.
    std::size_t found = seen.find("NPC (2 of 2)");
    std::size_t back = seen.find("NPC (1 of 2)", found);
    std::size_t notFound = seen.find("NPC Not Found", back);
    EXPECT_NE(found, std::string::npos);
    EXPECT_NE(back, std::string::npos);
    EXPECT_NE(notFound, std::string::npos);
    EXPECT_NE(seen.find("<< MORE >>", notFound), std::string::npos);
    EXPECT_EQ(f.console.text(1, 3, 12), "NPC (1 of 2)") << "the NPC shown before stays";
}

TEST(NpcEditor, InsertAppendsACopy) {
    NpcFile f;
    f.console.type("IQ");
    runNpcEditor(f.run);
    std::string now = readWholeFile(f.disk, f.host + "player.dat");
    // The file grows by exactly one record, behind all the others. No record changes its number,
    // so no mail file has to move.
    ASSERT_EQ(now.size(), f.original.size() + playerRecordSize);
    EXPECT_EQ(now.substr(0, f.original.size()), f.original);
    EXPECT_EQ(now.substr(f.original.size()),
              f.original.substr(2 * playerRecordSize, playerRecordSize));
    // The editor goes on to the new NPC: with Brakkus and Mirela before it, it is the third.
    EXPECT_NE(f.console.transcript().find("NPC (3 of 3)"), std::string::npos);
}

TEST(NpcEditor, InsertRefusedAtTheCapacity) {
    EditorFixture f;
    f.writePlayers(std::vector<PlayerRecord>(npcEditorCapacity, editorNpc("Vey", 2)));
    // The return answers the refusal; Q then saves a table that is still at its capacity.
    f.console.type("I\rQ");
    runNpcEditor(f.run);
    EXPECT_EQ(f.players().size(), static_cast<std::size_t>(npcEditorCapacity));
    EXPECT_NE(f.console.transcript().find("The player file is full"), std::string::npos);
}

TEST(NpcEditor, FileLargerThanTheTableIsNotTouched) {
    EditorFixture f;
    // One record more than fits. The message below speaks of 151, which puts the capacity at 150.
    f.writePlayers(std::vector<PlayerRecord>(npcEditorCapacity + 1, editorNpc("Vey", 2)));
    std::string before = readWholeFile(f.disk, f.host + "player.dat");
    // Only the message is answered and no Q is typed: the editor has to return by itself, without
    // offering its keys and without saving.
    f.console.type("\r");
    runNpcEditor(f.run);
    EXPECT_NE(f.console.transcript().find("PLAYER.DAT holds 151 records"), std::string::npos);
    EXPECT_EQ(readWholeFile(f.disk, f.host + "player.dat"), before);
}

TEST(NpcEditor, OpeningMessages) {
    // No key is typed here, so this message must not wait for one; the one about having no NPCs
    // does wait.
    EditorFixture missing;
    runNpcEditor(missing.run);
    EXPECT_EQ(missing.console.text(1, 1, 26), "PLAYER.DAT does not exist!");

    EditorFixture humansOnly;
    humansOnly.writePlayers({editorHuman("Hella")});
    humansOnly.console.type("\r");
    runNpcEditor(humansOnly.run);
    EXPECT_EQ(humansOnly.console.text(1, 2, 19), "You have no NPCs!!!");
    EXPECT_EQ(humansOnly.console.text(1, 4, 10), "<< MORE >>");

    NpcFile online;
    std::vector<PlayerRecord> players = online.players();
    // Index 3 is record 4, the number the warning gives. The return answers the warning, and the
    // editor then opens as usual.
    players[3].onlineNow = 1;
    online.writePlayers(players);
    online.console.type("\rQ");
    runNpcEditor(online.run);
    const std::string& seen = online.console.transcript();
    std::size_t warning = seen.find("Warning: record 4 (Tamsin) is marked on-line");
    EXPECT_NE(warning, std::string::npos);
    EXPECT_LT(warning, seen.find("NPC (1 of 2)"));
}

// Gives records 1 to count a mail file whose one line names the record it was written for, so that
// a moved file can still be recognised.
void writeMail(const EditorFixture& f, int count) {
    for (int r = 1; r <= count; ++r)
        writeTextLines(f.disk, mailPath(f.host, r), {"mail of record " + std::to_string(r)});
}

// The first line of a record's mail, or "(none)" without a file, so that a missing mailbox can be
// compared like any other.
std::string mailOf(const EditorFixture& f, int r) {
    std::string path = mailPath(f.host, r);
    return fileExists(f.disk, path) ? readTextLines(f.disk, path).at(0) : "(none)";
}

TEST(NpcEditor, DeleteMovesTheMailWithItsPlayers) {
    NpcFile f;
    writeMail(f, 5);
    // D acts on Brakkus, record 3, at once. Records 4 and 5 move up to 3 and 4, and since a mail
    // file is found by its record number, their files have to follow.
    f.console.type("DQ");
    runNpcEditor(f.run);
    std::vector<PlayerRecord> players = f.players();
    ASSERT_EQ(players.size(), 4u);
    EXPECT_EQ(players[2].name, "Tamsin");
    EXPECT_EQ(players[3].name, "Mirela");
    EXPECT_EQ(mailOf(f, 1), "mail of record 1");
    EXPECT_EQ(mailOf(f, 2), "mail of record 2");
    EXPECT_EQ(mailOf(f, 3), "mail of record 4");
    EXPECT_EQ(mailOf(f, 4), "mail of record 5");
    EXPECT_EQ(mailOf(f, 5), "(none)") << "the former last place's file is gone";
    // The NPC before was none, so the one after is shown.
    EXPECT_EQ(f.console.text(1, 3, 12), "NPC (1 of 1)");
    EXPECT_EQ(f.console.text(14, 5, 6), "Mirela");
}

TEST(NpcEditor, DeleteLeavesNoMailUnderAnotherPlayersNumber) {
    NpcFile f;
    writeMail(f, 3); // records 4 and 5 have no mail
    f.console.type("DQ");
    runNpcEditor(f.run);
    EXPECT_EQ(mailOf(f, 2), "mail of record 2");
    // Tamsin moves from record 4 to 3 without a file of her own. Merely copying nothing would
    // leave her Brakkus's mail, so the file at 3 has to be removed.
    EXPECT_EQ(mailOf(f, 3), "(none)") << "Tamsin had none; the deleted NPC's mail is gone";
    EXPECT_EQ(mailOf(f, 4), "(none)");
}

// The Delete's save writes player.dat, then moves the mail behind the deleted NPC and
// removes the last place's file. Stopped at any of those writes (as a kill stops it), the
// next save or the next night finishes it: every mailbox is with its player, no mail lost;
// stopped at the first, nothing moved and nothing moves.
TEST(NpcEditor, ADeleteSaveStoppedAtAnyWriteIsFinishedByTheNextSaveOrNight) {
    enum class Next { save, night };
    int stops = 0;
    // Has no upper end: stopAt grows until a save runs through without being stopped, so each
    // write of the save gets its turn.
    for (int stopAt = 1;; ++stopAt) {
        bool stopped = false;
        // Each way of finishing starts from a fresh installation, so neither profits from what the
        // other has repaired.
        for (Next next : {Next::save, Next::night}) {
            SCOPED_TRACE("stopped at write " + std::to_string(stopAt) +
                         (next == Next::save ? ", then saved" : ", then a night"));
            NpcFile f;
            writeMail(f, 5);
            NpcEditorState state;
            // The editor's steps are called directly instead of through keys, so that the stop can
            // be set between the delete and the save and counts the writes of the save alone.
            ASSERT_TRUE(openNpcEditor(f.run, state));
            ASSERT_TRUE(deleteCurrentNpc(state)); // Brakkus, record 3
            f.disk.stopAtChange(stopAt);
            try {
                saveNpcEdits(f.run, state);
            } catch (const StoppedAtChange&) {
                stopped = true;
            }
            // Lifts the stop; otherwise the run that is to finish the work could itself be halted.
            f.disk.stopAtChange(0);
            // The save went through, so there is nothing to finish. This leaves the inner loop,
            // and the same test after it ends the outer one.
            if (!stopped) break;
            if (next == Next::save) {
                NpcEditorState again;
                ASSERT_TRUE(openNpcEditor(f.run, again));
                // The second save has no edits of its own. It must report a plain write, not a
                // merge or a set-aside, although the stopped save came before it.
                EXPECT_EQ(saveNpcEdits(f.run, again), NpcSaveOutcome::written);
            } else {
                ScreenConsole console;
                ScriptedRandom random;
                NightEvents unheard;
                FixedClock clock(testMoment);
                EngineRun run(console, random, f.disk, unheard, clock);
                // The night has to look in the same two places as the editor: the host directory
                // for player.dat and the mail, and the editor's directory for the record of the
                // unfinished save.
                run.config.wyrmholdPath = f.host;
                run.engineDirectory = f.run.editorDirectory;
                EXPECT_TRUE(settleStoppedNight(run));
            }
            // However the work was finished, the record must be gone, or a later run would take
            // the save for unfinished again.
            EXPECT_FALSE(fileExists(f.disk, f.file(saveRecordFile)));
            // Stopped this early, the delete is lost as a whole: five players, each with the mail
            // they had. From the second write on it has to be carried through instead.
            if (stopAt == 1) {
                EXPECT_EQ(readWholeFile(f.disk, f.host + "player.dat"), f.original);
                for (int r = 1; r <= 5; ++r)
                    EXPECT_EQ(mailOf(f, r), "mail of record " + std::to_string(r));
                continue;
            }
            // Deleting record 3 leaves four players. Files 1 and 2 stay, 4 becomes 3, 5 becomes 4,
            // and nothing may remain at 5.
            std::vector<PlayerRecord> players = f.players();
            ASSERT_EQ(players.size(), 4u);
            EXPECT_EQ(players[2].name, "Tamsin");
            const char* const mail[] = {"mail of record 1", "mail of record 2", "mail of record 4",
                                        "mail of record 5", "(none)"};
            for (int r = 1; r <= 5; ++r)
                EXPECT_EQ(mailOf(f, r), mail[r - 1]) << "record " << r;
        }
        if (!stopped) break;
        ++stops;
    }
    // player.dat, two mail files moved, the last place's removed, and the record itself
    EXPECT_EQ(stops, 5);

    // A Delete whose edits are set aside (the game added a player meanwhile) moves nothing.
    NpcFile g;
    writeMail(g, 5);
    NpcEditorState state;
    ASSERT_TRUE(openNpcEditor(g.run, state));
    ASSERT_TRUE(deleteCurrentNpc(state));
    std::vector<PlayerRecord> players = g.players();
    players.push_back(editorHuman("Newcomer"));
    g.writePlayers(players);
    // player.dat keeps its numbering when the edits are set aside. Moving the mail all the same
    // would hand it to the wrong players, so all five files must stay and no record of a save may
    // be left.
    EXPECT_EQ(saveNpcEdits(g.run, state), NpcSaveOutcome::setAside);
    EXPECT_EQ(g.players().size(), 6u);
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(mailOf(g, r), "mail of record " + std::to_string(r));
    EXPECT_FALSE(fileExists(g.disk, g.file(saveRecordFile)));
}

TEST(NpcEditor, DeletingTheLastNpcWritesTheFileAndLeaves) {
    NpcFile f;
    // The first D deletes Mirela and shows Brakkus, the second deletes him, and the return answers
    // the message that no NPC is left. There is no Q: the editor must save and leave by itself.
    f.console.type(">D"
                   "D\r");
    runNpcEditor(f.run);
    EXPECT_FALSE(f.console.inputLeft());
    std::vector<PlayerRecord> players = f.players();
    ASSERT_EQ(players.size(), 3u);
    for (const PlayerRecord& r : players)
        EXPECT_FALSE(isNpc(r)) << r.name;
    const std::string& seen = f.console.transcript();
    // Brakkus is also shown on opening, so the search for him starts only after Mirela has
    // appeared.
    std::size_t afterFirst = seen.find("0. Name    : Brakkus", seen.find("0. Name    : Mirela"));
    EXPECT_NE(afterFirst, std::string::npos) << "after Mirela, the NPC before her is shown";
    EXPECT_NE(seen.find("You have no NPCs!!!"), std::string::npos);
}

TEST(NpcEditor, QuitKeepsWhatTheGameWroteMeanwhile) {
    // The game changed a human: the human is kept as it is now, the NPC as edited.
    NpcFile f;
    NpcEditorState state;
    ASSERT_TRUE(openNpcEditor(f.run, state));
    // The table counts from 1 like the record numbers, so table[3] is the same player as
    // players()[2].
    state.table[3].name = "Brakkus II";
    std::vector<PlayerRecord> players = f.players();
    // Written after the editor read the file and before it saves, as a game running at the same
    // time would do.
    players[1].gold = 777;
    f.writePlayers(players);
    EXPECT_EQ(saveNpcEdits(f.run, state), NpcSaveOutcome::merged);
    EXPECT_EQ(f.players()[1].gold, 777);
    EXPECT_EQ(f.players()[2].name, "Brakkus II");

    // The game added a player: player.dat stays as it is; the NPCs are set aside.
    NpcFile g;
    NpcEditorState other;
    ASSERT_TRUE(openNpcEditor(g.run, other));
    other.table[3].name = "Brakkus II";
    players = g.players();
    players.push_back(editorHuman("Newcomer"));
    g.writePlayers(players);
    std::string grown = readWholeFile(g.disk, g.host + "player.dat");
    EXPECT_EQ(saveNpcEdits(g.run, other), NpcSaveOutcome::setAside);
    EXPECT_EQ(readWholeFile(g.disk, g.host + "player.dat"), grown);
    std::string aside = readWholeFile(g.disk, g.file(setAsideFile));
    // Both NPCs are set aside, the unedited Mirela too, and none of the humans.
    ASSERT_EQ(aside.size(), 2 * playerRecordSize) << "the two NPCs only";
    const auto* records = reinterpret_cast<const std::uint8_t*>(aside.data());
    EXPECT_EQ(decodePlayerRecord(records).name, "Brakkus II");
    EXPECT_EQ(decodePlayerRecord(records + playerRecordSize).name, "Mirela");

    // The game changed an NPC (a player fought it): the records cannot be merged either.
    NpcFile h;
    NpcEditorState third;
    ASSERT_TRUE(openNpcEditor(h.run, third));
    players = h.players();
    // Index 4 is Mirela. Nothing was edited in this editor, yet an NPC that changed on the disk is
    // enough to have the save set aside, and the game's value of 1 must survive.
    players[4].hitPoints = 1;
    h.writePlayers(players);
    EXPECT_EQ(saveNpcEdits(h.run, third), NpcSaveOutcome::setAside);
    EXPECT_EQ(h.players()[4].hitPoints, 1);
}

TEST(NpcEditor, TheSaveWaitsForARunningNightAndThenMerges) {
    NpcFile f;
    NpcEditorState state;
    ASSERT_TRUE(openNpcEditor(f.run, state));
    state.table[3].name = "Brakkus II";
    // Held by the test in place of a night's run. The name given here is the one the waiting
    // editor shows in its message.
    RunLock night = takeRunLock(f.run.editorDirectory, "brevock");
    // Starts with a value the test does not expect, so the check after the join can pass only if
    // the save has set it.
    NpcSaveOutcome outcome = NpcSaveOutcome::setAside;
    // On a thread of its own because the call does not return while the lock is held; the test has
    // to go on in order to release it.
    std::thread save([&] { outcome = saveNpcEdits(f.run, state); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The night is still running: nothing written yet. It then saves what its humans did.
    EXPECT_EQ(f.players()[2].name, "Brakkus");
    std::vector<PlayerRecord> players = f.players();
    // Changed while the lock is still held. The save must therefore compare with the file as it is
    // once it gets the lock, or this gold would be lost.
    players[1].gold = 777;
    f.writePlayers(players);
    // Must come before the join: the save waits for the lock, and joining first would leave both
    // waiting for each other.
    night.release();
    save.join();
    EXPECT_EQ(outcome, NpcSaveOutcome::merged);
    EXPECT_EQ(f.players()[1].gold, 777);
    EXPECT_EQ(f.players()[2].name, "Brakkus II");
    EXPECT_NE(f.console.transcript().find("Waiting for brevock (process "), std::string::npos)
        << f.console.transcript();
}

} // namespace
