// Player numbers kept in records, marrage.dat and mail follow their players when records
// leave player.dat.

#include "host_numbers.h"
#include "mail_files.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

// Thirty records, of which 1, 4 and 9 leave: player numbers 0, 3 and 8 name nobody after,
// 1 and 2 move up by one, 4 to 7 by two, 9 to 29 by three.
Renumbering thirtyLessThree() {
    // The removed entries are record numbers counted from 1, one higher than the player numbers.
    return renumberingWithout(30, {1, 4, 9});
}

TEST(HostNumbers, LoversFollowTheirPlayers) {
    struct Case {
        std::int16_t before, after;
    };
    // Lovers are stored as record numbers, with 0 for none. Record 8 has two gaps before it and
    // becomes 6; records 1, 4 and 9 have left and become 0. Values outside the table of thirty,
    // such as 31 and -3, stay.
    const Case cases[] = {{0, 0}, {2, 1},  {3, 2},   {4, 0},   {5, 3},   {8, 6},
                          {9, 0}, {10, 7}, {30, 27}, {31, 31}, {-3, -3}, {1, 0}};
    std::vector<PlayerRecord> records(std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].loverNumber = cases[i].before;
        records[i].raw[223] = 0x5a; // a reserved byte next to it stays
    }
    renumberLovers(records, thirtyLessThree());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].loverNumber, cases[i].after) << "lover " << cases[i].before;
        EXPECT_EQ(records[i].raw[223], 0x5a);
    }
}

TEST(HostNumbers, BarmaidsHusbandFollowsHim) {
    struct Case {
        const char* before;
        const char* after; // nullptr: the file stays as it is
    };
    // This file holds a player number counted from 0, with -1 for nobody. So 6 means record 7 and
    // becomes 4, while 0 and 8 have left and become -1. 30 is already past the last player. Only
    // the number is replaced: the leading space, the text after it and the end mark remain.
    const Case cases[] = {
        {"6\r\n", "4\r\n"},
        {"0\r\n", "-1\r\n"},
        {"8", "-1"},
        {" 12 wed at midsummer\r\nsecond line\r\n\x1a",
         " 9 wed at midsummer\r\nsecond line\r\n\x1a"},
        {"1\r\n", "0\r\n"},
        {"-1\r\n", nullptr},
        {"30\r\n", nullptr},
        {"nobody\r\n", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> after = renumberedBarmaidFile(c.before, thirtyLessThree());
        if (c.after == nullptr)
            EXPECT_FALSE(after) << c.before;
        else
            EXPECT_EQ(after.value_or("(unchanged)"), c.after) << c.before;
    }
}

TEST(HostNumbers, MailSendersFollowTheirPlayers) {
    struct Case {
        const char* what;
        std::vector<std::string> before, after; // after empty: the file stays as it is
    };
    PlayerRecord sender;
    sender.name = "Tobin Reed";
    // Record 8 signs as "`-007" and its new place, record 6, as "`-005"; the rest of the note must
    // be equal.
    std::vector<std::string> note = noteLines(8, sender, {"  hello there"});
    std::vector<std::string> moved = noteLines(6, sender, {"  hello there"});
    // A sender who left becomes 999, or 9 in a field one digit wide no: see the requests case,
    // where "`T0" grows to "`T999". Otherwise the field keeps its width. In "`U12x3" a bare 9
    // would let the 3 into the three characters read and give 93, so 09 is written. With 75 dots
    // the end mark starts in column 80 and is cut in half; one digit less would bring it inside
    // and end the note early.
    const Case cases[] = {
        {"a note from behind two gaps", note, moved},
        {"a note from a player who left", noteLines(4, sender, {"  bye"}),
         [&] {
             std::vector<std::string> lines = noteLines(4, sender, {"  bye"});
             // Only the end line differs from the note as sent; its header goes on naming the
             // sender.
             lines.back() = "`-999";
             return lines;
         }()},
        {"a note from outside the table", noteLines(40, sender, {"  hi"}), {}},
        {"a note from the front", noteLines(2, sender, {"  hi"}), noteLines(1, sender, {"  hi"})},
        {"requests",
         {"`U4", "`T0", "`Y30", "`I7 soon", "`U 5"},
         {"`U2", "`T999", "`Y30", "`I5 soon", "`U03"}},
        {"a shorter number keeps the digits behind it out", {"`U12x3"}, {"`U09x3"}},
        {"a shorter number keeps the field's width",
         {"`U05 hi", "`I2a4", "`Y10"},
         {"`U03 hi", "`I021", "`Y07"}},
        {"a narrower number would pull an end mark into the 80 columns of a note's end",
         {"  `0Tobin Reed`2 sent you this...", "`U05" + std::string(75, '.') + "`-", "`-012"},
         {"  `0Tobin Reed`2 sent you this...", "`U03" + std::string(75, '.') + "`-", "`-009"}},
        {"amounts and a stray end line are no senders", {"`E5", "`b6", "`-006", "`V5"}, {}},
        {"a request in a note's body is read as one, so it moves too",
         {"  `0Tobin Reed`2 sent you this...", noteSeparator, "`U6", "`%", "`-012"},
         {"  `0Tobin Reed`2 sent you this...", noteSeparator, "`U4", "`%", "`-009"}},
        {"a line read both as a request and as a note's end keeps three digits",
         {"  `0Tobin Reed`2 sent you this...", "`U 12`-"},
         {"  `0Tobin Reed`2 sent you this...", "`U009`-"}},
        {"a note without its end line", {"  `0Tobin Reed`2 sent you this...", "  hi"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<std::string> after =
            renumberedMail(joinTextLines(c.before), thirtyLessThree());
        // An empty list stands for no result at all, which tells the caller that there is nothing
        // to rewrite.
        if (c.after.empty())
            EXPECT_FALSE(after) << after.value_or("");
        else
            EXPECT_EQ(after.value_or("(unchanged)"), joinTextLines(c.after));
    }
}

TEST(HostNumbers, MailKeepsEveryOtherByte) {
    // A line end without CR, a long line, a DOS end mark: only the digits change.
    std::string before = "`U6\n" + std::string(300, 'z') + "\r\n`E40\r\n\x1a";
    std::string after = "`U4\n" + std::string(300, 'z') + "\r\n`E40\r\n\x1a";
    EXPECT_EQ(renumberedMail(before, thirtyLessThree()).value_or(""), after);
}

TEST(HostNumbers, NothingMovesWhenNobodyLeaves) {
    EXPECT_FALSE(movesAnyRecord(renumberingWithout(5, {})));
    EXPECT_FALSE(movesAnyRecord(renumberingOf(3, {1, 2, 3, 0})))
        << "a record added behind the others moves nobody";
    // The last record leaving counts as a move although no other record shifts. A mailbox that
    // names only player 3 still needs no rewrite, as the next check shows.
    EXPECT_TRUE(movesAnyRecord(renumberingWithout(5, {5})));
    EXPECT_FALSE(renumberedMail("`U3\r\n", renumberingWithout(5, {5})));
}

} // namespace
