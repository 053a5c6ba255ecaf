// One night of the real engine in the sample world with its human players' letters waiting:
// the NPCs talk in both bars, answer notes and requests, and leave their mailboxes empty.

#include "mail_files.h"
#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The text may stand anywhere in a line, but it must lie within one line; a phrase broken over two
// is not found.
bool holds(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

TEST(SocialNight, NpcsTalkAnswerAndCourt) {
    ScratchFolder folder;
    SampleWorldOptions options;
    // The number of NPCs, their eagerness and their mail give the night enough talk to check. The
    // fixed seed below makes it the same night in every run, so a change in the order of draws can
    // move these results.
    options.npcs = 12;
    options.eagerNpcs = true;
    options.mailPerNpc = 4;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    std::vector<std::string> barBefore = readTextLines(world.hostDirectory + "bar.txt");
    std::vector<std::string> darkBefore = readTextLines(world.hostDirectory + "darkbar.txt");

    ProgramResult result =
        runProgram("brevock", {}, world.engineDirectory, "", {{"BREVOCK_SEED", "5"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<PlayerRecord> players = readPlayerFile(world.hostDirectory);
    std::vector<std::string> npcNames, humanNames;
    for (const PlayerRecord& record : players)
        (isNpc(record) ? npcNames : humanNames).push_back(record.name);
    auto spokenByAnNpc = [&](const std::vector<std::string>& bar) {
        // A speaker is recognised by colour code, name and colon together, so an NPC who is merely
        // mentioned in someone's talk does not count.
        return std::any_of(npcNames.begin(), npcNames.end(), [&](const std::string& name) {
            return holds(bar, "  `%" + name + ":");
        });
    };
    std::vector<std::string> bar = readTextLines(world.hostDirectory + "bar.txt");
    std::vector<std::string> dark = readTextLines(world.hostDirectory + "darkbar.txt");
    EXPECT_NE(bar, barBefore);
    EXPECT_NE(dark, darkBefore);
    EXPECT_TRUE(spokenByAnNpc(bar));
    EXPECT_TRUE(spokenByAnNpc(dark));

    std::vector<std::string> news = readTextLines(world.hostDirectory + "lognow.txt");
    // The draws decide between yes and no, so either answer will do. What matters is that a
    // request was answered in the news.
    EXPECT_TRUE(holds(news, " `2agrees to have dinner with `0") ||
                holds(news, " `2refuses to dine with `0"));
    EXPECT_TRUE(holds(news, " `2got laid by `0") || holds(news, " `2got seriously snubbed by `0"));

    std::vector<std::string> humanMail;
    // Human players hold the first records and the NPCs follow them, so the mailboxes from 1 to
    // options.humans are the humans' own.
    for (int record = 1; record <= options.humans; ++record) {
        std::vector<std::string> lines = readTextLines(mailPath(world.hostDirectory, record));
        humanMail.insert(humanMail.end(), lines.begin(), lines.end());
    }
    EXPECT_TRUE(holds(humanMail, "`0>   `%Have you seen the dragon? I have a plan."));
    EXPECT_TRUE(holds(humanMail, "`%  The dragon? Only fools and heroes go looking for it."));
    EXPECT_TRUE(holds(humanMail, "`%  ** Romantic Mail Return From "));
    EXPECT_TRUE(holds(humanMail, "`2Romantic Message From `0"));

    // What the humans wrote is out of every NPC's mailbox; what NPCs sent each other later in
    // the night waits for the next one.
    for (int record = options.humans + 1; record <= options.humans + options.npcs; ++record) {
        std::vector<std::string> box = readTextLines(mailPath(world.hostDirectory, record));
        for (const std::string& human : humanNames) {
            // Letters and romantic messages name their sender in different forms, so both are
            // looked for with each human's name.
            EXPECT_FALSE(holds(box, "`0" + human + "`2 sent you this..."));
            EXPECT_FALSE(holds(box, "Romantic Message From `0" + human + "`2!"));
        }
    }
    // The progress file belongs to a mailbox that is being read. After a night that ran to its end
    // it must be gone.
    EXPECT_FALSE(fileExists(world.engineDirectory + mailboxProgressFile));
}

} // namespace
