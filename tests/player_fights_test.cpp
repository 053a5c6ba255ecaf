// Player fights: who is attacked, how a fight goes, and what the winner, the loser, the
// mailboxes, the news and the bars get out of it.

#include "activities.h"
#include "combat.h"
#include "console.h"
#include "engine_run.h"
#include "io_error.h"
#include "mail_files.h"
#include "memory_file_system.h"
#include "news_and_bars.h"
#include "player_fights.h"
#include "random.h"
#include "status_screen.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const std::string npcName = "Grimble";

// Every fighter hits for 40 + roll: strength 50 less a fifth. Defence 10 takes 10 off.
PlayerRecord fighter(const std::string& name, int level) {
    PlayerRecord r;
    r.name = name;
    r.realName = "a human player";
    r.level = static_cast<std::int16_t>(level);
    r.strength = 50;
    r.defense = 10;
    r.hitPoints = r.hitPointsMax = 100;
    r.experience = 1000;
    r.gold = 500;
    r.talkativeLevel = 1;
    r.bloodLevel = 1;
    return r;
}

PlayerRecord npcFighter(int level) {
    PlayerRecord r = fighter(npcName, level);
    r.realName = npcMarker;
    return r;
}

// Tests script the random draws in advance, in the order fightPlayers() asks for them: the
// bloodLevel draws, a coin per candidate considered, two draws per blow, then the phrase if fight
// news is on, and the talkativeLevel draw. Checking random.finished() afterwards shows that no
// scripted draw was left over, so a step that was skipped is noticed even when the records look
// right. Changing the order of draws in the fights means changing these scripts too.
class PlayerFights : public ::testing::Test {
  protected:
    PlayerFights() {
        run.config.wyrmholdPath = host;
        run.config.levelRange = 2;
        run.config.playerFightsPerDay = 5;
        // Off by default because fight news costs a phrase draw; a test that switches it on must
        // script that draw as well.
        run.logSwitches.logPlayerFights = false;
        run.popupTexts.winText = "`%I have sent %N to the healers!";
        run.popupTexts.loseText = "`%%N got lucky this time.";
        run.popupTexts.winMailText = "Better luck next time.";
        run.popupTexts.loseMailText = "You fought well.";
        run.turn.alive = true;
        writeTextLines(disk, host + "lognow.txt", {});
        writeTextLines(disk, host + "bar.txt", {});
        writeTextLines(disk, host + "darkbar.txt", {});
        // A phrase file holds a title, the number of phrases, then the phrases. In both files `e
        // becomes the opponent and `g the NPC, whoever won.
        writeTextLines(disk, host + "goodsay.dat", {"Victories", "1", "`e fell before `g."});
        writeTextLines(disk, host + "badsay.dat", {"Defeats", "1", "`e swatted `g like a fly."});
    }

    // The table in record order; the NPC whose day it is sits at npcRecord.
    void setTable(std::vector<PlayerRecord> records, int npcRecord) {
        // Records are numbered from 1, so the first element is record 1. The turn's alive flag
        // stays as it was, and a case that may follow a defeat has to set it again.
        run.table.records = std::move(records);
        run.turn.record = npcRecord;
    }
    PlayerRecord& record(int n) { return run.table[n]; }
    std::vector<std::string> mailOf(int n) { return readTextLines(disk, mailPath(host, n)); }
    std::vector<std::string> news() { return readTextLines(disk, host + "lognow.txt"); }

    // A calm NPC (bloodLevel 1) never widens its range nor adds fights.
    void calmStart() {
        // Both draws are over bloodLevel 1: the first for the level range, the second for the
        // number of fights. A result below 2 asks for no further draw.
        random.add(1, 0);
        random.add(1, 0);
    }
    // The coin comes before anything else about a candidate that is in range, so it is also drawn
    // for the NPC itself and for a victim whose protection proves too dear.
    void attempt(bool goesOn) { random.add(2, goesOn ? 1 : 0); }
    // One blow: the power-move draw (over 20 - the NPC's bloodLevel 1) and the roll.
    void blow(bool powerMove, int roll) {
        random.add(19, powerMove ? 6 : 0);
        // The draw counts from 0 and the roll from 1, and the range is the number of records. The
        // table must therefore be set before a blow is scripted; with two records only rolls 1 and
        // 2 are possible.
        random.add(run.playerCount(), roll - 1);
    }
    // One exchange of plain blows with the lowest roll: 31 against defence 10.
    void plainExchange() {
        // The NPC strikes first: 50 - 10 + 1 - 10 = 31. The opponent's answer is drawn even if
        // that blow has already felled it.
        blow(false, 1);
        blow(false, 1);
    }
    // A blow of the NPC that fells a fresh fighter of 20 hit points, answered by one that
    // leaves the NPC standing; then the NPC keeps quiet about it (talkativeLevel 1).
    void quickWin() {
        plainExchange();
        random.add(1, 0);
    }

    // The order of these members matters, as they are initialised from top to bottom: host needs
    // folder, screen needs console, and run is built from the console, random, disk, screen and
    // clock above it.
    MemoryFolder folder;
    MemoryFileSystem disk;
    std::string host = folder.path() + "/";
    ScreenConsole console;
    ScriptedRandom random;
    StatusScreen screen{console};
    FixedClock clock{testMoment};
    EngineRun run{console, random, disk, screen, clock};
};

TEST_F(PlayerFights, CandidatesAreTakenInRecordOrderAndTheNpcPassesOverItself) {
    PlayerRecord deleted = fighter("X", 5);
    PlayerRecord rehab = fighter("Sober Sam", 5);
    rehab.realName = "Rehab";
    PlayerRecord dead = fighter("Late Lars", 5);
    dead.dead = 5;
    PlayerRecord tooHigh = fighter("High Hilda", 8);
    PlayerRecord below = fighter("Low Lem", 3);
    below.hitPoints = 20;
    PlayerRecord above = fighter("Up Ulla", 7);
    // Records 1 to 4 are passed over before a coin is drawn: the name X, the real name Rehab, the
    // dead flag, and level 8, which is three above the NPC with a range of two. Only records 5 to
    // 7 use up scripted attempts.
    setTable({deleted, rehab, dead, tooHigh, below, npcFighter(5), above}, 6);

    calmStart();
    attempt(true); // Low Lem, two levels below
    quickWin();
    attempt(true);  // the NPC itself: an attempt without a fight
    attempt(false); // Up Ulla, two levels above: the coin says no
    fightPlayers(run);

    EXPECT_TRUE(random.finished());
    EXPECT_EQ(record(5).dead, 5);
    EXPECT_EQ(record(7).dead, 0);
    for (int untouched : {1, 2, 3, 4, 6, 7})
        EXPECT_FALSE(disk.status(mailPath(host, untouched)).exists);
    EXPECT_EQ(record(6).playerKills, 1);
}

TEST_F(PlayerFights, QuotaOfThreeConsidersOnlyTheFirstThreeCandidates) {
    std::vector<PlayerRecord> records;
    for (int i = 1; i <= 10; ++i) {
        records.push_back(fighter("Rival " + std::to_string(i), 5));
        records.back().hitPoints = 20;
    }
    records.push_back(npcFighter(5));
    setTable(records, 11);
    run.config.playerFightsPerDay = 3;

    calmStart();
    attempt(true);
    quickWin();
    // A refused attempt still takes a place in the quota. Rival 2 is the second of the three, so
    // the third coin belongs to Rival 3 and Rival 4 is never considered.
    attempt(false);
    attempt(true);
    quickWin();
    fightPlayers(run);

    EXPECT_TRUE(random.finished());
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(record(n).dead, n == 1 || n == 3 ? 5 : 0) << n;
}

TEST_F(PlayerFights, BloodthirstyNpcsWidenTheRangeAndFightMoreForTheWholeRun) {
    struct Case {
        int rangeDraw, rangeIncrease, fightsDraw, fightsIncrease;
        int startRange, startFights, range, fights;
    };
    const Case cases[] = {
        {1, 0, 1, 0, 2, 0, 2, 0},         // draws below 2 add nothing
        {2, 3, 4, 1, 2, 0, 5, 1},         // a draw of 2 or more adds a second draw
        {4, 4, 2, 4, 253, 252, 255, 255}, // the 8-bit settings stop at 255
    };
    for (const Case& c : cases) {
        setTable({npcFighter(5)}, 1);
        record(1).bloodLevel = 5;
        // The increase outlives one NPC's day and is kept apart from the configuration. Without
        // this reset the 3 levels and 1 fight of the second case would be added again in the
        // third.
        run.growth = {};
        run.config.levelRange = static_cast<std::uint8_t>(c.startRange);
        run.config.playerFightsPerDay = static_cast<std::uint8_t>(c.startFights);
        random.add(5, c.rangeDraw);
        if (c.rangeDraw >= 2) random.add(5, c.rangeIncrease);
        random.add(5, c.fightsDraw);
        if (c.fightsDraw >= 2) random.add(5, c.fightsIncrease);
        // With a quota of 0 no candidate is considered and no coin drawn. A quota of 255 still
        // gives a single coin, because the table holds one record.
        if (c.fights > 0) attempt(false); // the NPC is its own only candidate
        fightPlayers(run);
        EXPECT_TRUE(random.finished()) << c.startRange;
        EXPECT_EQ(run.levelRange(), c.range);
        EXPECT_EQ(run.playerFightsPerDay(), c.fights);
        EXPECT_EQ(run.config.levelRange, c.startRange) << "brevock.cfg's settings stay";
    }
}

TEST_F(PlayerFights, TheWiderRangeAppliesToTheSameNpcsCandidates) {
    PlayerRecord far = fighter("Far Fenna", 9);
    far.hitPoints = 20;
    setTable({far, npcFighter(5)}, 2);
    record(2).bloodLevel = 5;
    random.add(5, 2);
    random.add(5, 2); // range 2 + 2 reaches level 9
    random.add(5, 0);
    attempt(true);
    // The helper blow() fixes the power-move range at 19, which fits bloodLevel 1 only. Here it is
    // 20 - 5 = 15, so both blows are spelled out; the roll is still drawn over the two records.
    random.add(15, 0);
    random.add(2, 0);
    random.add(15, 0);
    random.add(2, 0);
    random.add(1, 0); // talkativeLevel 1 of the NPC keeps it quiet
    attempt(false);
    fightPlayers(run);
    EXPECT_TRUE(random.finished());
    EXPECT_EQ(record(1).dead, 5);
}

TEST_F(PlayerFights, ProtectionIsPaidFromGoldAndBankOrTheVictimIsPassedOver) {
    struct Case {
        std::int32_t gold, bank;
        bool fights;
        std::int32_t goldAfter;
    };
    // The price for this victim is 16800. Gold and bank are put together first: 10000 + 6800 just
    // pays it, and 20000 + 500 leaves 3700. With 10000 + 6799 one coin is missing and there is no
    // fight, yet the bank has already been moved into gold, which is why 16799 is expected there.
    const Case cases[] = {
        {16800, 0, true, 0},
        {10000, 6800, true, 0},
        {10000, 6799, false, 16799},
        {20000, 500, true, 3700},
    };
    for (const Case& c : cases) {
        PlayerRecord guarded = fighter("Guarded Gus", 7);
        guarded.protectionFlag = 5;
        guarded.hitPoints = 20;
        // The winner takes the loser's gold, so an empty purse keeps the NPC's final gold down to
        // what the protection left over.
        guarded.gold = 0;
        PlayerRecord npc = npcFighter(7);
        npc.gold = c.gold;
        npc.bank = c.bank;
        setTable({guarded, npc}, 2);
        // All cases share one disk, and mail from an earlier fight would make the check for a
        // missing mailbox fail.
        disk.files().erase(mailPath(host, 1));

        calmStart();
        attempt(true);
        if (c.fights) quickWin();
        attempt(true); // itself
        fightPlayers(run);

        EXPECT_TRUE(random.finished()) << c.gold << "+" << c.bank;
        EXPECT_EQ(record(2).gold, c.goldAfter) << c.gold << "+" << c.bank;
        EXPECT_EQ(record(2).bank, 0);
        EXPECT_EQ(record(1).dead, c.fights ? 5 : 0);
        EXPECT_EQ(disk.status(mailPath(host, 1)).exists, c.fights);
    }
}

TEST_F(PlayerFights, WinMailNamesTheLastPowerMoveOnlyWhenThereWasOne) {
    struct Case {
        const char* what;
        std::vector<std::pair<bool, int>> npcBlows; // power move, roll; answered by 1-rolls
        std::vector<std::string> powerLine;
    };
    // Against defence 10: a plain blow does 31 or 32, a power move 72 (roll 1) or 74.
    const Case cases[] = {
        {"no power move", {{false, 2}, {false, 2}, {false, 2}, {false, 2}}, {}},
        {"one power move",
         {{true, 2}, {false, 1}},
         {"  `0Grimble `2did a power move for `474 `2damage!"}},
        {"the last of two",
         {{true, 2}, {true, 1}},
         {"  `0Grimble `2did a power move for `472 `2damage!"}},
    };
    for (const Case& c : cases) {
        setTable({fighter("Ann Ash", 5), npcFighter(5)}, 2);
        // Half of its maximum, so that the restoration checked at the end can be seen.
        record(2).hitPoints = 50;
        record(2).defense = 40; // the answers only scratch the NPC: 1 each
        disk.files().erase(mailPath(host, 1));
        calmStart();
        attempt(true);
        // Ann Ash has 100 hit points. Three plain blows of 32 leave her 4, so the first case needs
        // a fourth; the others end in two, with 74 + 31 = 105 and 74 + 72 = 146. A power move
        // doubles the blow before defence is taken off: 2 * 42 - 10 = 74.
        for (auto [power, roll] : c.npcBlows) {
            blow(power, roll);
            blow(false, 1);
        }
        random.add(1, 0);
        attempt(false);
        fightPlayers(run);

        std::vector<std::string> expected = {"", "  `%YOU HAVE BEEN ATTACKED!", noteSeparator,
                                             "  `0Grimble`2 has attacked you!"};
        // The power line belongs between the attack and the death, and an empty list adds nothing.
        // In its text `474 is the colour code `4 followed by the damage 74.
        expected.insert(expected.end(), c.powerLine.begin(), c.powerLine.end());
        expected.push_back("`.  `0Grimble `2has killed you!");
        expected.push_back("");
        EXPECT_TRUE(random.finished()) << c.what;
        EXPECT_EQ(mailOf(1), expected) << c.what;
        EXPECT_EQ(record(2).hitPoints, 100) << "the winner is restored to its maximum";
    }
}

TEST_F(PlayerFights, HowAFightEnds) {
    // Grimble (100 hit points at most, 1000 experience, 4 kills) attacks a player of 1234
    // experience and 2 kills; Next Nod waits as a third candidate. One exchange of the
    // lowest rolls: a blow of strength 50 takes 31, one of strength 200 takes 151.
    struct Case {
        const char* what;
        int opponentHitPoints, opponentStrength;
        std::int32_t opponentGold;
        int npcHitPoints;
        std::int32_t npcGold;
        bool npcWins;
        std::int32_t npcGoldAfter, opponentGoldAfter, npcExperience, opponentExperience;
    };
    // A tenth is cut to whole points: 1234 gives 123, so a win leaves 1000 + 123 = 1123 and 1234 -
    // 123 = 1111. After a loss the NPC drops from 1000 to 900 and the opponent gains a tenth of
    // what is left, 90, which makes 1324. Gold of 2000000000 + 500000000 would pass the 32-bit
    // limit and is held at INT32_MAX.
    const Case cases[] = {
        {"a win takes the gold and a tenth of the experience", 20, 50, 50, 100, 100, true, 150, 0,
         1123, 1111},
        {"a debt is not taken over", 20, 50, -50, 100, 100, true, 100, 0, 1123, 1111},
        {"gold stops at its limit", 20, 50, 500000000, 100, 2000000000, true, INT32_MAX, 0, 1123,
         1111},
        {"both fall in one exchange: a win", 20, 50, 50, 20, 100, true, 150, 0, 1123, 1111},
        {"a loss pays the winner and ends the fights", 100, 200, 70, 100, 300, false, 0, 370, 900,
         1324},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRecord opponent = fighter("Ann Ash", 5);
        opponent.hitPoints = static_cast<std::int16_t>(c.opponentHitPoints);
        opponent.strength = static_cast<std::int16_t>(c.opponentStrength);
        opponent.gold = c.opponentGold;
        opponent.experience = 1234;
        opponent.playerKills = 2;
        PlayerRecord npc = npcFighter(5);
        npc.hitPoints = static_cast<std::int16_t>(c.npcHitPoints);
        npc.gold = c.npcGold;
        npc.playerKills = 4;
        // The third candidate shows whether the fights go on: a win leads to a coin for it, a loss
        // does not.
        setTable({opponent, npc, fighter("Next Nod", 5)}, 2);
        disk.files().erase(mailPath(host, 1));
        // A lost fight clears this flag and setTable() does not restore it, so each case sets it
        // and the order of the rows does not matter.
        run.turn.alive = true;
        calmStart();
        attempt(true);
        plainExchange();
        random.add(1, 0); // talkativeLevel 1 keeps the NPC quiet
        if (c.npcWins) {
            attempt(false); // itself
            attempt(false); // Next Nod
        }
        fightPlayers(run); // after a loss no further attempt is drawn

        EXPECT_TRUE(random.finished());
        // The attacker sits at record 2 and the opponent at record 1, so the outcome decides which
        // of them each role refers to.
        const PlayerRecord& loser = record(c.npcWins ? 1 : 2);
        const PlayerRecord& winner = record(c.npcWins ? 2 : 1);
        EXPECT_EQ(loser.dead, deadFlag);
        EXPECT_EQ(winner.dead, 0);
        EXPECT_EQ(run.turn.alive, c.npcWins);
        EXPECT_EQ(record(2).gold, c.npcGoldAfter);
        EXPECT_EQ(record(1).gold, c.opponentGoldAfter);
        EXPECT_EQ(record(2).experience, c.npcExperience);
        EXPECT_EQ(record(1).experience, c.opponentExperience);
        EXPECT_EQ(record(2).playerKills, c.npcWins ? 5 : 4);
        EXPECT_EQ(record(1).playerKills, c.npcWins ? 2 : 3);
        EXPECT_EQ(record(1).protectionFlag, c.npcWins ? 1 : 0);
        if (c.npcWins) {
            EXPECT_EQ(record(2).hitPoints, 100) << "the winner is restored to its maximum";
        }
        EXPECT_EQ(record(3).dead, 0);
        // Both outcomes share these three lines. Only the mail about a defeat opens with an empty
        // line, so that one is inserted at the front below.
        std::vector<std::string> mail = {"  `%YOU HAVE BEEN ATTACKED!", noteSeparator,
                                         "  `0Grimble`2 has attacked you!"};
        if (c.npcWins) {
            mail.insert(mail.begin(), "");
            mail.push_back("`.  `0Grimble `2has killed you!");
        } else {
            mail.push_back("`.  `2You have killed `0Grimble in self defense!");
            mail.push_back("`.  `2You receive `%90`2 experience!");
        }
        mail.push_back("");
        EXPECT_EQ(mailOf(1), mail);
        EXPECT_EQ(news(), std::vector<std::string>{}) << "the fight news is switched off";
    }
}

TEST_F(PlayerFights, NewsOfBothOutcomesColoursTheVictorAsTheKiller) {
    struct Case {
        const char* what;
        bool npcWins;
        std::vector<std::string> news;
    };
    // The headline gives the killer `0 and the victim `5. The phrase below it does the reverse:
    // the victor gets `5 and the loser `0, whichever of `e and `g stands for them.
    const Case cases[] = {
        {"won",
         true,
         {"`.  `0Grimble `2has killed `5Ann Ash `2in a vicious battle!",
          "`2  `0Ann Ash`2 fell before `5Grimble`2.", newsDivider}},
        {"lost",
         false,
         {"`.  `0Ann Ash `2has killed `5Grimble `2in self defense!",
          "`2  `5Ann Ash`2 swatted `0Grimble`2 like a fly.", newsDivider}},
    };
    for (const Case& c : cases) {
        writeTextLines(disk, host + "lognow.txt", {});
        PlayerRecord opponent = fighter("Ann Ash", 5);
        opponent.hitPoints = c.npcWins ? 20 : 100;
        opponent.strength = c.npcWins ? 50 : 200; // 200 hits for 161 + roll
        setTable({opponent, npcFighter(5)}, 2);
        run.logSwitches.logPlayerFights = true;
        calmStart();
        attempt(true);
        plainExchange();
        // The phrase is drawn over the number of phrases in its file and comes before the
        // talkativeLevel draw. Both have range 1 here, so swapping them in the script would go
        // unnoticed.
        random.add(1, 0); // the phrase: the only one of its file
        random.add(1, 0); // talkativeLevel 1 keeps the NPC quiet
        // After a win the NPC goes on to its own record and needs a coin for it; after a loss its
        // day of fights is over.
        if (c.npcWins) attempt(false);
        fightPlayers(run);

        EXPECT_TRUE(random.finished()) << c.what;
        EXPECT_EQ(news(), c.news) << c.what;
    }
}

TEST_F(PlayerFights, PhraseLinesAreHeldAHundredWide) {
    // 60 characters of phrase and 14 of names pass the 74-character test and format to 82.
    const std::string cheers(43, '!');
    writeTextLines(disk, host + "goodsay.dat", {"Victories", "1", "`e fell before `g" + cheers});
    PlayerRecord opponent = fighter("Ann Ash", 5);
    opponent.hitPoints = 20;
    setTable({opponent, npcFighter(5)}, 2);
    run.logSwitches.logPlayerFights = true;
    calmStart();
    attempt(true);
    plainExchange();
    random.add(1, 0); // the phrase
    random.add(1, 0); // talkativeLevel 1 keeps the NPC quiet
    attempt(false);
    fightPlayers(run);
    // An assertion that ends the test, because the lines below index into the news: headline,
    // phrase and divider.
    ASSERT_EQ(news().size(), 3u);
    EXPECT_EQ(news()[1], "`2  `0Ann Ash`2 fell before `5Grimble`2" + cheers);
    // The phrase has 60 characters. Each of its two name codes grows from 2 to 11, a name of 7
    // between two colour codes, which adds 18, and the leading `2 with two spaces adds 4: 60 + 18
    // + 4 = 82.
    EXPECT_EQ(news()[1].size(), 82u);
}

TEST_F(PlayerFights, MissingPhraseFileStopsTheRunAfterTheMail) {
    disk.files().erase(host + "badsay.dat");
    PlayerRecord strong = fighter("Bruna Steel", 5);
    strong.strength = 200;
    setTable({strong, npcFighter(5)}, 2);
    run.logSwitches.logPlayerFights = true;
    calmStart();
    attempt(true);
    plainExchange();
    // No phrase or talkativeLevel draw is scripted, because the missing file stops the run before
    // either is reached.
    EXPECT_THROW(fightPlayers(run), IoError);
    EXPECT_EQ(mailOf(1).size(), 6u) << "the mail written before stays";
    // Not even the headline is there: the phrase file is needed before the first line of fight
    // news is written.
    EXPECT_EQ(news(), std::vector<std::string>{});
}

TEST_F(PlayerFights, ScreenShowsPowerMovesAndTheOpponentsHitPointsOnly) {
    PlayerRecord victim = fighter("Ann Ash", 5);
    setTable({victim, npcFighter(5)}, 2);
    calmStart();
    attempt(true);
    blow(true, 2); // 74 of 100
    blow(false, 1);
    blow(false, 2); // 32 more: -6
    blow(false, 1);
    random.add(1, 0);
    attempt(false);
    fightPlayers(run);
    screen.showFields();

    EXPECT_EQ(console.text(20, 7, 18), "P O W E R  M O V E");
    EXPECT_EQ(console.cell(20, 7).colour, 12);
    EXPECT_EQ(console.text(16, 14, 3), "-6 ");
    EXPECT_EQ(console.cell(16, 14).colour, 14);
    // The NPC has taken two answers of 31 by then, so its hit points did change, but this row
    // stays blank.
    EXPECT_EQ(console.text(16, 12, 20), std::string(20, ' ')) << "the NPC's own are not shown";
}

TEST_F(PlayerFights, FightsThatNobodyCanWinAreBrokenOff) {
    // Both sides wear more armour than any blow can pierce: every blow heals.
    PlayerRecord wall = fighter("Iron Ivo", 5);
    // A plain blow of 41 against this defence comes to 41 - 1000 = -959, and taking that off the
    // hit points raises them.
    wall.defense = 1000;
    PlayerRecord npc = npcFighter(5);
    npc.defense = 1000;
    setTable({wall, npc, fighter("Next Nod", 5)}, 2);
    calmStart();
    attempt(true);
    // Each exchange is scripted in full, both blows, right up to the limit. An exchange more or
    // less before the break-off would upset the draws that follow.
    for (long exchange = 0; exchange < exchangesBeforeBreakOff; ++exchange)
        plainExchange();
    // A fight broken off has no winner, so no talkativeLevel draw comes in between. The NPC stays
    // alive and goes on to the next candidates.
    attempt(true); // itself
    attempt(false);
    fightPlayers(run);

    EXPECT_TRUE(random.finished());
    EXPECT_EQ(record(1).dead, 0);
    EXPECT_EQ(record(2).dead, 0);
    EXPECT_TRUE(run.turn.alive);
    EXPECT_FALSE(disk.status(mailPath(host, 1)).exists);
}

TEST_F(PlayerFights, AnnouncementsOnlyFromTheMostTalkative) {
    // The draws form a chain in which each one depends on the last. Only the highest result of the
    // gate, 4 of 0 to 4, lets the NPC speak; then 1 sends a letter to the opponent and 0 goes
    // public, and only a public announcement draws its place.
    struct Case {
        int gate;         // the draw over talkativeLevel 5
        int mails;        // -1: not drawn
        int place;        // -1: not drawn; 0 news, 1 bar.txt, 2 darkbar.txt
        const char* file; // the file that gets something, or nullptr
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {3, -1, -1, nullptr, {}},
        {4,
         1,
         -1,
         "mail0.dat",
         {"", "  `0Grimble`2 sent you this...", noteSeparator, "`%  Better luck next time.", "`%",
          "`-001"}},
        {4,
         0,
         0,
         "lognow.txt",
         {"  `5Grimble`2 Announces:`%", "  `%`%I have sent Ann Ash to the healers!", newsDivider}},
        {4, 0, 1, "bar.txt", {"  `%Grimble:", "  `2`%I have sent Ann Ash to the healers!"}},
        {4, 0, 2, "darkbar.txt", {"  `%Grimble:", "  `2`%I have sent Ann Ash to the healers!"}},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        // Files from an earlier case must not be seen here, above all mail0.dat, whose mere
        // existence brings it into the comparison below. The run's configured path has to move
        // along with host.
        host = folder / ("case" + std::to_string(++caseNumber)) + "/"; // a folder of its own
        run.config.wyrmholdPath = host;
        for (const char* file : {"lognow.txt", "bar.txt", "darkbar.txt"})
            writeTextLines(disk, host + file, {});
        setTable({fighter("Ann Ash", 5), npcFighter(5)}, 2);
        record(2).talkativeLevel = 5;
        random.add(5, c.gate);
        if (c.mails >= 0) random.add(2, c.mails);
        if (c.place >= 0) random.add(3, c.place);
        // Called directly, so no fight is needed and the draws begin with the gate. Record 1 is
        // the opponent: its name replaces %N, and its mailbox is mail0.dat.
        announceFightResult(run, run.popupTexts.winText, 1, run.popupTexts.winMailText);

        EXPECT_TRUE(random.finished()) << c.gate << c.mails << c.place;
        for (const char* file : {"mail0.dat", "lognow.txt", "bar.txt", "darkbar.txt"}) {
            bool chosen = c.file != nullptr && std::string(c.file) == file;
            std::vector<std::string> expected;
            if (chosen) {
                expected = c.lines;
                // The search matches both bar.txt and darkbar.txt. An entry in a bar file that was
                // empty comes after 16 empty lines, while the news has no such padding.
                if (std::string(file).find("bar") != std::string::npos)
                    expected.insert(expected.begin(), 16, "");
            }
            // The news and bar files exist from the start, so those not chosen are read too and
            // must still be empty. The mailbox is read only if it was chosen or turned up
            // unexpectedly.
            if (chosen || disk.status(host + file).exists) {
                EXPECT_EQ(readTextLines(disk, host + file), expected) << file;
            }
        }
    }
}

} // namespace
