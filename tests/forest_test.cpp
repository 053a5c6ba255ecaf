// The forest: its table of events, monster fights, death and its news, magic training and
// the fight phrases of the news.

#include "activities.h"
#include "combat.h"
#include "forest.h"
#include "io_error.h"
#include "news_and_bars.h"
#include "npc_day_fixture.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

// Monsters of one level's block of eleven: monster i (from 1) is named prefix + i.
std::vector<Monster> monsterBlock(const std::string& prefix, int strength, int hitPoints, int gold,
                                  int experience) {
    // The parameters run strength, hit points, gold, experience, but a Monster is filled as
    // strength, gold, experience, hit points. Keep the two orders apart when adding a block.
    std::vector<Monster> block;
    for (int i = 1; i <= 11; ++i)
        block.push_back({prefix + std::to_string(i), strength, gold, experience, hitPoints});
    return block;
}

// A day in a small forest: level 1 holds harmless newts that one blow kills, level 2 a block
// of boars to pick from; normsay.dat holds two phrases.
struct ForestDay : NpcDay {
    // The NPC's strength of 10 gives a blow of 10 - 2 + 1 = 9 on the lowest roll, enough for a
    // newt's 5 hit points. The third boar gets its own gold, experience and name, so that a test
    // can tell from the reward that it was the one picked.
    ForestDay() {
        std::vector<Monster> monsters = monsterBlock("Newt ", 0, 5, 11, 7);
        std::vector<Monster> level2 = monsterBlock("Boar ", 20, 200, 40, 30);
        level2[2] = {"Grey Boar", 20, 45, 33, 200};
        monsters.insert(monsters.end(), level2.begin(), level2.end());
        writeMonsterFile(disk, host, monsters);
        writeHostFile("normsay.dat",
                      {"Deaths", "2", "`e left `g in the mud.", "`g never saw `e in the fog."});
    }

    // One exchange: each side's power-move draw and its roll (1 to playerCount).
    void exchange(bool npcPower, int npcRoll, bool monsterPower, int monsterRoll) {
        // Each scripted entry is a range and the value drawn from it, in the order the fight asks:
        // NPC before monster, power move before roll. A 6 out of 20 makes a power move and a 0
        // does not. Draws count from 0 and rolls from 1, hence the minus one.
        random.add(20, npcPower ? 6 : 0);
        random.add(run.playerCount(), npcRoll - 1);
        random.add(20, monsterPower ? 6 : 0);
        random.add(run.playerCount(), monsterRoll - 1);
    }
    // The range is 9 although a block holds eleven monsters, so the last two of a block cannot be
    // picked.
    void pickMonster(int number) { random.add(9, number - 1); }
    // A level-1 newt killed in one exchange.
    void killNewt() {
        pickMonster(1);
        exchange(false, 1, false, 1);
    }
};

TEST(Forest, EveryEventOfTheTableDoesItsOwnThing) {
    // One letter per event 0 to 24: Monster, Stat point, magic (Receive), Gold, a Forest
    // turn for later NPCs, Charm.
    const std::string events = "MMMMMSRGFMCMMMMMMMMMMMMMM";
    // One forest turn is allowed for each event, so a script that is used up exactly shows that
    // the event took no draws beyond its own: a monster needs a pick and an exchange, magic needs
    // one draw out of 8, and the others need none.
    for (int e = 0; e < 25; ++e) {
        SCOPED_TRACE("event " + std::to_string(e));
        ForestDay d;
        d.run.config.forestFightsPerDay = 1;
        d.random.add(25, e);
        char kind = events[static_cast<std::size_t>(e)];
        if (kind == 'M') d.killNewt();
        if (kind == 'R') d.random.add(8, 2);
        fightInForest(d.run);
        EXPECT_TRUE(d.random.finished());
        EXPECT_TRUE(d.run.turn.alive);
        const PlayerRecord& after = d.npc();
        EXPECT_EQ(after.experience, kind == 'M' ? 7 : 0);
        EXPECT_EQ(after.gold, kind == 'M' ? 11 : kind == 'G' ? 300 : 0);
        EXPECT_EQ(after.statPoints, kind == 'S' ? 1 : 0);
        EXPECT_EQ(after.classSkill[0], kind == 'R' ? 1 : 0);
        EXPECT_EQ(after.charm, kind == 'C' ? 1 : 0);
        // The extra turn raises the run's count to 2, yet the turn loop still stops after one
        // event: a second turn would ask for a draw that was not scripted.
        EXPECT_EQ(d.run.forestFightsPerDay(), kind == 'F' ? 2 : 1);
        EXPECT_EQ(d.run.config.forestFightsPerDay, 1) << "brevock.cfg's setting stays";
    }
}

TEST(Forest, NoTurnsLeavesTheNpcAliveWithoutADraw) {
    ForestDay day;
    day.run.config.forestFightsPerDay = 0;
    // Set to false beforehand, so the check below passes only if fightInForest itself marks the
    // NPC alive before it looks at the number of turns.
    day.run.turn.alive = false;
    fightInForest(day.run);
    EXPECT_TRUE(day.run.turn.alive);
}

TEST(Forest, GoldFoundAtLevelTwelve) {
    ForestDay day;
    PlayerRecord& npc = day.npc();
    day.run.config.forestFightsPerDay = 1;
    npc.level = 12;
    npc.gold = 100;
    day.random.add(25, 7);
    fightInForest(day.run);
    // The same event gives 300 at level 1 in the table test. Here it gives 43200, which is 300 *
    // 12 * 12, and it is added to the gold already held.
    EXPECT_EQ(npc.gold, 100 + 43200);
}

TEST(Forest, AnExtraTurnGoesToTheNextNpcOnly) {
    ForestDay day;
    day.run.config.forestFightsPerDay = 2;
    // The first NPC meets the extra turn and then charm, and stops there: its own limit of 2 was
    // fixed before the count rose to 3.
    day.random.add(25, 8);
    day.random.add(25, 10);
    fightInForest(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(day.run.forestFightsPerDay(), 3);

    // The copied record already carries the charm of 1 gained by the second draw above. Three
    // charm turns, one more than configured, bring it to 4.
    day.run.table.records.push_back(day.run.table[1]);
    day.run.turn.record = 4;
    for (int turn = 0; turn < 3; ++turn)
        day.random.add(25, 10);
    fightInForest(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(day.run.table[4].charm, 4);
}

TEST(Forest, TheMonsterIsDrawnFromTheFirstNineOfItsLevelsBlock) {
    ForestDay day;
    PlayerRecord& npc = day.npc();
    npc.level = 2;
    npc.strength = 250; // 200 + roll: one blow
    // Pick 3 in level 2 means the third record of the second block, the 14th in the file. Its
    // reward of 33 experience and 45 gold differs from the other boars' 30 and 40 and from the
    // newts' 7 and 11.
    day.pickMonster(3);
    day.exchange(false, 1, false, 1);
    fightMonster(day.run, 2);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(npc.experience, 33);
    EXPECT_EQ(npc.gold, 45);
}

TEST(Forest, BlowsAndPowerMoves) {
    // The NPC hits for strength - strength / 5 + roll, twice that on a power move; the
    // monster's blow is doubled before the defence is taken off.
    struct Case {
        const char* what;
        bool npcPower, monsterPower;
        int npcRoll;
        bool monsterDies;
        int hitPointsLeft;
    };
    // The NPC's base is 50 - 10 = 40. With roll 3 a power move does 2 * 43 = 86, exactly the
    // stag's hit points; with roll 2 it does 84 and leaves 2. The stag's plain blow costs 21 - 2 =
    // 19 and its power move 42 - 2 = 40. Taking the defence off before doubling would give 38
    // instead.
    const Case cases[] = {
        // Monster: strength 25 (blow 20 + roll 1), 86 hit points. NPC: strength 50.
        {"plain blows", false, false, 3, false, 100 - 19},
        {"power move of the NPC", true, false, 3, true, 100 - 19},
        {"one short of the kill", true, false, 2, false, 100 - 19},
        {"power move of the monster", false, true, 3, false, 100 - 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForestDay day;
        writeMonsterFile(day.disk, day.host, {{"Stag", 25, 5, 6, 86}});
        PlayerRecord& hero = day.npc();
        hero.strength = 50;
        hero.defense = 2;
        // Only the maximum is set: the fight starts by filling the hit points up to it, so the
        // expected values count down from 100.
        hero.hitPointsMax = 100;
        day.pickMonster(1);
        day.exchange(c.npcPower, c.npcRoll, c.monsterPower, 1);
        // A second exchange finishes the stag whatever is left of it.
        if (!c.monsterDies) day.exchange(true, 3, false, 1);
        fightMonster(day.run, 1);
        EXPECT_TRUE(day.random.finished());
        // The stag strikes back even in the exchange that kills it, so a win in one exchange still
        // costs 19, and the finishing exchange takes 19 more.
        EXPECT_EQ(hero.hitPoints, c.monsterDies ? c.hitPointsLeft : c.hitPointsLeft - 19);
        EXPECT_EQ(hero.experience, 6);
    }
}

TEST(Forest, TheFightIsShownOnTheStatusScreen) {
    struct Case {
        bool npcPower, monsterPower;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.npcPower) + std::to_string(c.monsterPower));
        ForestDay day;
        // The boar has 9 hit points and the NPC's plain blow is 9, leaving 0; doubled it is 18,
        // leaving -9. The boar's blow is 25 - 5 + 1 = 21, less defence 1, which takes the NPC from
        // 20 to 0; doubled it is 42 - 1 = 41, leaving -21. The screen shows negative values as
        // they are.
        writeMonsterFile(day.disk, day.host, {{"A Boar With A Very Long Name", 25, 1, 1, 9}});
        day.pickMonster(1);
        day.exchange(c.npcPower, 1, c.monsterPower, 1);
        fightMonster(day.run, 1);
        // Field changes reach the console with this call, so it has to come before the cells are
        // read.
        day.screen.showFields();
        // The name is cut to 20 characters; the 21st cell read here must be blank.
        EXPECT_EQ(day.console.text(16, 10, 21), "A Boar With A Very L ");
        EXPECT_EQ(day.console.cell(16, 10).colour, 14);
        bool power = c.npcPower || c.monsterPower;
        EXPECT_EQ(day.console.text(20, 7, 18), power ? "P O W E R  M O V E" : std::string(18, ' '));
        if (power) {
            EXPECT_EQ(day.console.cell(20, 7).colour, 12);
        }
        EXPECT_EQ(day.console.text(16, 14, 3), c.npcPower ? "-9 " : "0  ");
        EXPECT_EQ(day.console.text(16, 12, 3), c.monsterPower ? "-21" : "0  ");
        EXPECT_EQ(day.console.cell(16, 12).colour, 14);
    }
}

TEST(Forest, AMonsterWeakerThanTheDefenceHealsTheNpc) {
    ForestDay day;
    PlayerRecord& npc = day.npc();
    writeMonsterFile(day.disk, day.host, {{"Moth", 5, 1, 1, 27}});
    npc.defense = 10; // the moth's blow is 4 + 1, so each one gives back 5
    day.pickMonster(1);
    day.exchange(false, 1, false, 1); // the NPC's blow: 8 + 1
    day.exchange(false, 1, false, 1);
    day.exchange(false, 1, false, 1);
    fightMonster(day.run, 1);
    EXPECT_TRUE(day.random.finished());
    // Three exchanges at 9 points each use up the moth's 27, and 20 + 3 * 5 = 35. Healing in a
    // fight is not held down to the maximum, and the maximum itself does not move.
    EXPECT_EQ(npc.hitPoints, 35);
    EXPECT_EQ(npc.hitPointsMax, 20);
}

TEST(Forest, HowAMonsterFightEnds) {
    // Aldric: 20 hit points, strength 10 (a blow of 8 + roll), defence 1; two forest turns,
    // of which a dead NPC plays no more.
    struct Case {
        const char* what;
        Monster monster;
        bool logMonsterKills;
        bool dies;
        std::int32_t experience, gold; // from 1005 and 700
        std::vector<std::string> news;
    };
    // The wasp's blow of 30 - 6 + 1 - 1 = 24 would fell Aldric, but his 9 also fells the wasp, and
    // the win counts first. Death takes all the gold and a tenth of the experience: 1005 / 10 is
    // 100 in whole numbers, leaving 905. In the news the first line keeps the colour code inside
    // the monster's name, while the phrase line drops it.
    const Case cases[] = {
        {"both fall in one exchange: a win", {"Wasp", 30, 9, 12, 5}, true, false, 1017, 709, {}},
        {"death reaches the news",
         {"`4Grave Ghoul", 200, 9, 12, 500},
         true,
         true,
         905,
         0,
         {"`.  `0`4Grave Ghoul `2has killed `5Aldric `2in the Forest!",
          "`2  `5Aldric`2 never saw `0Grave Ghoul`2 in the fog.", newsDivider}},
        {"death without news needs no phrase file",
         {"Ghoul", 200, 9, 12, 500},
         false,
         true,
         905,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForestDay day;
        PlayerRecord& npc = day.npc();
        writeMonsterFile(day.disk, day.host, {c.monster});
        // With the log switch off the death must not touch the phrase file at all; reading it here
        // would throw.
        if (!c.logMonsterKills) removeFile(day.disk, day.host + "normsay.dat");
        day.run.logSwitches.logMonsterKills = c.logMonsterKills;
        day.run.config.forestFightsPerDay = 2;
        npc.experience = 1005;
        npc.gold = 700;
        day.random.add(25, 0);
        day.pickMonster(1);
        day.exchange(false, 1, false, 1);
        if (c.dies && c.logMonsterKills) day.random.add(2, 1); // "`g never saw `e in the fog."
        if (!c.dies) day.random.add(25, 10);                   // the second turn: charm
        fightInForest(day.run);
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(npc.experience, c.experience);
        EXPECT_EQ(npc.gold, c.gold);
        EXPECT_EQ(npc.dead, c.dies ? deadFlag : 0);
        EXPECT_EQ(day.run.turn.alive, !c.dies);
        EXPECT_EQ(npc.hitPoints, npc.hitPointsMax); // restored as the next turn began
        EXPECT_EQ(day.news(), c.news);
    }
}

TEST(Forest, AFightInWhichNobodyFallsIsBrokenOff) {
    // A damaged monster file: a monster whose blows heal and whose hit points no night of
    // blows wears down.
    ForestDay day;
    PlayerRecord& npc = day.npc();
    writeMonsterFile(day.disk, day.host, {{"Glitch", -1000, 50, 60, 2147483647}});
    npc.experience = 1005;
    npc.gold = 700;
    day.pickMonster(1);
    // The glitch's blow is -1000 + 200 + 1 = -799, and less the defence of 1 it hands the NPC 800
    // hit points, so neither side can fall. The script holds exactly as many exchanges as the
    // limit: stopping earlier would leave draws over. A fight broken off brings neither reward nor
    // loss.
    for (long i = 0; i < exchangesBeforeBreakOff; ++i)
        day.exchange(false, 1, false, 1);
    fightMonster(day.run, 1); // one exchange more would draw past the script and throw
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(npc.experience, 1005);
    EXPECT_EQ(npc.gold, 700);
    EXPECT_EQ(npc.dead, 0);
    EXPECT_TRUE(day.run.turn.alive);
    day.screen.showFields();
    EXPECT_EQ(day.console.text(16, 14, 10),
              std::to_string(2147483647LL - 9 * exchangesBeforeBreakOff));
}

TEST(Forest, FileFaultsStopTheRunWithoutAHalfEntry) {
    struct Case {
        const char* what;
        std::vector<std::string> normsay;
        int level;
    };
    // The first two rows fail after the NPC has died, while the death is being reported, so the
    // phrase has to be worked out before the first news line is written. The last two fail at the
    // choice of monster: the file holds one block of eleven, level 3 would start at record 23, and
    // level 0 lies before the first record.
    const Case cases[] = {
        {"phrase count not a number", {"Deaths", "many", "`e left `g."}, 1},
        {"phrase file missing", {}, 1},
        {"no monsters for the level", {"Deaths", "1", "`e left `g."}, 3},
        {"level below one", {"Deaths", "1", "`e left `g."}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForestDay day;
        writeMonsterFile(day.disk, day.host, monsterBlock("Ghoul ", 200, 500, 9, 12));
        removeFile(day.disk, day.host + "normsay.dat");
        if (!c.normsay.empty()) day.writeHostFile("normsay.dat", c.normsay);
        day.pickMonster(1);
        // Only the level 1 rows get as far as an exchange. The pick is scripted for all rows, and
        // since a fault may leave it undrawn, this test does not ask whether the script is
        // finished.
        if (c.level == 1) day.exchange(false, 1, false, 1);
        EXPECT_THROW(fightMonster(day.run, c.level), IoError);
        EXPECT_TRUE(day.news().empty());
    }
}

TEST(Forest, MissingMonsterFileStopsTheRun) {
    ForestDay day;
    removeFile(day.disk, day.host + "lenemy.dat");
    EXPECT_THROW(fightMonster(day.run, 1), IoError);
}

TEST(Forest, TheMonsterFileIsReadOnceANight) {
    ForestDay day;
    PlayerRecord& npc = day.npc();
    day.killNewt();
    fightMonster(day.run, 1);
    // The file is emptied between the fights. The second newt can then come only from the monsters
    // kept in memory, making 7 + 7 = 14 experience.
    writeMonsterFile(day.disk, day.host, {});
    day.killNewt();
    fightMonster(day.run, 1);
    EXPECT_EQ(npc.experience, 14);
}

TEST(Forest, ANegativeStrengthStillEndsTheFight) {
    ForestDay day;
    PlayerRecord& npc = day.npc();
    writeMonsterFile(day.disk, day.host, {{"Snail", 0, 1, 1, 3}});
    // By the usual sum the blow would be -40 + 8 + 1 = -31 and would heal the snail for good.
    // Three exchanges for 3 hit points show that it counts as 1 here.
    npc.strength = -40;
    npc.defense = 30; // the snail's blows heal
    day.pickMonster(1);
    day.exchange(false, 1, false, 1);
    day.exchange(false, 1, false, 1);
    day.exchange(false, 1, false, 1);
    fightMonster(day.run, 1);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(npc.experience, 1);
}

TEST(Forest, MagicTraining) {
    struct Case {
        const char* what;
        int draw;
        int charClass;
        std::array<std::int8_t, 3> skills;
        int classAfter;
        std::array<std::int8_t, 3> skillsAfter;
    };
    // A skill of 40 or more is mastered and passes training on to the next class. Coming round
    // from the third class to the first ends the search without training, even when the first has
    // room: {5, 0, 45} stays as it is and just the class changes. That also keeps the all-mastered
    // case from circling endlessly.
    const Case cases[] = {
        {"no luck", 3, 1, {10, 0, 0}, 1, {10, 0, 0}},
        {"own class trained", 2, 1, {10, 0, 0}, 1, {11, 0, 0}},
        {"mastered class moves on and trains the next", 2, 1, {40, 39, 0}, 2, {40, 40, 0}},
        {"the next one mastered too", 2, 1, {40, 40, 5}, 3, {40, 40, 6}},
        {"all mastered comes round to the first", 2, 1, {40, 40, 40}, 1, {40, 40, 40}},
        {"from the third back to the first, untrained", 2, 3, {5, 0, 45}, 1, {5, 0, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NpcDay day;
        day.npc().charClass = static_cast<std::uint8_t>(c.charClass);
        day.npc().classSkill = c.skills;
        day.random.add(8, c.draw);
        receiveMagic(day.run);
        day.screen.showFields();
        // The message depends on the draw alone, so it also appears in the two rows where the
        // class moves to the first and no skill rises.
        bool trained = c.draw == 2;
        EXPECT_EQ(day.console.text(8, 18, 18),
                  trained ? "Receiving Magic..." : std::string(18, ' '));
        if (trained) {
            EXPECT_EQ(day.console.cell(8, 18).colour, 13);
        }
        EXPECT_EQ(day.npc().charClass, c.classAfter);
        EXPECT_EQ(day.npc().classSkill, c.skillsAfter);
    }
}

} // namespace
