// An NPC reading its mail: gold and experience booked, notes answered from the reply table,
// romantic requests handed on, and nothing sent to a sender who is not there.

#include "activities.h"
#include "io_error.h"
#include "mail_files.h"
#include "mail_replies.h"
#include "npc_day_fixture.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

// Aldric is record 12 (player number 11) of 13; its mailbox is mail11.dat. Player 3
// (player number 2) writes to it.
struct MailDay : NpcDay {
    // The copy has to come before the renaming: record 12 takes over the fixture's NPC, Aldric,
    // and record 1 then becomes an ordinary player, so the name stands in the table once.
    MailDay() : NpcDay(13) {
        run.engineDirectory = folder.path() + "/";
        run.table[12] = run.table[1];
        run.table[1].name = "Player 1";
        run.table[1].realName = "Someone";
        run.turn.record = 12;
        // The first line of the reply table is the default reply, empty here for none; after it
        // come pairs of keyword and reply. Tests that need another table write over this one.
        replies({"", "dragon", "Only fools hunt it."});
    }
    void replies(const std::vector<std::string>& lines) const {
        writeTextLines(disk, run.enginePath("aireply.cfg"), lines);
    }
    void mailbox(const std::vector<std::string>& lines) const {
        writeTextLines(disk, mailPath(host, 12), lines);
    }
    // The last line is the signature, a player number one below the record: record 3 signs
    // "`-002". Tests overwrite that line to forge a sender.
    std::vector<std::string> noteFrom(int record, const std::vector<std::string>& content) const {
        return noteLines(record, run.table[record], content);
    }
    // A missing mail file counts as no lines, so a test can expect that nothing was sent.
    std::vector<std::string> mailOf(int record) const {
        std::string path = mailPath(host, record);
        return fileExists(disk, path) ? readTextLines(disk, path) : std::vector<std::string>{};
    }
    // The reply texts in a mail file, one per reply note.
    std::vector<std::string> repliesTo(int record) const {
        std::vector<std::string> texts;
        std::vector<std::string> lines = mailOf(record);
        // A reply ends in its text, "`%" and the signature of player 11, so the text stands two
        // lines above "`-011": in a nine-line reply, index 6 for a signature at index 8. Adding to
        // i, not subtracting from the unsigned size, keeps an empty file from wrapping round.
        for (std::size_t i = 0; i + 2 < lines.size(); ++i)
            if (lines[i + 2] == "`-011") texts.push_back(lines[i]);
        return texts;
    }
};

// 100 + 500 gives 600 in the bank, and 7 + 40 gives 47 experience, the space in "`E 40" being
// accepted. The `V line and the plain words change neither sum.
TEST(MailReplies, GoldAndExperienceAreBookedAndTheMailboxEmptied) {
    MailDay day;
    day.npc().bank = 100;
    day.npc().experience = 7;
    day.mailbox({"`b500", "`V30", "some words", "`E 40"});
    readNpcMail(day.run);
    EXPECT_EQ(day.npc().bank, 600);
    EXPECT_EQ(day.npc().experience, 47);
    EXPECT_EQ(readWholeFile(day.disk, mailPath(day.host, 12)), "");
}

// "dragon" matches in the first content line, yet the whole note is quoted, closing "`%" included,
// before the reply text.
TEST(MailReplies, TheReplyQuotesTheNoteAndCarriesTheNpcsNumber) {
    MailDay day;
    day.mailbox(day.noteFrom(3, {"  `%I saw the dragon today", "  `%Did you?"}));
    readNpcMail(day.run);
    EXPECT_EQ(day.mailOf(3),
              (std::vector<std::string>{"", "  `0Aldric`2 sent you this...", noteSeparator,
                                        "`0>   `%I saw the dragon today", "`0>   `%Did you?",
                                        "`0> `%", "`%  Only fools hunt it.", "`%", "`-011"}));
    // Needs readNpcMail to have run first. The mailbox is empty by then, so the note's lines must
    // have been kept elsewhere; header, separator and signature are left out.
    writeQuotedNote(day.run);
    EXPECT_EQ(readTextLines(day.disk, day.run.enginePath("temp.fil")),
              (std::vector<std::string>{"  `%I saw the dragon today", "  `%Did you?", "`%"}));
    EXPECT_EQ(readWholeFile(day.disk, mailPath(day.host, 12)), "");
}

// A match at the very first character does not count, so "dragon" fails at the start of a line but
// is found in "ddragon". An empty keyword matches nothing.
TEST(MailReplies, KeywordsMatchInCapitalsFromTheSecondCharacterOn) {
    struct Case {
        std::string line;
        std::string keyword;
        bool answered;
    };
    const Case cases[] = {
        {"I met a DRAGON", "Dragon", true},
        {"a dragon", "dRAGON", true},
        {"dragon at the start only", "dragon", false},
        {"ddragon", "dragon", true},
        {"nothing here", "", false},
        {"anything", "sent YOU", true}, // the header is searched too
        {"Hello", "dragons", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " / " + c.keyword);
        MailDay day;
        day.replies({"", c.keyword, "Keyword reply."});
        day.mailbox(day.noteFrom(3, {c.line}));
        readNpcMail(day.run);
        EXPECT_EQ(day.repliesTo(3), c.answered ? std::vector<std::string>{"`%  Keyword reply."}
                                               : std::vector<std::string>{});
    }
}

// The order of the note's lines goes before the order of the table: "  dragon" matches the second
// pair and settles the reply before the line with "gold" is reached. The leading spaces keep the
// keyword off the first character.
TEST(MailReplies, TheFirstMatchingPairWinsAndOneReplyIsSent) {
    MailDay day;
    day.replies({"Default.", "gold", "About gold.", "dragon", "About dragons."});
    day.mailbox(day.noteFrom(3, {"  dragon", "  gold and a dragon"}));
    readNpcMail(day.run);
    EXPECT_EQ(day.repliesTo(3), std::vector<std::string>{"`%  About dragons."});
}

// The keyword "%" can match the closing "`%", which shows the order: a default reply goes out
// before that line is searched, an empty one lets the search go on. A note of three lines or
// fewer, header included, gets no default.
TEST(MailReplies, TheDefaultReplyIsTriedTwoLinesBeforeTheEnd) {
    struct Case {
        const char* what;
        std::vector<std::string> aireply;
        std::vector<std::string> body; // after the header
        std::vector<std::string> replies;
    };
    const Case cases[] = {
        {"one content line",
         {"don't", "gold", "Gold!"},
         {noteSeparator, "Hi", "`%", "`-002"},
         {"`%  don't"}},
        {"the default comes before a keyword in the last lines",
         {"Default.", "%", "Per cent."},
         {noteSeparator, "Hi", "`%", "`-002"},
         {"`%  Default."}},
        {"with no default the last lines are searched",
         {"", "%", "Per cent."},
         {noteSeparator, "Hi", "`%", "`-002"},
         {"`%  Per cent."}},
        {"two note lines", {"Default."}, {noteSeparator, "`-002"}, {}},
        {"an end line alone", {"Default."}, {"`-002"}, {}},
        {"no default, no keyword", {"", "gold", "Gold!"}, {noteSeparator, "Hi", "`%", "`-002"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailDay day;
        day.replies(c.aireply);
        // The header is written by hand because some bodies are shorter than a whole note.
        std::vector<std::string> box = {"  `0Player 3`2 sent you this..."};
        box.insert(box.end(), c.body.begin(), c.body.end());
        day.mailbox(box);
        readNpcMail(day.run);
        EXPECT_EQ(day.repliesTo(3), c.replies);
    }
}

// DON'T in capitals as the first line of the table stops keyword replies too, while the lower-case
// "don't" of the test above is sent as an ordinary default. Gold and romantic requests are still
// handled.
TEST(MailReplies, DontSilencesNotesButNotCodeLines) {
    MailDay day;
    day.replies({"DON'T", "dragon", "Only fools hunt it."});
    std::vector<std::string> box = day.noteFrom(3, {"a dragon"});
    box.push_back("`b25");
    box.push_back("`T2");
    day.mailbox(box);
    day.random.add(1, 0); // the smile: equal charm, talkativeLevel 1: refused
    readNpcMail(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(day.npc().bank, 25);
    std::vector<std::string> mail = day.mailOf(3);
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(mail.front(), "`%  ** Romantic Mail Return From Aldric **");
    EXPECT_TRUE(day.repliesTo(3).empty());
    EXPECT_EQ(readWholeFile(day.disk, mailPath(day.host, 12)), "");
}

// Both notes hold the keyword, so only the sender can hold the reply back. Number 99 would be
// record 100 of a table of 13, and "abc" read as 0 would be record 1; hence the two files checked
// below.
TEST(MailReplies, NothingGoesToASenderWhoIsNoRecord) {
    MailDay day;
    std::vector<std::string> box = day.noteFrom(3, {"a dragon"});
    box.back() = "`-099";
    std::vector<std::string> unsigned_ = day.noteFrom(3, {"a dragon"});
    unsigned_.back() = "`-abc"; // would read as player 0
    box.insert(box.end(), unsigned_.begin(), unsigned_.end());
    box.push_back("`U99");
    box.push_back("`I"); // no number: no sender
    day.mailbox(box);
    readNpcMail(day.run); // no draw: no request is answered
    EXPECT_FALSE(fileExists(day.disk, mailPath(day.host, 100)));
    EXPECT_FALSE(fileExists(day.disk, mailPath(day.host, 1)));
    EXPECT_EQ(readWholeFile(day.disk, mailPath(day.host, 12)), "");
}

// The reply lands in the mailbox being read, so emptying it must not wipe the reply. The reply
// quotes "dragon" as well: reading it in the same run would bring a second answer, and exactly one
// is expected.
TEST(MailReplies, AReplyToItselfWaitsForTheNextNight) {
    MailDay day;
    day.mailbox(day.noteFrom(12, {"a dragon"}));
    readNpcMail(day.run);
    std::vector<std::string> box = day.mailOf(12);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box[1], "  `0Aldric`2 sent you this...");
    EXPECT_EQ(box.back(), "`-011");
    EXPECT_EQ(day.repliesTo(12), std::vector<std::string>{"`%  Only fools hunt it."});
}

// The table is needed only once a note turns up: a mailbox of code lines is booked without it.
TEST(MailReplies, AMissingReplyTableStopsTheRunAtTheFirstNote) {
    MailDay day;
    removeFile(day.disk, day.run.enginePath("aireply.cfg"));
    day.mailbox({"`E5"});
    readNpcMail(day.run);
    EXPECT_EQ(day.npc().experience, 5);
    day.mailbox(day.noteFrom(3, {"Hello"}));
    EXPECT_THROW(readNpcMail(day.run), IoError);
}

} // namespace
