/*
 * Checks how one night works through a table of players: NPC records are repaired, the meters
 * decide who goes out, and an NPC that does runs its day from the hand-over of a child through
 * forest and fights to the bank. Most tests fill the table, queue the expected draws, run the
 * scheduler or one of its steps, then compare records, screen and mail. A queued pair is a range
 * and the answer drawn from it, so the script must follow the order in which the day draws. The
 * table counts from 1: records[0] is table[1]. One test runs the whole program on prepared files
 * instead.
 */
#include "activities.h"
#include "engine_run.h"
#include "memory_file_system.h"
#include "npc_day_fixture.h"
#include "sample_world.h"
#include "scheduler.h"
#include "status_screen.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The meters are stored without repair. Narrowing to int8 keeps small values such as -1, 0 or 11
// as they are, so a test can hand the scheduler broken meters.
PlayerRecord npcWithMeters(const std::string& name, int blood, int talkative, int romance) {
    PlayerRecord npc = sampleNpc(name, 3, false);
    npc.bloodLevel = static_cast<std::int8_t>(blood);
    npc.talkativeLevel = static_cast<std::int8_t>(talkative);
    npc.romanceLevel = static_cast<std::int8_t>(romance);
    return npc;
}

// A night with the NPCs' temperament deciding, in a scratch host directory.
struct Night {
    // Members are initialised in the order of their declaration, not of this list. run is built
    // from the others and so has to stay the last member, and status has to stay below screen.
    Night() : run(screen, random, disk, status, clock) {
        run.config.wyrmholdPath = scratch.path() + "/";
        run.config.runEveryDay = false;
        // A lastDayPlayed of 42 after a run shows that the scheduler stamped the record.
        run.dayNumber = 42;
    }
    MemoryFolder scratch;
    MemoryFileSystem disk;
    ScreenConsole screen;
    ScriptedRandom random;
    StatusScreen status{screen};
    FixedClock clock{testMoment};
    EngineRun run;
};

// Mail, romance and the bar draw what they must and change nothing: no random or attachment
// mail, no phrase worth a bar file, no woman to court. The romantic message draws first.
void quietenSocialSteps(Night& night) {
    // Set before the enginePath calls below, so that the settings land in the scratch directory
    // the run works with.
    night.run.engineDirectory = night.run.config.wyrmholdPath;
    writeTextLines(night.disk, night.run.enginePath("aimail.cfg"), {"200"});
    writeTextLines(night.disk, night.run.enginePath("attached.cfg"), {"NEVER"});
    writeTextLines(night.disk, night.run.enginePath("phrases.txt"), {"0"});
    // Answers are used up in the order they were queued, so a test has to call this helper before
    // it queues the draws of later steps.
    night.random.add(1, 0); // a romantic message, but there is no woman to send it to
}

// Bar and inn after the shops: bar.txt is missing, so the words are lost; no inn.
void scriptQuietBarAndInn(Night& night) {
    // Even a quiet evening takes four draws, two of them with a range of 0. Leaving one out would
    // shift the answers meant for the player fights that follow.
    night.random.add(3, 0);
    night.random.add(0, 0);
    night.random.add(0, 0);
    night.random.add(3, 0);
}

} // namespace

TEST(Scheduler, TableWithoutNpcsLeavesTheProgressAtZero) {
    Night night;
    PlayerRecord human = sampleHuman("Bert", 5);
    human.lastDayPlayed = 7;
    human.hitPoints = 1;
    night.run.table.records = {sampleHuman("Ada", 2), human};
    // The frame and the zero are drawn before the transcript is copied, so the comparison shows
    // just what runAllNpcs adds, which has to be nothing when there is no NPC to count.
    drawStatusFrame(night.screen);
    showProgress(night.screen, 0);
    const std::string before = night.screen.transcript();
    runAllNpcs(night.run);
    EXPECT_EQ(night.screen.transcript(), before);
    // The human keeps day 7 and a single hit point although the night is day 42: repair and the
    // day stamp are for NPCs.
    EXPECT_EQ(night.run.table[2].lastDayPlayed, 7);
    EXPECT_EQ(night.run.table[2].hitPoints, 1);
}

TEST(Scheduler, NpcsThatStayHomeAreStillRepairedAndHumansAreLeftAlone) {
    Night night;
    PlayerRecord human = sampleHuman("Ada", 2);
    human.gold = -5;
    human.hitPoints = 1;
    human.lastDayPlayed = 7;
    // Meters of 0, 9 and 3 are all out of range and become 1, 1 and 5, so this NPC draws from the
    // same range of 3 as Calm, whose meters already hold those values.
    PlayerRecord broke = npcWithMeters("Broke", 0, 9, 3);
    broke.gold = -5;
    broke.bank = -7;
    broke.experience = -1;
    broke.hitPoints = 3;
    broke.hitPointsMax = 40;
    broke.dead = 5;
    broke.protectionFlag = 5;
    broke.lastDayPlayed = 1;
    PlayerRecord calm = npcWithMeters("Calm", 1, 1, 5);
    calm.gold = 900;
    calm.experience = 0;
    // Humans and NPCs alternate, which puts the NPCs in records 2 and 4. A mix-up between the
    // number of an NPC and the number of its record would touch a human.
    night.run.table.records = {human, broke, human, calm};
    // Meters of 1, 1 and 5 allow draws 0 to 2, never the 10 that lets an NPC out.
    night.random.add(3, 2);
    night.random.add(3, 0);
    drawStatusFrame(night.screen);
    runAllNpcs(night.run);
    EXPECT_TRUE(night.random.finished());

    const PlayerRecord& b = night.run.table[2];
    EXPECT_EQ(b.bloodLevel, 1);
    EXPECT_EQ(b.talkativeLevel, 1);
    EXPECT_EQ(b.romanceLevel, 5);
    // Negative gold and bank are raised to 0, but negative experience becomes 10. Calm's
    // experience of 0 stays 0, so zero itself is not repaired.
    EXPECT_EQ(b.gold, 0);
    EXPECT_EQ(b.bank, 0);
    EXPECT_EQ(b.experience, 10);
    // Staying home does not prevent healing: hit points go from 3 to the maximum of 40, and the
    // dead flag is cleared.
    EXPECT_EQ(b.hitPoints, 40);
    EXPECT_EQ(b.dead, 0);
    EXPECT_EQ(b.lastDayPlayed, 42);
    EXPECT_EQ(b.protectionFlag, 5); // only a day taken part in ends the protection

    const PlayerRecord& c = night.run.table[4];
    EXPECT_EQ(c.gold, 900);
    EXPECT_EQ(c.experience, 0);
    EXPECT_EQ(c.lastDayPlayed, 42);

    for (int record : {1, 3}) {
        EXPECT_EQ(night.run.table[record].gold, -5);
        EXPECT_EQ(night.run.table[record].hitPoints, 1);
        EXPECT_EQ(night.run.table[record].lastDayPlayed, 7);
    }

    // Five cells are read on purpose: the name worked on before, Broke, has five letters, and its
    // last one must not remain behind the shorter Calm.
    EXPECT_EQ(night.screen.text(24, 2, 5), "Calm ");
    EXPECT_EQ(night.screen.cell(24, 2).colour, 14);
    const std::string& shown = night.screen.transcript();
    // The second search starts where the first one hit, so 100% has to follow 50%: one NPC of two
    // done, then both.
    std::size_t half = shown.find("50% Done");
    ASSERT_NE(half, std::string::npos);
    EXPECT_NE(shown.find("100% Done", half), std::string::npos);
}

// A blood or talkative meter outside 1 to 5 falls back to 1, and a romance meter outside 5 to 10
// falls back to 5. It is a reset and not a clamp: a 6 turns into 1, not into 5.
TEST(Scheduler, MetersAreRepairedBeforeTheyDecide) {
    struct Case {
        int blood, talkative, romance;
        int repairedBlood, repairedTalkative, repairedRomance;
    };
    const Case cases[] = {
        {3, 2, 3, 3, 2, 5},   {6, 0, 11, 1, 1, 5}, {-1, 5, 4, 1, 5, 5},
        {5, 5, 10, 5, 5, 10}, {1, 1, 5, 1, 1, 5},  {2, 6, 9, 2, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blood) + " " + std::to_string(c.talkative) + " " +
                     std::to_string(c.romance));
        Night night;
        night.run.table.records = {npcWithMeters("Ona", c.blood, c.talkative, c.romance)};
        int sum = c.repairedBlood + c.repairedTalkative + c.repairedRomance;
        // The range of the draw proves the order of the steps. Meters of 6, 0 and 11 add up to 17
        // and would draw from 13; repaired to 1, 1 and 5 they add up to 7 and draw from 3. The
        // answer 0 keeps the NPC at home.
        night.random.add(sum - 4, 0);
        runAllNpcs(night.run);
        EXPECT_TRUE(night.random.finished());
        const PlayerRecord& npc = night.run.table[1];
        EXPECT_EQ(npc.bloodLevel, c.repairedBlood);
        EXPECT_EQ(npc.talkativeLevel, c.repairedTalkative);
        EXPECT_EQ(npc.romanceLevel, c.repairedRomance);
    }
}

TEST(Scheduler, LevelsOutsideOneToTwelveAreBroughtIntoRange) {
    struct Case {
        int level, repaired;
    };
    // Levels are moved to the nearer end of the range, unlike the meters: 13 and 300 become 12,
    // while 0 and -4 become 1.
    const Case cases[] = {{0, 1}, {-4, 1}, {1, 1}, {7, 7}, {12, 12}, {13, 12}, {300, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Night night;
        PlayerRecord npc = npcWithMeters("Ona", 1, 1, 5);
        npc.level = static_cast<std::int16_t>(c.level);
        night.run.table.records = {npc};
        night.random.add(3, 0); // stays home: the repair does not wait for the day to start
        runAllNpcs(night.run);
        EXPECT_TRUE(night.random.finished());
        EXPECT_EQ(night.run.table[1].level, c.repaired);
    }
}

// The range is the sum of the meters less 4, and a draw of 10 or more lets the NPC out. Meters of
// 5, 5 and 10 give draws 0 to 15; 3, 3 and 8 give 0 to 9, so even the highest draw stays home. A
// sum below 15 therefore never goes out unless runEveryDay is set.
TEST(Scheduler, TemperamentDecidesWhoTakesPart) {
    struct Case {
        int blood, talkative, romance;
        bool runEveryDay;
        int draw; // -1: no draw expected
        bool takesPart;
    };
    const Case cases[] = {
        {1, 1, 5, false, 0, false},  {1, 1, 5, false, 2, false},  {5, 5, 10, false, 9, false},
        {5, 5, 10, false, 10, true}, {5, 5, 10, false, 15, true}, {3, 3, 8, false, 9, false},
        {4, 5, 10, false, 10, true}, {1, 1, 5, true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blood + c.talkative + c.romance) + " draws " +
                     std::to_string(c.draw));
        Night night;
        night.run.config.runEveryDay = c.runEveryDay;
        night.run.table.records = {npcWithMeters("Ona", c.blood, c.talkative, c.romance)};
        // npcTakesPart is called directly, without runAllNpcs to choose the record, so the turn
        // has to be pointed at the NPC here.
        night.run.turn.record = 1;
        // runEveryDay settles the question without a draw, so nothing is queued for that case.
        if (c.draw >= 0) night.random.add(c.blood + c.talkative + c.romance - 4, c.draw);
        EXPECT_EQ(npcTakesPart(night.run), c.takesPart);
        EXPECT_TRUE(night.random.finished());
    }
}

// A hand-over needs the switch on, a mother who is not male, a lover number from 1 up to but not
// including the last record, and a draw of 0 out of 3. The draw comes last: where an earlier
// condition fails, no draw is expected. Record 4 exists in this table, yet as the last record it
// counts like no lover at all.
TEST(Scheduler, UnfitMotherHandsHerChildToTheFather) {
    const std::string separator =
        "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
    const Lines note = {"",
                        "  `2A Note From the `$Department of Social Services",
                        separator,
                        "`%  `2Mira`% has been deemed an unfit mother",
                        "`%  by our chief investigator.  Her child has been turned over",
                        "`%  to you, the father.  Please take good care of the child.",
                        "`%"};
    struct Case {
        std::string name;
        bool handOverKids;
        int sex;
        int loverNumber;
        int draw;         // -1: no draw expected
        int fatherRecord; // 0: nobody gets a child
    };
    // Records: 1 and 3 are humans, 2 the mother, 4 another human; four records in all.
    const Case cases[] = {
        {"father in record 1", true, 5, 1, 0, 1},
        {"father in record 3", true, 5, 3, 0, 3},
        {"draw of 1", true, 5, 1, 1, 0},
        {"draw of 2", true, 5, 1, 2, 0},
        {"father in the last record", true, 5, 4, -1, 0},
        {"lover beyond the table", true, 5, 9, -1, 0},
        {"no lover", true, 5, 0, -1, 0},
        {"negative lover", true, 5, -1, -1, 0},
        {"male NPC", true, 0, 1, -1, 0},
        {"hand-over switched off", false, 5, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Night night;
        night.run.config.handOverKids = c.handOverKids;
        PlayerRecord mother = npcWithMeters("Mira", 5, 5, 10);
        mother.sex = static_cast<std::uint8_t>(c.sex);
        mother.loverNumber = static_cast<std::int16_t>(c.loverNumber);
        mother.kids = 2;
        mother.protectionFlag = 5;
        night.run.table.records = {sampleHuman("Ada", 2), mother, sampleHuman("Bert", 3),
                                   sampleHuman("Cole", 4)};
        // startActiveDay works on the record of the current turn, here the mother in record 2.
        night.run.turn.record = 2;
        if (c.draw >= 0) night.random.add(3, c.draw);
        startActiveDay(night.run);
        EXPECT_TRUE(night.random.finished());

        // Starting the day ends the protection in all these cases, with or without a hand-over.
        // The mother keeps both kids and her lover number, so her record does not show that a
        // child was handed over.
        EXPECT_EQ(night.run.table[2].protectionFlag, 0);
        EXPECT_EQ(night.run.table[2].kids, 2);
        EXPECT_EQ(night.run.table[2].loverNumber, c.loverNumber);
        for (int record = 1; record <= 4; ++record) {
            // Mail files count from 0 and records from 1: the father in record 3 reads mail2.dat.
            const std::string mail = night.scratch / ("mail" + std::to_string(record - 1) + ".dat");
            if (record == c.fatherRecord) {
                ASSERT_TRUE(night.disk.status(mail).exists);
                EXPECT_EQ(readTextLines(night.disk, mail), note);
                EXPECT_EQ(night.run.table[record].kids, 1);
            } else {
                EXPECT_FALSE(night.disk.status(mail).exists) << record;
                // The mother is left out because she starts with two kids; the humans without a
                // hand-over must still have none.
                if (record != 2) {
                    EXPECT_EQ(night.run.table[record].kids, 0) << record;
                }
            }
        }
    }
}

TEST(Scheduler, SameMotherMayHandOverAgainBehindEarlierMail) {
    Night night;
    night.run.config.handOverKids = true;
    PlayerRecord mother = npcWithMeters("Mira", 5, 5, 10);
    mother.sex = 5;
    mother.loverNumber = 1;
    night.run.table.records = {sampleHuman("Ada", 2), mother};
    night.run.turn.record = 2;
    writeTextLines(night.disk, night.scratch / "mail0.dat", {"earlier mail"});
    night.random.add(3, 0);
    night.random.add(3, 0);
    // The same record starts its day twice, and each start uses one of the queued zeros. The
    // father gains one child each time, hence two in the end.
    startActiveDay(night.run);
    startActiveDay(night.run);
    Lines mail = readTextLines(night.disk, night.scratch / "mail0.dat");
    // One earlier line and two notes of seven lines make 15. The notes begin at index 1 and 8, so
    // indexes 4 and 11 both hold the fourth line, the one that names the mother.
    ASSERT_EQ(mail.size(), 15u);
    EXPECT_EQ(mail[0], "earlier mail");
    EXPECT_EQ(mail[4], mail[11]);
    EXPECT_EQ(night.run.table[1].kids, 2);
}

TEST(Scheduler, EngineRunsANightOnTheSampleWorldWithItsStatusScreen) {
    ScratchFolder folder;
    SampleWorldOptions options;
    options.humans = 3;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    // NPCs whose meters never let them out, so only the scheduler touches them.
    PlayerRecord restless = npcWithMeters("Restless", 0, 0, 0);
    restless.gold = -50;
    restless.hitPoints = 2;
    restless.lastDayPlayed = 3;
    PlayerRecord quiet = npcWithMeters("Quiet", 1, 1, 5);
    quiet.lastDayPlayed = 3;
    std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
    // Appended last, so the checks can find both by counting back from the end, whatever the
    // sample world placed before them.
    records.push_back(restless);
    records.push_back(quiet);
    writePlayerFile(testDisk(), world.hostDirectory, records);
    Lines settings = readTextLines(testDisk(), world.engineDirectory + "brevock.cfg");
    // at() throws when the settings have fewer than ten lines, where operator[] would write past
    // the end.
    settings.at(9) = "FALSE"; // runEveryDay: the meters decide
    writeTextLines(testDisk(), world.engineDirectory + "brevock.cfg", settings);

    // The seed makes the run repeatable, but these checks do not depend on it: both NPCs draw from
    // a range of 3 and cannot reach 10.
    ProgramResult result =
        runProgram("brevock", {}, world.engineDirectory, "", {{"BREVOCK_SEED", "7"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Working on Player"), std::string::npos);
    EXPECT_NE(result.out.find("Restless"), std::string::npos);
    EXPECT_NE(result.out.find("100% Done"), std::string::npos);

    std::vector<PlayerRecord> after = readPlayerFile(testDisk(), world.hostDirectory);
    ASSERT_EQ(after.size(), records.size());
    const PlayerRecord& r = after[after.size() - 2];
    EXPECT_EQ(r.name, "Restless");
    EXPECT_EQ(r.gold, 0);
    EXPECT_EQ(r.hitPoints, r.hitPointsMax);
    // Meters of 0, 0 and 0 are repaired to 1, 1 and 5, which add up to 7.
    EXPECT_EQ(r.bloodLevel + r.talkativeLevel + r.romanceLevel, 7);
    EXPECT_EQ(r.lastDayPlayed, options.dayNumber);
    EXPECT_EQ(after.back().lastDayPlayed, options.dayNumber);
}

TEST(Scheduler, TheBankFollowsALostPlayerFight) {
    Night night;
    // A day in which only the player fight and the bank can do anything: no forest turns,
    // no master, the best weapon already, level 1 (no dragon), no stat points.
    night.run.config.runEveryDay = true;
    night.run.config.playerFightsPerDay = 1;
    night.run.logSwitches.logPlayerFights = false;
    PlayerRecord brute = sampleHuman("Brute", 1);
    brute.strength = 200;
    brute.defense = 100;
    brute.hitPoints = brute.hitPointsMax = 500;
    PlayerRecord npc = npcWithMeters("Loser", 1, 1, 5);
    npc.level = 1;
    npc.weaponNumber = 15;
    npc.statPoints = 0;
    npc.gold = 300;
    npc.bank = 1000;
    npc.hitPointsMax = 20;
    night.run.table.records = {brute, npc};
    quietenSocialSteps(night);
    // The script follows the day: romance, bar and inn, player fight. The bank comes last and
    // takes no draw, so its result alone shows that it was reached.
    scriptQuietBarAndInn(night);
    night.random.add(1, 0); // no wider range
    night.random.add(1, 0); // no more fights
    night.random.add(2, 1); // the attempt on Brute goes on
    night.random.add(19, 0);
    night.random.add(2, 0); // the NPC's plain blow
    night.random.add(19, 0);
    night.random.add(2, 0); // Brute's blow fells it
    night.random.add(1, 0); // too quiet to announce the defeat
    runAllNpcs(night.run);
    EXPECT_TRUE(night.random.finished());

    const PlayerRecord& loser = night.run.table[2];
    // The NPC is dead and has lost the gold it carried, but a lost player fight does not end the
    // day as a death in the forest or against the dragon does.
    EXPECT_EQ(loser.dead, 5);
    EXPECT_EQ(loser.gold, 0);
    // brute is the local copy from before the run, so its gold is still the starting amount.
    EXPECT_EQ(night.run.table[1].gold, brute.gold + 300) << "the winner takes the gold carried";
    // The bank step still came: more than 1 x 400 in the bank buys protection.
    EXPECT_EQ(loser.bank, 600);
    EXPECT_EQ(loser.protectionFlag, 5);
}

namespace {

// An eager NPC of the given level whose day only the forest, the dragon and the bank can
// change: no mail, no stat points, the best weapon already, no master, no player fights.
PlayerRecord npcForTheDay(int level) {
    PlayerRecord npc = npcWithMeters("Dusk", 1, 1, 5);
    npc.level = static_cast<std::int16_t>(level);
    // Low hit points and a defense of 1 let a single exchange kill this NPC. The 300 gold and 1000
    // in the bank show afterwards whether the day got as far as the bank.
    npc.hitPoints = npc.hitPointsMax = 20;
    npc.strength = 10;
    npc.defense = 1;
    npc.weaponNumber = 15;
    npc.statPoints = 0;
    npc.gold = 300;
    npc.bank = 1000;
    npc.experience = 1000;
    return npc;
}

// Call this before queueing anything else, since quietenSocialSteps queues the first draw of the
// day; with runEveryDay set, no temperament draw precedes it. forestTurns is narrowed to a byte
// and has to stay within 0 to 255.
void startEagerDay(Night& night, int forestTurns) {
    quietenSocialSteps(night);
    night.run.config.runEveryDay = true;
    night.run.config.forestFightsPerDay = static_cast<std::uint8_t>(forestTurns);
    night.run.config.levelsPerDay = 0;
    night.run.config.playerFightsPerDay = 0;
    night.run.logSwitches.logMonsterKills = false;
}

} // namespace

TEST(Scheduler, ADeathEndsTheDayBeforeTheDragonAndTheShops) {
    // A level-12 NPC killed in the forest meets no dragon; one killed by the dragon goes
    // neither shopping nor to the bank. Any step after the death would draw past the script.
    for (bool inTheForest : {true, false}) {
        SCOPED_TRACE(inTheForest ? "killed in the forest" : "killed by the dragon");
        Night night;
        // With no forest turns the NPC reaches the dragon alive; with one turn it has to die
        // before that.
        startEagerDay(night, inTheForest ? 1 : 0);
        // All entries are alike, so the fight is the same whichever monster is met.
        std::vector<Monster> monsters(static_cast<std::size_t>(highestLevel * 11),
                                      Monster{"Ghast", 5000, 1, 1, 30000});
        writeMonsterFile(night.disk, night.run.hostDirectory(), monsters);
        night.run.table.records = {npcForTheDay(highestLevel)};
        if (inTheForest) {
            night.random.add(25, 0); // a monster
            night.random.add(9, 0);
        }
        for (int blow = 0; blow < 2; ++blow) { // one exchange fells the NPC
            night.random.add(20, 0);
            night.random.add(1, 0);
        }
        runAllNpcs(night.run);
        EXPECT_TRUE(night.random.finished());
        const PlayerRecord& npc = night.run.table[1];
        EXPECT_EQ(npc.dead, deadFlag);
        // A death takes the gold carried and a tenth of the experience, 1000 down to 900, but
        // neither the bank nor the level.
        EXPECT_EQ(npc.gold, 0);
        EXPECT_EQ(npc.bank, 1000) << "no shop and no bank after a death";
        EXPECT_EQ(npc.experience, 900);
        EXPECT_EQ(npc.level, highestLevel);
    }
}

TEST(Scheduler, StatPointsFoundInTheForestAreSpentTheSameDay) {
    Night night;
    startEagerDay(night, 1);
    night.run.table.records = {npcForTheDay(1)};
    night.random.add(25, 5); // a stat point
    // The NPC starts without stat points, so this draw comes from the one just found. The answer 2
    // raises strength from 10 to 11.
    night.random.add(3, 2);  // spent after the forest: strength
    scriptQuietBarAndInn(night);
    // These two draws are made even though playerFightsPerDay is 0.
    night.random.add(1, 0); // the player fights' calm draws
    night.random.add(1, 0);
    runAllNpcs(night.run);
    EXPECT_TRUE(night.random.finished());
    const PlayerRecord& npc = night.run.table[1];
    EXPECT_EQ(npc.statPoints, 0);
    EXPECT_EQ(npc.strength, 11);
    // The 300 gold carried joins the 1000 in the bank, then 400 buys protection at level 1, which
    // leaves 900.
    EXPECT_EQ(npc.bank, 1300 - 400) << "the day reached the bank";
    EXPECT_EQ(npc.protectionFlag, protectedFlag);
}
