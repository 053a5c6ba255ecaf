// Bar chatter: which bar, whether the NPC speaks, the phrase naming an earlier speaker, and
// the window of the last nine entries.

#include "activities.h"
#include "io_error.h"
#include "npc_day_fixture.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

// Nine speakers, Sa1 (oldest) to Sa9 (newest), in bar.txt; the NPC Aldric talks every day.
struct BarDay : NpcDay {
    // A chance of 1 makes the second draw one out of 1, which can give nothing but 0, so Aldric
    // speaks on each visit.
    BarDay() {
        run.engineDirectory = folder.path() + "/";
        run.config.barChance = 1;
        std::vector<std::string> bar;
        for (int i = 1; i <= 9; ++i) {
            bar.push_back("  `%Sa" + std::to_string(i) + ":");
            bar.push_back("  `2Words " + std::to_string(i));
        }
        writeHostFile("bar.txt", bar);
    }
    void phrases(const std::vector<std::string>& lines) const {
        writeTextLines(disk, run.enginePath("phrases.txt"), lines);
    }
    // Aldric speaks in bar.txt, saying the only phrase of phrases.txt.
    void say(const std::string& phrase) {
        // The leading "1" is the number of phrases that follow, so the phrase draw is out of 1.
        phrases({"1", phrase});
        // Draws are queued in the order chatInBar takes them: the bar out of 3, the chance out of
        // barChance, the phrase out of the phrase count.
        random.add(3, 0);
        random.add(1, 0);
        random.add(1, 0);
        chatInBar(run);
        EXPECT_TRUE(random.finished());
    }
    std::vector<std::string> bar(const char* file = "bar.txt") const {
        return readTextLines(disk, host + file);
    }
};

TEST(Bar, APhraseMayNameAnEarlierSpeaker) {
    struct Case {
        std::string phrase;
        std::string speech;
    };
    // Only a % with a digit from 1 to 9 names a speaker, and just the first one in a phrase is
    // replaced. The last phrase is 70 characters long, grows to 71 when "%2" becomes "Sa2", and so
    // loses one "!".
    const Case cases[] = {
        {"Hey %9, nice hat!", "Hey Sa9, nice hat!"},
        {"%1 is a fool", "Sa1 is a fool"},
        {"%0 says hi", "%0 says hi"},
        {"100%", "100%"},
        {"Half off, 50% of %3", "Half off, 50% of %3"},
        {"%4 and %5", "Sa4 and %5"},
        {"%2" + std::string(68, '!'), "Sa2" + std::string(67, '!')}, // cut to 70
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        BarDay day;
        day.say(c.phrase);
        std::vector<std::string> bar = day.bar();
        // Nine entries of two lines make 18. Numbers count in the window as it stood before Aldric
        // spoke, so %1 still finds Sa1 although that entry then drops out.
        ASSERT_EQ(bar.size(), 18u);
        EXPECT_EQ(bar[0], "  `%Sa2:"); // the oldest entry is gone
        EXPECT_EQ(bar[16], "  `%Aldric:");
        EXPECT_EQ(bar[17], "  `2" + c.speech);
    }
}

TEST(Bar, TheBarIsDrawnBeforeTheChanceToSpeak) {
    struct Case {
        int barDraw;
        int chanceDraw;
        const char* spokenIn; // nullptr: silent
    };
    // Draw 1 is the dark bar, 0 and 2 the ordinary one. In the last case the bar is drawn although
    // the NPC then stays silent.
    const Case cases[] = {
        {0, 0, "bar.txt"}, {1, 0, "darkbar.txt"}, {2, 0, "bar.txt"}, {1, 3, nullptr}};
    for (const Case& c : cases) {
        BarDay day;
        day.run.config.barChance = 5;
        day.phrases({"1", "Cheers!"});
        // The file must exist, as a phrase for a missing bar is dropped.
        day.writeHostFile("darkbar.txt", {});
        day.random.add(3, c.barDraw);
        day.random.add(5, c.chanceDraw);
        // A silent NPC draws no phrase, so a third queued draw would be left over and fail the
        // check below.
        if (c.spokenIn) day.random.add(1, 0);
        chatInBar(day.run);
        EXPECT_TRUE(day.random.finished());
        for (const char* file : {"bar.txt", "darkbar.txt"}) {
            bool spoken = c.spokenIn && std::string(c.spokenIn) == file;
            std::vector<std::string> bar = day.bar(file);
            EXPECT_EQ(!bar.empty() && bar.back() == "  `2Cheers!", spoken) << file;
        }
    }
}

TEST(Bar, AOneEntryBarGrowsToEighteenLines) {
    BarDay day;
    day.writeHostFile("bar.txt", {"  `%Old Tom:", "  `2Evening."});
    day.say("I agree with %5.");
    // The short file counts as the oldest entry with eight empty ones behind it. Old Tom drops
    // out, 16 empty lines remain, and %5 finds an empty speaker, which leaves nothing before the
    // full stop.
    std::vector<std::string> expected(16, "");
    expected.push_back("  `%Aldric:");
    expected.push_back("  `2I agree with .");
    EXPECT_EQ(day.bar(), expected);
}

TEST(Bar, LinesAreHeldEightyWide) {
    BarDay day;
    day.npc().name = "Twentycharactername!";
    std::vector<std::string> bar = day.bar();
    // The line has 4 + 86 = 90 characters, so 76 n's are left when it is cut to 80.
    bar[2] = "  `%" + std::string(86, 'n'); // speaker 2: cut to 30, then its name
    bar[3] = "  `2" + std::string(86, 's');
    day.writeHostFile("bar.txt", bar);
    day.say("%2");
    bar = day.bar();
    EXPECT_EQ(bar[0], "  `%" + std::string(76, 'n'));
    EXPECT_EQ(bar[1], "  `2" + std::string(76, 's'));
    EXPECT_EQ(bar[16], "  `%Twentycharactername!:");
    // Of the 30 characters kept, 4 are the colour prefix and the last is dropped in the colon's
    // place: 30 - 4 - 1 = 25.
    EXPECT_EQ(bar[17], "  `2" + std::string(25, 'n'));
}

TEST(Bar, AMissingBarDropsThePhraseAndAMissingPhraseFileStopsTheRun) {
    BarDay day;
    removeFile(day.disk, day.host + "darkbar.txt");
    day.phrases({"1", "Anyone?"});
    day.random.add(3, 1);
    day.random.add(1, 0);
    day.random.add(1, 0);
    chatInBar(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_FALSE(fileExists(day.disk, day.host + "darkbar.txt"));

    BarDay silent;
    silent.run.config.barChance = 2;
    silent.random.add(3, 0);
    silent.random.add(2, 1);
    chatInBar(silent.run); // says nothing, so phrases.txt is never needed
    // With a draw of 0 the NPC does speak, and the missing phrases.txt throws before a phrase is
    // drawn, so two queued draws are enough.
    silent.random.add(3, 0);
    silent.random.add(2, 0);
    EXPECT_THROW(chatInBar(silent.run), IoError);
}

} // namespace
