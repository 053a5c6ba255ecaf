// Random mail from talkative NPCs, and the notes and gold an NPC sends the player it admires.

#include "activities.h"
#include "io_error.h"
#include "mail_files.h"
#include "npc_day_fixture.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

// Aldric (record 1) among four records, with both message files in the engine's directory.
struct LetterDay : NpcDay {
    // The engine directory is set first because writeEngineFile builds its paths through the run.
    LetterDay() : NpcDay(4) {
        run.engineDirectory = folder.path() + "/";
        // The first line of aimail.cfg is a switch and the lines after it are the texts, so text 0
        // is the woods and text 1 the troll.
        writeEngineFile("aimail.cfg", {"0", "Watch the woods.", "Mind the troll."});
        // The last two lines are the gold text and the affection text, in that order. The first is
        // not mailed in these tests, but NEVER in its place turns attachment mail off.
        writeEngineFile("attached.cfg",
                        {"You slew me, and still...", "Some gold for you.", "Thinking of you."});
        npc().gold = 70;
        npc().bank = 80;
    }
    void writeEngineFile(const std::string& name, const std::vector<std::string>& lines) const {
        writeTextLines(disk, run.enginePath(name.c_str()), lines);
    }
    // A mailbox without a file reads as no lines, so tests can compare it with an empty vector
    // instead of failing on the read.
    std::vector<std::string> mailOf(int record) const {
        std::string path = mailPath(host, record);
        return fileExists(disk, path) ? readTextLines(disk, path) : std::vector<std::string>{};
    }
};

// The closing `-000 is the sender's player number in three digits, one less than the record:
// Aldric in record 1 is 000. Callers pass the content with its colour code and two spaces already
// in front.
std::vector<std::string> noteFromAldric(const std::string& content) {
    return {"", "  `0Aldric`2 sent you this...", noteSeparator, content, "`%", "`-000"};
}

// The talk draw ranges over the talkative level, and of these cases only a draw of 4 sends. Level
// 4 draws 0 to 3 and cannot reach it; level 5 can.
TEST(RandomMail, OnlyTheMostTalkativeWrite) {
    struct Case {
        int talkative, draw;
        bool sends;
    };
    const Case cases[] = {{4, 3, false}, {5, 3, false}, {5, 4, true}};
    for (const Case& c : cases) {
        LetterDay day;
        day.npc().talkativeLevel = static_cast<std::int8_t>(c.talkative);
        day.random.add(c.talkative, c.draw);
        if (c.sends) {
            // The receiver is drawn before the text. A 2 out of four records is record 3, and the
            // 1 out of two texts picks the troll.
            day.random.add(4, 2);
            day.random.add(2, 1);
        }
        sendRandomMail(day.run);
        // Each scripted draw gives a range and a result; finished() shows that none was left over.
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(day.mailOf(3),
                  c.sends ? noteFromAldric("`%  Mind the troll.") : std::vector<std::string>{});
    }
}

TEST(RandomMail, SwitchedOffOrWithoutTexts) {
    LetterDay off;
    off.writeEngineFile("aimail.cfg", {"200", "Watch the woods."});
    off.npc().talkativeLevel = 5;
    sendRandomMail(off.run); // not even the talk draw
    EXPECT_TRUE(off.mailOf(1).empty());

    LetterDay empty; // no texts: one empty text, and the NPC may write to itself
    empty.writeEngineFile("aimail.cfg", {"0"});
    empty.npc().talkativeLevel = 5;
    empty.random.add(5, 4);
    empty.random.add(4, 0);
    // The text draw is made even over a range of 0, so it has to be scripted. The note then holds
    // just the prefix.
    empty.random.add(0, 0);
    sendRandomMail(empty.run);
    EXPECT_TRUE(empty.random.finished());
    EXPECT_EQ(empty.mailOf(1), noteFromAldric("`%  "));
}

// No draw is scripted here, as both calls read their file before drawing anything.
TEST(RandomMail, AMissingFileStopsTheRun) {
    LetterDay day;
    removeFile(day.disk, day.run.enginePath("aimail.cfg"));
    removeFile(day.disk, day.run.enginePath("attached.cfg"));
    EXPECT_THROW(sendRandomMail(day.run), IoError);
    EXPECT_THROW(sendAttachmentMail(day.run), IoError);
}

// An affection draw of 7 sends the note and 6 does not; a gold draw of 8 sends the gift and 7 does
// not. The gift is the level squared times 1000: level 7 gives 49000, level 12 gives 144000.
TEST(AttachmentMail, AffectionFirstThenGold) {
    struct Case {
        int romance, level, affectionDraw, goldDraw;
        bool affection;
        std::string gold; // empty: no gift
    };
    const Case cases[] = {
        {8, 3, 7, 7, true, ""},      {8, 3, 6, 7, false, ""},  {10, 12, 0, 8, false, "144000"},
        {9, 7, 7, 8, true, "49000"}, {10, 12, 9, 7, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.romance) + ", " + std::to_string(c.affectionDraw) + ", " +
                     std::to_string(c.goldDraw));
        LetterDay day;
        day.npc().romanceLevel = static_cast<std::int8_t>(c.romance);
        day.npc().level = static_cast<std::int16_t>(c.level);
        day.npc().admiredName = "Player 3";
        day.random.add(c.romance, c.affectionDraw);
        // Both draws range over the romance level, and the second is made whether or not the first
        // sent a note.
        day.random.add(c.romance, c.goldDraw);
        sendAttachmentMail(day.run);
        EXPECT_TRUE(day.random.finished());
        std::vector<std::string> expected;
        if (c.affection) expected = noteFromAldric("`%  Thinking of you.");
        if (!c.gold.empty()) {
            std::vector<std::string> gift = noteFromAldric("`%  Some gold for you.");
            // The gift is a full note with the bank notice behind it, and the last line repeats
            // the amount as a bare code.
            gift.insert(gift.end(), {"", "  `%BANK NOTICE:", noteSeparator,
                                     "  `0Aldric `2has transfered `%" + c.gold + " `2gold",
                                     "  to your account.", "`b" + c.gold});
            expected.insert(expected.end(), gift.begin(), gift.end());
        }
        EXPECT_EQ(day.mailOf(3), expected);
        // The gift is not paid from the NPC's own money, so gold and bank keep the values of the
        // fixture.
        EXPECT_EQ(day.npc().gold, 70);
        EXPECT_EQ(day.npc().bank, 80);
        EXPECT_EQ(day.npc().admiredName, "Player 3");
    }
}

TEST(AttachmentMail, AMailCarriesSeventyCharactersOfALongerText) {
    LetterDay day;
    // The limit counts the text alone: 60 and 10 letters are kept, the 30 after them are cut, and
    // the four characters of the prefix come on top.
    std::string kept = std::string(60, 'a') + std::string(10, 'b');
    day.writeEngineFile("attached.cfg", {"x", "Gold.", kept + std::string(30, 'c')});
    day.npc().romanceLevel = 10;
    day.npc().admiredName = "Player 3";
    day.random.add(10, 7);
    day.random.add(10, 0);
    sendAttachmentMail(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(day.mailOf(3), noteFromAldric("`%  " + kept));
}

// The name is looked up only once a draw succeeds. A 9 for affection fails to find it, clears it
// and leaves no gold draw; 0 then 9 clears it at the gold step; 0 and 0 never look, so it stays.
TEST(AttachmentMail, ANameThatNamesNobodyIsForgotten) {
    struct Case {
        int affectionDraw, goldDraw; // -1: not drawn
        bool cleared;
    };
    const Case cases[] = {{9, -1, true}, {0, 9, true}, {0, 0, false}};
    for (const Case& c : cases) {
        LetterDay day;
        day.npc().romanceLevel = 10;
        day.npc().admiredName = "player 3"; // names must match in letter case too
        day.random.add(10, c.affectionDraw);
        if (c.goldDraw >= 0) day.random.add(10, c.goldDraw);
        sendAttachmentMail(day.run);
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(day.npc().admiredName, c.cleared ? "" : "player 3");
        for (int record = 1; record <= 4; ++record)
            EXPECT_TRUE(day.mailOf(record).empty());
    }
}

TEST(AttachmentMail, NeverOrNobodyAdmiredSendsNothing) {
    LetterDay never;
    // NEVER is checked before the name, which is why a name that matches no record survives here.
    never.writeEngineFile("attached.cfg", {"NEVER", "Gold.", "Love."});
    never.npc().romanceLevel = 10;
    never.npc().admiredName = "Nobody at all";
    sendAttachmentMail(never.run); // no draw is scripted: none may be made
    EXPECT_EQ(never.npc().admiredName, "Nobody at all");

    LetterDay cold;
    // With no admired name even the highest romance level makes no draw.
    cold.npc().romanceLevel = 10;
    sendAttachmentMail(cold.run);
    for (int record = 1; record <= 4; ++record)
        EXPECT_TRUE(cold.mailOf(record).empty());
}

} // namespace
