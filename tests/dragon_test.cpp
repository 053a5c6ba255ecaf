// The Red Dragon: who meets it, the fight, the game win with its reset and news, and death.

#include "activities.h"
#include "news_and_bars.h"
#include "npc_day_fixture.h"

#include <gtest/gtest.h>

namespace {

// A level-12 hero of 1000 hit points among three players.
struct DragonDay : NpcDay {
    // Gold and bank get different amounts so that the tests can tell which of the two a death
    // takes and that a win takes neither.
    DragonDay() {
        PlayerRecord& hero = npc();
        hero.level = 12;
        hero.hitPoints = 1000;
        hero.hitPointsMax = 1200;
        hero.experience = 5000000;
        hero.gold = 777;
        hero.bank = 888;
        hero.weaponNumber = hero.armorNumber = 15;
        hero.weaponName = "Wyrmbane";
        hero.armorName = "Aegis";
        run.popupTexts.gameWinText = "`$The dragon is no more!";
    }
    // One exchange: each side's power-move draw and its roll (1 to 3).
    void exchange(bool npcPower, bool dragonPower) {
        // The draws must be queued in the order the fight asks for them: hero first, then dragon,
        // each with a draw out of 20 and one out of 3. Here 6 makes a power move and 0 does not;
        // the 0 out of 3 is a roll of 1.
        random.add(20, npcPower ? 6 : 0);
        random.add(3, 0);
        random.add(20, dragonPower ? 6 : 0);
        random.add(3, 0);
    }
};

const std::string slainLine =
    "      `.  `%Aldric `2has slain the `4Red Dragon`2 and become a hero.";

TEST(Dragon, OnlyTheHighestLevelMeetsIt) {
    DragonDay day;
    // One level below the highest. No draws are queued, and the untouched hit points show that no
    // blow was struck.
    day.npc().level = 11;
    fightDragon(day.run);
    EXPECT_EQ(day.npc().hitPoints, 1000);
    EXPECT_TRUE(day.run.turn.alive);
}

TEST(Dragon, TheFightGoesToWhoeverFallsFirst) {
    // The hero hits for 8000 + roll, 16000 + on a power move; the dragon for 800 + roll
    // less the hero's defence of 600, its own power move doubling before the defence.
    struct Case {
        const char* what;
        std::vector<std::pair<bool, bool>> exchanges; // power moves of hero and dragon
        bool heroWins;
        int hitPointsShown;
    };
    // With every roll 1, the dragon's plain hit costs 801 - 600 = 201 and its power move 2 * 801 -
    // 600 = 1002. The hero's two plain hits add up to 16002 and win, as does one power move of
    // 16001; a single 8001 does not, so in the last case the dragon still stands and leaves the
    // hero at -2.
    const Case cases[] = {
        {"two plain exchanges", {{false, false}, {false, false}}, true, 1000 - 201 - 201},
        {"a power move ends it at once", {{true, false}}, true, 1000 - 201},
        {"the dragon's power move first", {{false, true}}, false, 1000 - 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragonDay day;
        PlayerRecord& hero = day.npc();
        hero.strength = 10000;
        hero.defense = 600;
        for (auto [heroPower, dragonPower] : c.exchanges)
            day.exchange(heroPower, dragonPower);
        if (c.heroWins) day.random.add(1, 0); // talkativeLevel 1 stays silent
        fightDragon(day.run);
        day.screen.showFields();
        // All four draws of an exchange are used even when the hero's blow decides it: the dragon
        // still answers, which is why the one-blow win also costs 201.
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(day.run.turn.alive, c.heroWins);
        std::string shown = std::to_string(c.hitPointsShown);
        // Padded to the five columns of the field, so digits left over from a longer number would
        // show up as a difference.
        shown.resize(5, ' ');
        EXPECT_EQ(day.console.text(16, 12, 5), shown);
        bool power = c.exchanges.front().first || c.exchanges.front().second;
        EXPECT_EQ(day.console.text(20, 7, 18), power ? "P O W E R  M O V E" : std::string(18, ' '));
        if (c.heroWins) {
            EXPECT_EQ(hero.level, 1);
            EXPECT_EQ(day.news(), (std::vector<std::string>{slainLine, newsDivider}));
        } else {
            EXPECT_EQ(hero.level, 12);
            // Death costs a tenth of the experience, 5000000 down to 4500000, and all the gold in
            // hand, but not the bank.
            EXPECT_EQ(hero.dead, 5);
            EXPECT_EQ(hero.experience, 4500000);
            EXPECT_EQ(hero.gold, 0);
            EXPECT_EQ(hero.bank, 888);
            EXPECT_TRUE(day.news().empty());
            EXPECT_EQ(day.console.text(16, 14, 4), "3249");
        }
    }
}

TEST(Dragon, TheWinnerStartsOverKeepingExperienceAndMoney) {
    DragonDay day;
    PlayerRecord& hero = day.npc();
    hero.strength = 32767;
    hero.defense = 0;
    // With no defence the answer takes 801 from 5 hit points. The win is still what counts, so the
    // reset must leave the hero alive with 10.
    hero.hitPoints = 5; // the dragon's answer fells the hero too: still a win
    day.exchange(false, false);
    day.random.add(1, 0);
    fightDragon(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_TRUE(day.run.turn.alive);
    EXPECT_EQ(hero.dead, 0);
    EXPECT_EQ(hero.strength, 10);
    EXPECT_EQ(hero.defense, 10);
    EXPECT_EQ(hero.hitPoints, 10);
    EXPECT_EQ(hero.hitPointsMax, 10);
    EXPECT_EQ(hero.level, 1);
    EXPECT_EQ(hero.weaponNumber, 1);
    EXPECT_EQ(hero.armorNumber, 1);
    EXPECT_EQ(hero.weaponName, "Stick");
    // Everything up to here is set back to a beginner's values; the three amounts below must come
    // through unchanged.
    EXPECT_EQ(hero.armorName, "Coat");
    EXPECT_EQ(hero.experience, 5000000);
    EXPECT_EQ(hero.gold, 777);
    EXPECT_EQ(hero.bank, 888);
}

TEST(Dragon, NewsAndAnnouncementOfTheWin) {
    const std::vector<std::string> announced = {"  `5Aldric`2 Announces:`%",
                                                "  `%`$The dragon is no more!", newsDivider};
    struct Case {
        const char* what;
        bool logGameWins;
        bool announces;
        std::vector<std::string> news;
    };
    // The log switch governs only the line about the slaying. The last case shows that the hero's
    // own announcement reaches the news with the switch off.
    const Case cases[] = {
        {"news, silent hero", true, false, {slainLine, newsDivider}},
        {"no news, silent hero", false, false, {}},
        {"no news, the hero announces", false, true, announced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragonDay day;
        day.run.logSwitches.logGameWins = c.logGameWins;
        PlayerRecord& hero = day.npc();
        hero.strength = 32767;
        hero.talkativeLevel = 5;
        day.exchange(false, false);
        // The draw is out of talkativeLevel, here 5: 3 makes the hero speak and 2 does not. Only a
        // hero who speaks draws again, out of 3, for the place of the announcement.
        day.random.add(5, c.announces ? 3 : 2);
        if (c.announces) day.random.add(3, 0); // into the news
        fightDragon(day.run);
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(hero.level, 1);
        EXPECT_EQ(day.news(), c.news);
    }
}

} // namespace
