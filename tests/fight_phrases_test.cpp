// The fight phrases of the news: how the names are put in, and which phrase is drawn.

#include "fight_phrases.h"
#include "npc_day_fixture.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

TEST(FightPhrases, PhraseFormatting) {
    struct Case {
        const char* phrase;
        const char* first;
        const char* second;
        bool swapped;
        const char* expected;
    };
    const Case cases[] = {
        // The first name pushes the late "`g" out of the scan; it is put in afterwards.
        {"`e swatted `g like a fly.", "Ogre", "Bob", false,
         "`2  `0Ogre`2 swatted `5Bob`2 like a fly."},
        // A late "`e" or "`n", pushed out of the scan's reach or met after the scan passed
        // its place, stays in the text.
        {"`g ran from `e.", "Ogre", "Bob", false, "`2  `5Bob`2 ran from `e."},
        {"`e hit `g`n.", "Ogre", "Bob", false, "`2  `0Ogre`2 hit `5Bob`2`n."},
        {"`n`e bit `g.", "Ogre", "Bob", false, "`2  `e bit `5Bob`2."},
        {"`g ran from `e into the dark woods.", "Ogre", "Bob", false,
         "`2  `5Bob`2 ran from `0Ogre`2 into the dark woods."},
        {"`e`n bites `g.", "Ogre", "Bob", false, "`2  `0Ogre`2 bites `5Bob`2."},
        // An erased "`n" joins a "`e" behind the scan: the first "`e" stands there, so no
        // later one is put in.
        {"a``ne hit `e and `g.", "Ogre", "Bob", false, "`2  a`e hit `e and `5Bob`2."},
        {"`e hit `g.", "`4Red `@Ogre", "`!Bob", false, "`2  `0Red Ogre`2 hit `5Bob`2."},
        {"`e hit `g.", "Ogre", "Bob", true, "`2  `5Ogre`2 hit `0Bob`2."},
        {"`e took `gs purse.", "Ogre", "Bob", false, "`2  `0Ogre`2 took `5Bob`2 s purse."},
        {"`e took `g's purse.", "Ogre", "Bob", false, "`2  `0Ogre`2 took `5Bob`2's purse."},
        {"A quiet night.", "Ogre", "Bob", false, "`2  A quiet night."},
        {"", "Ogre", "Bob", false, "`2  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        EXPECT_EQ(formatFightPhrase(c.phrase, c.first, c.second,
                                    c.swapped ? PhraseColours::swapped : PhraseColours::normal),
                  c.expected);
    }
}

TEST(FightPhrases, PhraseChoice) {
    NpcDay day;
    // The phrase and both names may take 74 characters together; the names here take 10.
    const std::string fits(64, 'x'), tooLong(65, 'y');
    day.writeHostFile("goodsay.dat", {"Wins", "3", tooLong, fits, "`e met `g."});
    day.random.add(3, 0);
    day.random.add(3, 0);
    day.random.add(3, 1);
    EXPECT_EQ(fightPhraseLine(day.run, "goodsay.dat", "Ogre", "Bobbie"), "`2  " + fits);
    EXPECT_TRUE(day.random.finished());

    // Read once: the file may go, its phrases stay for the night.
    removeFile(day.disk, day.host + "goodsay.dat");
    day.random.add(3, 2);
    EXPECT_EQ(fightPhraseLine(day.run, "goodsay.dat", "Ogre", "Bobbie"),
              "`2  `0Ogre`2 met `5Bobbie`2.");
}

TEST(FightPhrases, PhraseCountEdges) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int range;
        int draw;
        const char* expected;
    };
    const Case cases[] = {
        {"no phrases counted takes the first", {"T", "0", "`e won."}, 0, 0, "`2  `0Ogre`2 won."},
        {"a count past the last line", {"T", "3", "`e won."}, 3, 2, "`2  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NpcDay day;
        day.writeHostFile("badsay.dat", c.lines);
        day.random.add(c.range, c.draw);
        EXPECT_EQ(fightPhraseLine(day.run, "badsay.dat", "Ogre", "Bob"), c.expected);
    }
}

TEST(FightPhrases, APhraseFileWithNothingShortEnoughStillGivesALine) {
    NpcDay day;
    const std::string phrase = "`e and `g " + std::string(100, 'z');
    day.writeHostFile("normsay.dat", {"Deaths", "1", phrase});
    for (int i = 0; i < 100; ++i)
        day.random.add(1, 0);
    std::string line = fightPhraseLine(day.run, "normsay.dat", "Ogre", "Bob");
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(line, cutText("`2  `0Ogre`2 and `5Bob`2 " + std::string(100, 'z'), 80));
}

} // namespace
