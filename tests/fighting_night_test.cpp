// One night of the real engine in the sample world: the NPCs fight, shop and rise, and what
// they did shows in the player file and the news; with the human players' letters waiting,
// they talk in both bars, answer notes and requests, and leave their mailboxes empty.

#include "mail_files.h"
#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The text must lie within a single line; it is not found when split over two, and an empty list
// holds nothing.
bool holds(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// Seed 3 fixes the night, but the test asks only that somebody bought and somebody rose, not who.
// A change in the order of the engine's draws may still shift the outcome, and then another seed
// may be needed.
TEST(FightingNight, NpcsFightShopAndRise) {
    ScratchFolder folder;
    SampleWorldOptions options;
    options.npcs = 12;
    options.eagerNpcs = true;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    // Purses deep enough for the next piece of equipment at every level.
    std::vector<PlayerRecord> before = readPlayerFile(testDisk(), world.hostDirectory);
    for (PlayerRecord& record : before)
        if (isNpc(record)) record.gold = 60000;
    writePlayerFile(testDisk(), world.hostDirectory, before);

    ProgramResult result =
        runProgram("brevock", {}, world.engineDirectory, "", {{"BREVOCK_SEED", "3"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<PlayerRecord> after = readPlayerFile(testDisk(), world.hostDirectory);
    // The loop below pairs the records by index, so no record may have been dropped or added
    // during the night.
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> weapons =
        readTextLines(testDisk(), world.engineDirectory + "weapons.txt");
    // Equipment numbers count from 1 while the lines count from 0: number 1 is the first line.
    // at() throws for a number beyond the list, so such a record fails the test instead of reading
    // past the end.
    std::vector<std::string> armours =
        readTextLines(testDisk(), world.engineDirectory + "armor.txt");
    int bought = 0, rose = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const PlayerRecord &was = before[i], &is = after[i];
        if (is.level > was.level) ++rose;
        if (is.armorNumber > was.armorNumber) {
            // Counts a record at most once for armour and once for a weapon, however many steps it
            // went up.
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

    std::vector<std::string> news = readTextLines(testDisk(), world.hostDirectory + "lognow.txt");
    EXPECT_TRUE(holds(news, " `2has beaten `%"));
    EXPECT_TRUE(holds(news, " `2in the Forest!") || holds(news, " `2in a vicious battle!"));
    // Written as i + 1 < size because size() - 1 would wrap round for an empty list. It also keeps
    // news[i + 1] inside; a forest death on the very last line is not looked at.
    for (std::size_t i = 0; i + 1 < news.size(); ++i) {
        if (news[i].find("`2in the Forest!") != std::string::npos) {
            // Each formatted fight phrase begins with "`2  ", so this prefix tells that a phrase
            // follows without fixing which one was drawn.
            EXPECT_EQ(news[i + 1].rfind("`2  ", 0), 0u) << "a forest death without its phrase";
        }
    }
}

TEST(SocialNight, NpcsTalkAnswerAndCourt) {
    ScratchFolder folder;
    SampleWorldOptions options;
    options.npcs = 12;
    options.eagerNpcs = true;
    // Gives the NPCs letters to answer; the checks on replies, news and emptied mailboxes below
    // rest on them.
    options.mailPerNpc = 4;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    std::vector<std::string> barBefore = readTextLines(testDisk(), world.hostDirectory + "bar.txt");
    std::vector<std::string> darkBefore =
        readTextLines(testDisk(), world.hostDirectory + "darkbar.txt");

    ProgramResult result =
        runProgram("brevock", {}, world.engineDirectory, "", {{"BREVOCK_SEED", "5"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<PlayerRecord> players = readPlayerFile(testDisk(), world.hostDirectory);
    std::vector<std::string> npcNames, humanNames;
    // Both arms are vectors of the same type, so the conditional yields the vector itself and
    // push_back fills the right one.
    for (const PlayerRecord& record : players)
        (isNpc(record) ? npcNames : humanNames).push_back(record.name);
    // The colour code before the name and the colon after it mark the speaker, so an NPC merely
    // mentioned in another's words does not count.
    auto spokenByAnNpc = [&](const std::vector<std::string>& bar) {
        return std::any_of(npcNames.begin(), npcNames.end(), [&](const std::string& name) {
            return holds(bar, "  `%" + name + ":");
        });
    };
    std::vector<std::string> bar = readTextLines(testDisk(), world.hostDirectory + "bar.txt");
    std::vector<std::string> dark = readTextLines(testDisk(), world.hostDirectory + "darkbar.txt");
    EXPECT_NE(bar, barBefore);
    EXPECT_NE(dark, darkBefore);
    EXPECT_TRUE(spokenByAnNpc(bar));
    EXPECT_TRUE(spokenByAnNpc(dark));

    std::vector<std::string> news = readTextLines(testDisk(), world.hostDirectory + "lognow.txt");
    // Accepting and refusing both show that a request was answered; which it is depends on the
    // draws.
    EXPECT_TRUE(holds(news, " `2agrees to have dinner with `0") ||
                holds(news, " `2refuses to dine with `0"));
    EXPECT_TRUE(holds(news, " `2got laid by `0") || holds(news, " `2got seriously snubbed by `0"));

    // The letters of all humans are pooled, since the test does not fix who gets which reply.
    std::vector<std::string> humanMail;
    // Record numbers count from 1, and the sample world places the humans before the NPCs; the
    // mailbox loop further down relies on the same order.
    for (int record = 1; record <= options.humans; ++record) {
        std::vector<std::string> lines =
            readTextLines(testDisk(), mailPath(world.hostDirectory, record));
        humanMail.insert(humanMail.end(), lines.begin(), lines.end());
    }
    EXPECT_TRUE(holds(humanMail, "`0>   `%Have you seen the dragon? I have a plan."));
    EXPECT_TRUE(holds(humanMail, "`%  The dragon? Only fools and heroes go looking for it."));
    EXPECT_TRUE(holds(humanMail, "`%  ** Romantic Mail Return From "));
    EXPECT_TRUE(holds(humanMail, "`2Romantic Message From `0"));

    // What the humans wrote is out of every NPC's mailbox; what NPCs sent each other later in
    // the night waits for the next one.
    for (int record = options.humans + 1; record <= options.humans + options.npcs; ++record) {
        std::vector<std::string> box =
            readTextLines(testDisk(), mailPath(world.hostDirectory, record));
        // The "`2" after the name closes it, so a name that is only the beginning of a longer one
        // does not match.
        for (const std::string& human : humanNames) {
            EXPECT_FALSE(holds(box, "`0" + human + "`2 sent you this..."));
            EXPECT_FALSE(holds(box, "Romantic Message From `0" + human + "`2!"));
        }
    }
    // The progress file belongs to a night under way; one that ended normally must not leave it
    // behind.
    EXPECT_FALSE(fileExists(testDisk(), world.engineDirectory + mailboxProgressFile));
}

} // namespace
