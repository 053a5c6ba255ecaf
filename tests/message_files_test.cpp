// The sysop's message files: the phrase drawn for the bar, the reply table, random mail and
// the attachment texts, with their limits and control words.

#include "io_error.h"
#include "memory_file_system.h"
#include "message_files.h"
#include "random.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Loads the sysop's text files from an in-memory disk and checks what the loaders keep, cut and
// refuse. The tests write lines with MessageFolder::write, run a loader on the same disk and
// directory, and compare the struct that comes back. Writing a name again replaces the earlier
// content, so one folder can serve several cases in a row. Phrase draws use a scripted random
// source, which fixes both the range and the result. The last test chains load and save and
// expects the same lines.
struct MessageFolder {
    MemoryFolder folder;
    mutable MemoryFileSystem disk; // written from const helpers too
    // Built from folder, so it has to stay declared after it. The trailing slash matters because
    // write() joins directory and name with nothing between them.
    std::string directory = folder.path() + "/";
    void write(const std::string& name, const std::vector<std::string>& lines) const {
        writeTextLines(disk, directory + name, lines);
    }
};

std::string drawPhrase(const PhraseFile& file, int range, int value) {
    // The script holds one draw, the expected range with the value to hand out. finished() then
    // shows that loadPhrase really asked for it.
    ScriptedRandom random{{range, value}};
    std::string phrase = loadPhrase(file, random);
    EXPECT_TRUE(random.finished());
    return phrase;
}

TEST(MessageFiles, APhraseIsDrawnBelowTheCountOfLineOne) {
    MessageFolder f;
    // Line one promises three phrases but two follow, so the draws 0 and 1 find text and the draw
    // 2 finds none.
    f.write("phrases.txt", {"3", "First words", "Second words"});
    PhraseFile file = loadPhraseFile(f.disk, f.directory);
    EXPECT_EQ(drawPhrase(file, 3, 0), "First words");
    EXPECT_EQ(drawPhrase(file, 3, 1), "Second words");
    EXPECT_EQ(drawPhrase(file, 3, 2), ""); // the file ends before the third

    f.write("phrases.txt", {"0", "Only ever this", "Never this"});
    // A count of 0 still costs one draw, with range 0, and the result 0 picks the first phrase.
    EXPECT_EQ(drawPhrase(loadPhraseFile(f.disk, f.directory), 0, 0), "Only ever this");

    // The count is held in 8 bits; a phrase keeps 70 characters.
    f.write("phrases.txt", {"258", "a", std::string(75, 'b')});
    file = loadPhraseFile(f.disk, f.directory);
    // 258 - 256 = 2, so the draw is made below 2 and value 1 reaches the 75-character line, which
    // comes back as 70.
    EXPECT_EQ(file.count, 2);
    EXPECT_EQ(drawPhrase(file, 2, 1), std::string(70, 'b'));
}

TEST(MessageFiles, AMissingFileOrACountThatIsNoNumberStopsTheRun) {
    MessageFolder f;
    EXPECT_THROW(loadPhraseFile(f.disk, f.directory), IoError);
    EXPECT_THROW(loadReplyTable(f.disk, f.directory), IoError);
    EXPECT_THROW(loadRandomMail(f.disk, f.directory), IoError);
    EXPECT_THROW(loadAttachedTexts(f.disk, f.directory), IoError);
    // Only these two files begin with a number. The first line of the other two is text, so a word
    // there is valid.
    f.write("phrases.txt", {"three", "a"});
    f.write("aimail.cfg", {"off", "a"});
    EXPECT_THROW(loadPhraseFile(f.disk, f.directory), IoError);
    EXPECT_THROW(loadRandomMail(f.disk, f.directory), IoError);
}

TEST(MessageFiles, OnlyTheExactControlWordSilencesReplies) {
    MessageFolder f;
    f.write("aireply.cfg", {"DON'T", "gold", "Mine!"});
    ReplyTable never = loadReplyTable(f.disk, f.directory);
    EXPECT_TRUE(never.neverAnswer);
    ASSERT_EQ(never.pairs.size(), 1u) << "kept for the editor, never used to answer";
    EXPECT_EQ(never.pairs[0].reply, "Mine!");

    // In lower case the word is an ordinary default reply. Pairs start at line two: gold with
    // "Mine!", then inn with nothing left to answer it.
    f.write("aireply.cfg", {"don't", "gold", "Mine!", "inn"});
    ReplyTable table = loadReplyTable(f.disk, f.directory);
    EXPECT_FALSE(table.neverAnswer);
    EXPECT_EQ(table.defaultReply, "don't");
    ASSERT_EQ(table.pairs.size(), 2u);
    EXPECT_EQ(table.pairs[0].keyword, "gold");
    EXPECT_EQ(table.pairs[0].reply, "Mine!");
    EXPECT_EQ(table.pairs[1].keyword, "inn");
    EXPECT_EQ(table.pairs[1].reply, ""); // the file ends before its reply
}

TEST(MessageFiles, TheReplyTableHoldsItsLimits) {
    MessageFolder f;
    f.write("aireply.cfg", {std::string(260, 'd')});
    ReplyTable table = loadReplyTable(f.disk, f.directory);
    EXPECT_EQ(table.defaultReply, std::string(255, 'd'));
    ASSERT_EQ(table.pairs.size(), 1u); // a file that ends after line 1 gives one empty pair
    EXPECT_EQ(table.pairs[0].keyword, "");

    std::vector<std::string> lines = {"Hm."};
    // Five pairs more than the 200 that are kept, so the last one held is number 200. The first
    // keyword is "word1" plus 80 letters, 85 in all, and is cut to 70.
    for (int pair = 1; pair <= 205; ++pair) {
        lines.push_back("word" + std::to_string(pair) + std::string(80, 'w'));
        lines.push_back("reply" + std::to_string(pair));
    }
    f.write("aireply.cfg", lines);
    table = loadReplyTable(f.disk, f.directory);
    ASSERT_EQ(table.pairs.size(), 200u);
    EXPECT_EQ(table.pairs.back().reply, "reply200");
    EXPECT_EQ(table.pairs.front().keyword.size(), 70u);
}

TEST(MessageFiles, RandomMailIsOffAt200AfterTheCutToEightBits) {
    struct Case {
        const char* firstLine;
        bool off;
    };
    // 456 - 256 and -56 + 256 both give 200. 201 stays on, which shows that the test is for
    // exactly 200 and not for 200 and above.
    const Case cases[] = {
        {"200", true}, {"456", true}, {"0", false}, {"201", false}, {"-56", true}};
    MessageFolder f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        f.write("aimail.cfg", {c.firstLine, "Hello"});
        RandomMail mail = loadRandomMail(f.disk, f.directory);
        EXPECT_EQ(mail.switchedOff, c.off);
        if (!c.off) {
            EXPECT_EQ(mail.texts, std::vector<std::string>{"Hello"});
        }
    }
}

TEST(MessageFiles, RandomMailTextsAreCutAndCounted) {
    MessageFolder f;
    f.write("aimail.cfg", {"0"});
    EXPECT_TRUE(loadRandomMail(f.disk, f.directory).texts.empty());

    std::vector<std::string> lines = {"0"};
    // 260 texts against a limit of 255. Text 255 is 3 digits and 80 letters, cut to 70: the digits
    // and 67 letters.
    for (int t = 1; t <= 260; ++t)
        lines.push_back(std::to_string(t) + std::string(80, 'x'));
    f.write("aimail.cfg", lines);
    RandomMail mail = loadRandomMail(f.disk, f.directory);
    ASSERT_EQ(mail.texts.size(), 255u);
    EXPECT_EQ(mail.texts.back(), "255" + std::string(67, 'x'));
}

TEST(MessageFiles, AttachedTextsAreThreeLinesAndNeverIsExact) {
    MessageFolder f;
    f.write("attached.cfg", {"NEVER", std::string(260, 'g')});
    AttachedTexts texts = loadAttachedTexts(f.disk, f.directory);
    EXPECT_TRUE(texts.never());
    EXPECT_EQ(texts.lines[1], std::string(255, 'g')) << "a mail carries the first 70";
    EXPECT_EQ(texts.lines[2], "");

    // A different case makes "Never" plain text, and the fourth line is dropped.
    f.write("attached.cfg", {"Never", "b", "c", "d"});
    texts = loadAttachedTexts(f.disk, f.directory);
    EXPECT_FALSE(texts.never());
    EXPECT_EQ(texts.lines[2], "c");
}

// What the engine passes over is kept, so the editor writes back every line it did not
// change.
TEST(MessageFiles, SavingWhatWasLoadedGivesTheSameFile) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::function<void(FileSystem&, const std::string&)> roundTrip;
    };
    // Longer than the 70 characters a drawn phrase keeps, so the round trip fails if the cut is
    // made at loading instead of at the draw.
    const std::string longLine = std::string(200, 'l');
    // savePhraseFile is given the phrases alone, so the "2" on line one has to be rebuilt from
    // their number. The "200" case needs the texts kept although the mail is switched off.
    const Case cases[] = {
        {"phrases.txt",
         {"2", "Ale!", longLine},
         [](FileSystem& disk, const std::string& d) {
             savePhraseFile(disk, d, loadPhraseFile(disk, d).phrases);
         }},
        {"aireply.cfg",
         {"DON'T", "gold", "Mine!", "inn", "Rooms."},
         [](FileSystem& disk, const std::string& d) {
             saveReplyTable(disk, d, loadReplyTable(disk, d));
         }},
        {"aimail.cfg",
         {"200", "Watch the woods.", "Mind the troll."},
         [](FileSystem& disk, const std::string& d) {
             saveRandomMail(disk, d, loadRandomMail(disk, d));
         }},
        {"aimail.cfg",
         {"0", "Watch the woods."},
         [](FileSystem& disk, const std::string& d) {
             saveRandomMail(disk, d, loadRandomMail(disk, d));
         }},
        {"attached.cfg",
         {"NEVER", longLine, "Love."},
         [](FileSystem& disk, const std::string& d) {
             saveAttachedTexts(disk, d, loadAttachedTexts(disk, d));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.lines[0]);
        MessageFolder f;
        f.write(c.name, c.lines);
        c.roundTrip(f.disk, f.directory);
        EXPECT_EQ(readTextLines(f.disk, f.directory + c.name), c.lines);
    }
}

} // namespace
