// One night of the real engine in the sample world: the NPCs fight, shop and rise, and what
// they did shows in the player file and the news.

#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool holds(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

TEST(FightingNight, NpcsFightShopAndRise) {
    ScratchFolder folder;
    SampleWorldOptions options;
    options.npcs = 12;
    options.eagerNpcs = true;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    // Purses deep enough for the next piece of equipment at every level.
    std::vector<PlayerRecord> before = readPlayerFile(world.hostDirectory);
    for (PlayerRecord& record : before)
        if (isNpc(record)) record.gold = 60000;
    writePlayerFile(world.hostDirectory, before);

    ProgramResult result =
        runProgram("brevock", {}, world.engineDirectory, "", {{"BREVOCK_SEED", "3"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<PlayerRecord> after = readPlayerFile(world.hostDirectory);
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> weapons = readTextLines(world.engineDirectory + "weapons.txt");
    std::vector<std::string> armours = readTextLines(world.engineDirectory + "armor.txt");
    int bought = 0, rose = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const PlayerRecord &was = before[i], &is = after[i];
        if (is.level > was.level) ++rose;
        if (is.armorNumber > was.armorNumber) {
            ++bought;
            EXPECT_EQ(is.armorName, armours.at(static_cast<std::size_t>(is.armorNumber) - 1));
        }
        if (is.weaponNumber > was.weaponNumber) {
            ++bought;
            EXPECT_EQ(is.weaponName, weapons.at(static_cast<std::size_t>(is.weaponNumber) - 1));
        }
    }
    EXPECT_GT(bought, 0);
    EXPECT_GT(rose, 0);

    std::vector<std::string> news = readTextLines(world.hostDirectory + "lognow.txt");
    EXPECT_TRUE(holds(news, " `2has beaten `%"));
    EXPECT_TRUE(holds(news, " `2in the Forest!") || holds(news, " `2in a vicious battle!"));
    for (std::size_t i = 0; i + 1 < news.size(); ++i) {
        if (news[i].find("`2in the Forest!") != std::string::npos) {
            EXPECT_EQ(news[i + 1].rfind("`2  ", 0), 0u) << "a forest death without its phrase";
        }
    }
}

} // namespace
