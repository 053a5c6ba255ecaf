// Stat points, the weapon and armour shop, the masters and the bank.

#include "activities.h"
#include "io_error.h"
#include "news_and_bars.h"
#include "npc_day_fixture.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The engine directory with short equipment lists: three armours, fifteen weapons.
struct ShopDay : NpcDay {
    // The base NpcDay is built before this class's members, so its folder already has a path when
    // the engine's is made from it. The path ends in a slash because file names are appended to it
    // directly.
    ShopDay() : engine(folder.path() + "/engine/") {
        disk.makeFolder(engine);
        run.engineDirectory = engine;
        // Line n of a list names item n. An armour numbered above 3 therefore has no name here,
        // which the first purchase case relies on.
        writeTextLines(disk, engine + "armor.txt", {"Quilted Coat", "Hide Vest", "Bone Mail"});
        std::vector<std::string> weapons;
        for (int i = 1; i <= 15; ++i)
            weapons.push_back("Blade of the " + std::to_string(i));
        // Index 3 is weapon 4. The name has 28 characters, so a purchase has to cut it to fit.
        weapons[3] = "An Unusually Long Blade Name";
        writeTextLines(disk, engine + "weapons.txt", weapons);
    }
    std::string engine;
};

// A hit point bought this way raises the present hit points and not their maximum, so they may
// stand above it: 21 of 20 at the end.
TEST(Shop, StatPointsGoOneAtATimeToHitPointsDefenceOrStrength) {
    NpcDay day;
    PlayerRecord& npc = day.npc();
    npc.statPoints = 4;
    // One scripted draw out of 3 for each of the four points: 0 goes to hit points, 1 to defence,
    // 2 to strength. The check of finished() below shows that none was left over.
    for (int outcome : {0, 1, 2, 2})
        day.random.add(3, outcome);
    spendStatPoints(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(npc.statPoints, 0);
    EXPECT_EQ(npc.hitPoints, 21);
    EXPECT_EQ(npc.hitPointsMax, 20);
    EXPECT_EQ(npc.defense, 2);
    EXPECT_EQ(npc.strength, 12);
}

TEST(Shop, Purchases) {
    struct Case {
        const char* what;
        int weapon, armor, gold, bank;
        int weaponAfter, armorAfter, goldAfter, bankAfter;
        int strengthGain, defenseGain;
        const char* name; // of the item bought, "" when nothing was bought
    };
    // The lower of the two numbers is bought next, armour when they are equal. The bank's gold is
    // taken in hand first: 2000 + 1000 buys weapon 3 and leaves 500, while 2000 + 999 buys nothing
    // but still ends as 2999 in hand. With weapon 15 not even the bank is touched. The empty name
    // in the first case is armour 4, past the end of the short list: the purchase goes through
    // without a name.
    const Case cases[] = {
        {"the bank makes up the price", 3, 3, 9999, 1, 3, 4, 1500, 0, 0, 5, ""},
        {"weapon behind armour", 2, 3, 2000, 1000, 3, 3, 500, 0, 7, 0, "Blade of the 3"},
        {"one short of a weapon", 2, 3, 2000, 999, 2, 3, 2999, 0, 0, 0, nullptr},
        {"best weapon buys nothing", 15, 1, 5000, 7000, 15, 1, 5000, 7000, 0, 0, nullptr},
        {"nothing yet", 0, 0, 200, 0, 0, 1, 0, 0, 0, 1, "Quilted Coat"},
        {"last weapon", 14, 15, 400000000, 0, 15, 15, 100000000, 0, 400, 0, "Blade of the 15"},
        {"numbers off the list", 20, 20, 10, 1000000, 20, 20, 1000010, 0, 0, 0, nullptr},
        {"name cut to twenty", 3, 4, 10000, 0, 4, 4, 1500, 0, 5, 0, "An Unusually Long Bl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShopDay day;
        PlayerRecord& npc = day.npc();
        npc.weaponNumber = static_cast<std::int16_t>(c.weapon);
        npc.armorNumber = static_cast<std::int16_t>(c.armor);
        npc.gold = c.gold;
        npc.bank = c.bank;
        // Marker names, so that a name changed without a purchase shows.
        npc.weaponName = "old weapon";
        npc.armorName = "old armour";
        buyEquipment(day.run);
        EXPECT_EQ(npc.weaponNumber, c.weaponAfter);
        EXPECT_EQ(npc.armorNumber, c.armorAfter);
        EXPECT_EQ(npc.gold, c.goldAfter);
        EXPECT_EQ(npc.bank, c.bankAfter);
        EXPECT_EQ(npc.strength, 10 + c.strengthGain);
        EXPECT_EQ(npc.defense, 1 + c.defenseGain);
        // A purchase is told by its number going up, so the cases need no column for which kind
        // was bought.
        bool weaponBought = c.weaponAfter != c.weapon, armorBought = c.armorAfter != c.armor;
        // The case's name is used only where something was bought; it is a null pointer in the
        // other cases, and comparing a string with that is undefined.
        EXPECT_EQ(npc.weaponName, weaponBought ? c.name : "old weapon");
        EXPECT_EQ(npc.armorName, armorBought ? c.name : "old armour");
        std::string shown = weaponBought
                                ? "Bought Weapon Number " + std::to_string(c.weaponAfter) + "!"
                            : armorBought ? "Bought Armor Number " + std::to_string(c.armorAfter)
                                          : "";
        // The field is 29 characters wide. Where nothing was bought, the padding turns the empty
        // text into 29 blanks, so a stray message fails too.
        shown.resize(29, ' ');
        day.screen.showFields();
        EXPECT_EQ(day.console.text(50, 10, 29), shown);
    }
}

TEST(Shop, EquipmentListsAreNeededOnlyForAPurchase) {
    ShopDay day;
    removeFile(day.disk, day.engine + "weapons.txt");
    PlayerRecord& npc = day.npc();
    // With the weapon behind the armour, weapon 2 at 1000 is next, and its list is the one just
    // removed. At 999 the list is not looked for; at 1000 the missing file is an error.
    npc.weaponNumber = 1;
    npc.armorNumber = 2;
    npc.gold = 999;
    buyEquipment(day.run);
    EXPECT_EQ(npc.weaponNumber, 1);
    npc.gold = 1000;
    EXPECT_THROW(buyEquipment(day.run), IoError);
}

TEST(Shop, EquipmentListsAreReadOnceANight) {
    ShopDay day;
    PlayerRecord& npc = day.npc();
    npc.weaponNumber = 1;
    npc.armorNumber = 1;
    npc.gold = 1000;
    buyEquipment(day.run);
    EXPECT_EQ(npc.armorName, "Hide Vest");
    writeTextLines(day.disk, day.engine + "armor.txt", {"Changed", "Changed", "Changed"});
    // Brings the weapon level with the armour, so that armour is next again. Left at 1, the weapon
    // would be bought and the changed armour list would not be put to the test.
    npc.weaponNumber = 2;
    npc.gold = 3000;
    buyEquipment(day.run);
    EXPECT_EQ(npc.armorName, "Bone Mail");
}

TEST(Master, LevelSteps) {
    struct Case {
        const char* what;
        int level, experience;
        int levelAfter, hitPointsGain, strengthGain, defenseGain;
        const char* news; // nullptr: no step, no draw
    };
    // Experience must be over the master's figure: 400 keeps level 2, 401 makes it 3. Levels 0 and
    // 12 have no step to take, even with the largest experience an int can hold.
    const Case cases[] = {
        {"exactly enough is not enough", 2, 400, 2, 0, 0, 0, nullptr},
        {"one more is", 2, 401, 3, 15, 7, 3, "`.  `0Aldric `2has beaten `%Barak`2!"},
        {"first master", 1, 101, 2, 10, 5, 2, "`.  `0Aldric `2has beaten `%Halder`2!"},
        {"last master", 11, 10000001, 12, 550, 200, 150, "`.  `0Aldric `2has beaten `%Turgon`2!"},
        {"highest level", 12, INT_MAX, 12, 0, 0, 0, nullptr},
        {"no level", 0, INT_MAX, 0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NpcDay day;
        PlayerRecord& npc = day.npc();
        npc.level = static_cast<std::int16_t>(c.level);
        npc.experience = c.experience;
        // A step raises the maximum and leaves the present hit points alone, so a wounded NPC
        // stays at 7.
        npc.hitPoints = 7;
        // A step draws once out of 8. Where no step is due nothing is scripted, as no draw is
        // expected.
        if (c.news) day.random.add(8, 0);
        trainWithMaster(day.run);
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(npc.level, c.levelAfter);
        EXPECT_EQ(npc.hitPointsMax, 20 + c.hitPointsGain);
        EXPECT_EQ(npc.strength, 10 + c.strengthGain);
        EXPECT_EQ(npc.defense, 1 + c.defenseGain);
        EXPECT_EQ(npc.hitPoints, 7);
        EXPECT_EQ(npc.experience, c.experience);
        std::vector<std::string> expected;
        if (c.news) expected = {c.news, newsDivider};
        EXPECT_EQ(day.news(), expected);
    }
}

TEST(Master, ThreeLevelsInADayAndMagicOnTheWay) {
    NpcDay day;
    PlayerRecord& npc = day.npc();
    day.run.logSwitches.logMasterWins = false;
    // Experience is not spent on a step, so this one total is over the figure of all three
    // masters. Each visit still gives a single level.
    npc.experience = 1001;
    day.random.add(8, 2); // magic from the first two masters
    day.random.add(8, 2);
    day.random.add(8, 0);
    for (int visit = 0; visit < 3; ++visit)
        trainWithMaster(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(npc.level, 4);
    // The maximum grows by a different amount at each step: 10, 15 and 20 for levels 2, 3 and 4.
    EXPECT_EQ(npc.hitPointsMax, 20 + 10 + 15 + 20);
    EXPECT_EQ(npc.classSkill[0], 2);
    EXPECT_TRUE(day.news().empty());
}

TEST(Bank, DepositAndProtection) {
    struct Case {
        const char* what;
        int level, gold, bank;
        int goldAfter, bankAfter;
        bool protectedAfter;
    };
    // All gold goes to the bank first; protection is then paid from there if the bank holds more
    // than 400 a level. At level 5 that is 2000: 2001 leaves 1, and 1500 + 500 buys nothing. The
    // full bank takes 147483647 up to INT_MAX, leaves the rest in hand and then pays 400.
    const Case cases[] = {
        {"one over the price of protection", 5, 2001, 0, 0, 1, true},
        {"exactly the price is not over it", 5, 1500, 500, 0, 2000, false},
        {"nothing to deposit", 1, 0, 0, 0, 0, false},
        {"a full bank keeps the gold it cannot take", 1, 2000000000, 2000000000,
         2000000000 - (INT_MAX - 2000000000), INT_MAX - 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NpcDay day;
        PlayerRecord& npc = day.npc();
        npc.level = static_cast<std::int16_t>(c.level);
        npc.gold = c.gold;
        npc.bank = c.bank;
        depositInBank(day.run);
        EXPECT_EQ(npc.gold, c.goldAfter);
        EXPECT_EQ(npc.bank, c.bankAfter);
        EXPECT_EQ(npc.protectionFlag, c.protectedAfter ? 5 : 0);
        day.screen.showFields();
        // The message goes with the protection, not with the deposit: the second case banks 1500
        // gold and its field stays blank.
        EXPECT_EQ(day.console.text(8, 18, 16),
                  c.protectedAfter ? "Deposited Money " : std::string(16, ' '));
    }
}

} // namespace
