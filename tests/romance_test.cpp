// Romance by mail: NPCs answering smiles, kisses, dinners and nights, and NPCs sending their
// own romantic messages.

#include "activities.h"
#include "mail_files.h"
#include "mail_replies.h"
#include "news_and_bars.h"
#include "npc_day_fixture.h"
#include "romance_answers.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

// Aldric, a female NPC of level 2 (record 1), is courted by Player 3 (player number 2).
struct RomanceDay : NpcDay {
    // Draws are scripted with random.add(range, result), and finished() tells whether the script
    // was used up. talkativeLevel 5 is the range of the draw that decides a request, which is why
    // the tests below script add(5, ...).
    RomanceDay() : NpcDay(6) {
        run.engineDirectory = folder.path() + "/";
        npc().sex = 5;
        npc().level = 2;
        npc().talkativeLevel = 5;
        run.logSwitches.logLays = true;
        run.popupTexts.laidText = "%N and I";
    }
    // A record without a mail file gives an empty list, so a test can ask for mail that was not
    // written without reading a missing file.
    std::vector<std::string> mailOf(int record) const {
        std::string path = mailPath(host, record);
        return fileExists(disk, path) ? readTextLines(disk, path) : std::vector<std::string>{};
    }
};

// Frames an expected answer the way answerRequest writes it to the sender. The closing `` is the
// last line, so the last line of ending sits at size() - 2, where later tests look for the
// experience code.
std::vector<std::string> mailReturn(const std::vector<std::string>& text,
                                    const std::vector<std::string>& ending) {
    std::vector<std::string> lines = {"`%  ** Romantic Mail Return From Aldric **", shortSeparator};
    lines.insert(lines.end(), text.begin(), text.end());
    lines.push_back("`0");
    lines.insert(lines.end(), ending.begin(), ending.end());
    lines.push_back("``");
    return lines;
}

// At level 2 a smile is worth 10 points, a kiss 20, a dinner 40 and a night 100, and a refusal
// costs what an acceptance would have given. `E carries a gain and `V a loss.
TEST(RomanceAnswers, EachRequestAcceptedAndRefused) {
    struct Case {
        char request;
        bool accepted;
        std::vector<std::string> text;
        std::vector<std::string> ending;
        std::vector<std::string> news;
    };
    const std::vector<Case> cases = {
        {'T',
         true,
         {"`0  She smiles back, encouragingly!"},
         {"`2  You receive `%10 `2experience points!", "`E10"},
         {}},
        {'T',
         false,
         {"`0  She ignores you!  You are snubbed good!"},
         {"`2  You `4LOSE `%10 `2experience points!", "`V10"},
         {}},
        {'Y',
         true,
         {"`0  She gives you a big wet kiss!"},
         {"`2  You receive `%20 `2experience points!", "`E20"},
         {}},
        {'Y',
         false,
         {"`0  She ignores you!  You are snubbed really good!"},
         {"`2  You `4LOSE `%20 `2experience points!", "`V20"},
         {}},
        {'U',
         true,
         {"`0  She agrees to go to dinner with you!", "`0",
          "`0  You both have a wonderful time, and learn a lot from eachother."},
         {"`2  You receive `%40 `2experience points!", "`E40"},
         {"`0  Aldric `2agrees to have dinner with `0Player 3`2!"}},
        {'U',
         false,
         {"`0  She laughs in your face!  You are snubbed so bad."},
         {"`2  You `4LOSE `%40 `2experience points!", "`V40"},
         {"`0  Player 3 `2refuses to dine with `0Aldric`2!"}},
        {'I',
         true,
         {"`0  She agrees to sleep with you!", "`0",
          "`0  You both have a wonderfully sweaty time, and learn very little",
          "`0  from eachother.  (but you had fun!)"},
         {"`2  You receive `%100 `2experience points!", "`E100", "`{"},
         {"`0  Player 3 `2got laid by `0Aldric`2!"}},
        {'I',
         false,
         {"`0  She laughs in your face!  You are snubbed the worst you",
          "`0  have ever been snubbed before in your life."},
         {"`2  You `4LOSE `%100 `2experience points!", "`V100"},
         {"`0  Player 3 `2got seriously snubbed by `0Aldric`2!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.request) + (c.accepted ? " accepted" : " refused"));
        RomanceDay day;
        day.random.add(5, c.accepted ? 1 : 0); // equal charm: only a draw of 0 refuses
        // With logLays on, an accepted night takes a second draw over 5, which decides on the
        // announcement: 2 keeps quiet, while 3 announces in a later test.
        if (c.request == 'I' && c.accepted) day.random.add(5, 2); // not announced
        // Requests name the sender by player number, one less than the record: number 2 is record
        // 3, whose mail gets the answer.
        answerRequest(day.run, c.request, 2);
        // Fails if a scripted draw is left over, for instance if an accepted night skipped its
        // announcement draw.
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(day.mailOf(3), mailReturn(c.text, c.ending));
        // The divider follows a news item, but a smile or a kiss leaves the news empty, without a
        // lone divider.
        std::vector<std::string> news = c.news;
        if (!news.empty()) news.push_back(newsDivider);
        EXPECT_EQ(day.news(), news);
        // loverNumber holds the record, 3, and not the player number, 2, so 0 can stand for no
        // lover.
        EXPECT_EQ(day.npc().loverNumber, c.request == 'I' && c.accepted ? 3 : 0);
        EXPECT_EQ(day.npc().experience, 0); // the codes are for the sender
    }
}

// A request succeeds when the sender's charm plus the draw exceeds the NPC's charm; a tie refuses.
// With the NPC at 6 and the sender at 5, a draw of 1 gives 6 and is refused, a draw of 2 gives 7
// and is accepted.
TEST(RomanceAnswers, CharmDecides) {
    struct Case {
        int npcCharm, senderCharm, talkative, draw;
        bool accepted;
    };
    // Range 1 can give just 0, so with equal charm such an NPC refuses, while a more charming
    // sender still wins. The last case holds the rule for negative charm: -3 + 3 is 0, which does
    // not exceed 0.
    const Case cases[] = {{3, 5, 1, 0, true},  {3, 5, 5, 0, true},  {8, 4, 5, 4, false},
                          {5, 5, 1, 0, false}, {5, 5, 5, 1, true},  {6, 5, 5, 1, false},
                          {6, 5, 5, 2, true},  {0, -3, 5, 3, false}};
    for (const Case& c : cases) {
        RomanceDay day;
        day.npc().charm = static_cast<std::int16_t>(c.npcCharm);
        day.run.table[3].charm = static_cast<std::int16_t>(c.senderCharm);
        day.npc().talkativeLevel = static_cast<std::int8_t>(c.talkative);
        day.random.add(c.talkative, c.draw);
        answerRequest(day.run, 'T', 2);
        std::vector<std::string> mail = day.mailOf(3);
        // Without this check a short mail would make the unsigned size() - 2 wrap round to a huge
        // index.
        ASSERT_GE(mail.size(), 2u);
        EXPECT_EQ(mail[mail.size() - 2], c.accepted ? "`E10" : "`V10")
            << c.npcCharm << " against " << c.senderCharm << ", draw " << c.draw;
    }
}

// A night is worth 50 points per level: 100 at level 2 above, 600 here. Switching logLays off
// silences the news and drops the announcement draw, but the points and the lover stay.
TEST(RomanceAnswers, AnAcceptedNightAtLevelTwelveWithAndWithoutTheNews) {
    for (bool logLays : {true, false}) {
        RomanceDay day;
        day.npc().level = 12;
        day.run.logSwitches.logLays = logLays;
        day.random.add(5, 4);
        if (logLays) day.random.add(5, 0);
        answerRequest(day.run, 'I', 2);
        EXPECT_TRUE(day.random.finished());
        std::vector<std::string> mail = day.mailOf(3);
        ASSERT_GE(mail.size(), 3u);
        // An accepted night ends with `{ after its points, so the points sit one line earlier than
        // in the other answers.
        EXPECT_EQ(mail[mail.size() - 3], "`E600");
        EXPECT_EQ(mail[mail.size() - 2], "`{");
        EXPECT_EQ(day.npc().loverNumber, 3);
        EXPECT_EQ(day.news().empty(), !logLays);
    }
    // Both are male here: the night is still granted and the text says He, but loverNumber stays
    // 0.
    RomanceDay male;
    male.npc().sex = 0;
    male.random.add(5, 4);
    male.random.add(5, 0);
    answerRequest(male.run, 'I', 2);
    // Indexes 0 and 1 are the heading and the separator, so the text of the answer starts at 2.
    EXPECT_EQ(male.mailOf(3)[2], "`0  He agrees to sleep with you!");
    EXPECT_EQ(male.npc().loverNumber, 0);
}

TEST(RomanceAnswers, TheNightIsAnnouncedWithTheSendersName) {
    struct Case {
        std::string laidText;
        int place; // 0 news, 1 bar.txt
        std::string announced;
    };
    // A text that starts with %N is announced as it stands, later marks included; when the first
    // mark comes further in, both are replaced. The long text grows from 79 to 85 characters with
    // the name in place and is then cut: to 80 for the news, not counting the prefix, and to 76
    // for the bar, where the four prefix characters bring the line to 80.
    const Case cases[] = {
        {"%N and I, %N!", 0, "%N and I, %N!"},
        {"I and %N, %N!", 0, "I and Player 3, Player 3!"},
        {"x%N" + std::string(76, 'y'), 0, "xPlayer 3" + std::string(71, 'y')},
        {"x%N" + std::string(76, 'y'), 1, "xPlayer 3" + std::string(67, 'y')}, // bar: 80 wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laidText);
        RomanceDay day;
        day.run.popupTexts.laidText = c.laidText;
        // The draws in order: 1 accepts at equal charm, 3 lets the announcement go ahead, and the
        // last picks the place.
        day.random.add(5, 1);
        day.random.add(5, 3);
        day.random.add(3, c.place);
        answerRequest(day.run, 'I', 2);
        EXPECT_TRUE(day.random.finished());
        // The name is filled into a copy. Were the shared text changed, the next announcement
        // would carry this sender's name.
        EXPECT_EQ(day.run.popupTexts.laidText, c.laidText);
        std::vector<std::string> news = day.news();
        if (c.place == 0) {
            // The item about the night and its divider come first, at 0 and 1, so the
            // announcement's heading is at 2 and its text at 3.
            ASSERT_EQ(news.size(), 5u);
            EXPECT_EQ(news[2], "  `5Aldric`2 Announces:`%");
            EXPECT_EQ(news[3], "  `%" + c.announced);
        } else {
            std::vector<std::string> bar = readTextLines(day.disk, day.host + "bar.txt");
            // The announcement goes to the end of bar.txt: it is the last two of the 18 lines.
            ASSERT_EQ(bar.size(), 18u);
            EXPECT_EQ(bar[16], "  `%Aldric:");
            EXPECT_EQ(bar[17], "  `2" + c.announced);
        }
    }
    RomanceDay silent; // an empty laidText is never announced, though the draw is made
    silent.run.popupTexts.laidText = "";
    silent.random.add(5, 1);
    silent.random.add(5, 4);
    answerRequest(silent.run, 'I', 2);
    EXPECT_TRUE(silent.random.finished());
    // What remains is the item about the night and its divider.
    EXPECT_EQ(silent.news().size(), 2u);
}

// The sender must map to a record from 1 to 6. Number -1 would mean record 0 and number 6 record
// 7; both requests are dropped before mail or news is written.
TEST(RomanceAnswers, ASenderWhoIsNoRecordGetsNothing) {
    RomanceDay day;
    answerRequest(day.run, 'U', 6); // player 6 would be record 7 of 6; no draw is made
    answerRequest(day.run, 'U', -1);
    EXPECT_FALSE(fileExists(day.disk, mailPath(day.host, 7)));
    EXPECT_TRUE(day.news().empty());
}

// Male NPC Aldric (record 1, romance level 5) among six records, all male.
struct SuitorDay : NpcDay {
    // Level 5 flirts. Its draw for writing has range 5 - 4 = 1, so the result can only be 0 and a
    // message is due.
    SuitorDay() : NpcDay(6) {
        run.engineDirectory = folder.path() + "/";
        npc().romanceLevel = 5;
    }
    std::vector<std::string> mailOf(int record) const {
        std::string path = mailPath(host, record);
        return fileExists(disk, path) ? readTextLines(disk, path) : std::vector<std::string>{};
    }
};

// The repair comes before the draw: level 12 would give range 8, but the scripted range is 5 - 4 =
// 1. Once the message is sent, romanceMark holds its level. The closing `T0 joins the request
// letter that answerRequest takes with the sender's player number, 0 for record 1.
TEST(RomanticMessages, ALevelOutOfRangeBecomesAFlirt) {
    SuitorDay day;
    day.npc().romanceLevel = 12;
    day.run.table[2].sex = 5;
    day.random.add(1, 0);
    day.random.add(3, 0);
    sendRomanticMessages(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(day.npc().romanceLevel, 5);
    EXPECT_EQ(day.npc().romanceMark, 5);
    EXPECT_EQ(day.mailOf(2), (std::vector<std::string>{
                                 "  `2Romantic Message From `0Aldric`2!", noteSeparator,
                                 "  `2Aldric is flirting with you!", "  `2",
                                 "`0  \"I'd pick up yer hankie anywheres! Hyuck!`0\"", "`T0", ""}));
}

TEST(RomanticMessages, TheReceiverIsTheFirstOfTheOtherSexToWinItsDraw) {
    SuitorDay day;
    day.run.table[3].sex = 5;
    day.run.table[5].sex = 5;
    day.run.table[4].sex = 1; // neither man nor woman: never chosen
    day.random.add(1, 0);
    // Records are tried in ascending order, each candidate with a draw over 3. Record 3 draws 2
    // and loses, record 4 takes no draw, and record 5 draws 0 and gets the message.
    day.random.add(3, 2);
    day.random.add(3, 0);
    sendRomanticMessages(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_TRUE(day.mailOf(3).empty());
    EXPECT_FALSE(day.mailOf(5).empty());

    SuitorDay alone; // no woman at all: nothing sent, but the level is still repaired
    alone.npc().romanceLevel = 3;
    // Range 1 shows that the level was raised to 5 before the draw; 3 - 4 would have given a range
    // of -1.
    alone.random.add(1, 0);
    sendRomanticMessages(alone.run);
    EXPECT_TRUE(alone.random.finished());
    EXPECT_EQ(alone.npc().romanceLevel, 5);
    EXPECT_EQ(alone.npc().romanceMark, 0);
    // Record 1 is included, since the NPC must not write to itself either.
    for (int record = 1; record <= 6; ++record)
        EXPECT_TRUE(alone.mailOf(record).empty());
}

// The range is the level less 4, and in these tests 0 and 1 lead to a message while 2 does not. So
// level 5 writes on its one possible draw, whereas level 10 has two such draws in six. After a
// failed draw no receiver is drawn.
TEST(RomanticMessages, TheMoreRomanticWriteLessOften) {
    SuitorDay day;
    day.npc().romanceLevel = 10;
    day.run.table[2].sex = 5;
    day.random.add(6, 2);
    sendRomanticMessages(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_TRUE(day.mailOf(2).empty());
}

TEST(RomanticMessages, EachLevelSendsItsMessage) {
    struct Case {
        int level;
        std::uint8_t sex;
        std::vector<std::string> content;
    };
    const Case cases[] = {
        {6,
         0,
         {"  `2Aldric wants you to kiss him!", "  `2", "`0  \"Kiss me, I use a mouth wash!`0\"",
          "`Y4"}},
        {6,
         5,
         {"  `2Aldric wants you to kiss her!", "  `2", "`0  \"Kiss me, I use a mouth wash!`0\"",
          "`Y4"}},
        {7,
         0,
         {"  `2Aldric wants to treat you to dinner!", "  `2",
          "`0  \"Please?  I'll cook Dragon for ya!`0\"", "`U4"}},
        {8,
         5,
         {"  `2Aldric wants you to join her in a night of",
          "  `2funfilled passion, in her room at the Inn.", "  `2",
          "`0  \"Make me a woman tonight, honey!  Pleeeeeease?!`0\"", "`I4"}},
        {9,
         0,
         {"  `2Aldric wants you to join him in a night of",
          "  `2funfilled passion, in his room at the Inn.", "  `2",
          "`0  \"Make me a man tonight, honey!  Pleeeeeease?!`0\"", "`I4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SuitorDay day;
        // The copy has to come before record 1 is renamed. Sent from record 5, the code must end
        // in 4, which tells the sender's number apart from a fixed 0. Once turn.record is set,
        // npc() means the copy.
        day.run.table[5] = day.run.table[1]; // Aldric is record 5, player number 4
        day.run.table[1].realName = "Someone";
        day.run.turn.record = 5;
        day.npc().sex = c.sex;
        day.npc().romanceLevel = static_cast<std::int8_t>(c.level);
        // An NPC who already admires someone takes no draw over 10 for the receiver, even at
        // levels 8 and 9, so two scripted draws suffice.
        day.npc().admiredName = "Someone else";
        // Records 1 to 3 share the NPC's sex and must be passed over without a draw, which makes
        // record 4 the first candidate.
        for (int record = 1; record <= 3; ++record)
            day.run.table[record].sex = static_cast<std::uint8_t>(c.sex == 5 ? 5 : 0);
        day.run.table[4].sex = static_cast<std::uint8_t>(c.sex == 5 ? 0 : 5);
        // The ranges run from 2 at level 6 to 5 at level 9.
        day.random.add(c.level - 4, 1);
        day.random.add(3, 0);
        sendRomanticMessages(day.run);
        EXPECT_TRUE(day.random.finished());
        std::vector<std::string> expected = {"  `2Romantic Message From `0Aldric`2!",
                                             noteSeparator};
        expected.insert(expected.end(), c.content.begin(), c.content.end());
        expected.push_back("");
        EXPECT_EQ(day.mailOf(4), expected);
        EXPECT_EQ(day.npc().admiredName, "Someone else");
    }
}

// Admiration is won by a 0 over 10. Level 7 does not try and level 8 tries once; levels 9 and 10
// try again if the first draw fails, so at level 9 the draws 3 and 0 succeed. A first 0 ends the
// drawing.
TEST(RomanticMessages, AnInvitationMayWinTheNpcsHeart) {
    struct Case {
        int level;
        std::vector<int> draws; // over 10
        bool admires;
    };
    const Case cases[] = {{7, {}, false},    {8, {0}, true},      {8, {4}, false},
                          {9, {3, 0}, true}, {10, {3, 5}, false}, {10, {0}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SuitorDay day;
        day.npc().romanceLevel = static_cast<std::int8_t>(c.level);
        day.run.table[2].sex = 5;
        day.random.add(c.level - 4, 0);
        day.random.add(3, 0);
        for (int draw : c.draws)
            day.random.add(10, draw);
        sendRomanticMessages(day.run);
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(day.npc().admiredName, c.admires ? "Player 2" : "");
    }
}

// Runs the whole exchange: the invitation goes into Player 2's mail file, readNpcMail finds the
// request there on his turn, and the answer comes back to record 1.
TEST(RomanticMessages, AnNpcReceiverAnswersOnItsNextMailReading) {
    SuitorDay day;
    day.npc().sex = 5;
    day.npc().romanceLevel = 8;
    day.run.table[2].realName = npcMarker; // Player 2, a male NPC, is the only man
    // With these four made women and passed over, one receiver draw is enough.
    for (int record : {3, 4, 5, 6})
        day.run.table[record].sex = 5;
    day.random.add(4, 0);
    day.random.add(3, 0);
    day.random.add(10, 9);
    sendRomanticMessages(day.run);

    // readNpcMail works for the NPC whose turn it is, so the turn has to pass to record 2 first.
    day.run.turn.record = 2;
    day.random.add(1, 0); // equal charm, talkativeLevel 1: refused
    readNpcMail(day.run);
    EXPECT_TRUE(day.random.finished());
    std::vector<std::string> answer = day.mailOf(1);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.front(), "`%  ** Romantic Mail Return From Player 2 **");
    // The points follow the level of the NPC who answers, here 1, at 50 a level for a night.
    EXPECT_EQ(answer[answer.size() - 2], "`V50");
    // The file stays but is emptied, so the same invitation is not answered again at the next
    // reading.
    EXPECT_EQ(readWholeFile(day.disk, mailPath(day.host, 2)), "");
}

} // namespace
