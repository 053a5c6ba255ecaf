/*
 * Exercises the host directory's text files on an in-memory disk: the news log, the two bar
 * conversations and the players' mailboxes. The fixture turns short lists of lines into files, the
 * code under test appends to, trims or empties them, and the tests read them back and compare
 * contents. A mailbox goes through a fixed order of open, take messages until none is left, then
 * close. Its file is shortened at the close, or by recovery from the progress file when a run
 * stops before that. The last test checks that mail files keep to their players after records are
 * removed.
 */
#include "host_numbers.h"
#include "io_error.h"
#include "mail_files.h"
#include "memory_file_system.h"
#include "news_and_bars.h"
#include "player_record.h"
#include "random.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// Compared byte for byte with what writeNews and a news announcement append, so the run of spaces
// matters as much as the codes.
const std::string divider = "`.                                `2-`0=`2-`0=`2-`0=`2-";
const std::string separator =
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";

// Puts CR LF after the last line too, so an empty list gives an empty file and not one blank line.
std::string dosText(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The host directory is the scratch folder; the mailbox's progress file lands there too.
class HostFilesTest : public ::testing::Test {
  protected:
    // Replaces the whole file, so a loop over cases can reuse one name without lines left from the
    // previous turn.
    void write(const std::string& name, const Lines& lines) {
        replaceWholeFile(disk, scratch / name, dosText(lines));
    }
    Lines read(const std::string& name) { return readTextLines(disk, scratch / name); }

    MemoryFolder scratch;
    MemoryFileSystem disk;
    // Built from scratch, so it must stay declared after it: members are initialised in
    // declaration order. The slash at the end is needed because file names are appended directly,
    // as mailPath("/host/", 1) giving "/host/mail0.dat" shows.
    std::string directory = scratch.path() + "/";
};

// The level is narrowed to eight bits, so a test must pass a value from -128 to 127; other fields
// keep their defaults.
PlayerRecord npcNamed(const std::string& name, int talkativeLevel) {
    PlayerRecord npc;
    npc.name = name;
    npc.talkativeLevel = static_cast<std::int8_t>(talkativeLevel);
    return npc;
}

} // namespace

TEST_F(HostFilesTest, NewsEntryIsAppendedWithItsDividerInDosLines) {
    write("lognow.txt", {"earlier"});
    writeNews(disk, directory, {"  first", "  second"});
    // The raw bytes are compared here, not the split lines, so a missing CR or a missing line end
    // after the divider would show.
    EXPECT_EQ(readWholeFile(disk, scratch / "lognow.txt"),
              "earlier\r\n  first\r\n  second\r\n" + divider + "\r\n");
}

// These files must exist beforehand, unlike a mailbox, which appendMail creates. The status checks
// make sure that the failed call leaves no empty file behind.
TEST_F(HostFilesTest, MissingNewsOrBarFileIsAnErrorAndIsNotCreated) {
    EXPECT_THROW(writeNews(disk, directory, {"x"}), IoError);
    EXPECT_THROW(addBarEntry(disk, directory, "bar.txt", "Ona", "hi", 80), IoError);
    EXPECT_FALSE(disk.status(scratch / "lognow.txt").exists);
    EXPECT_FALSE(disk.status(scratch / "bar.txt").exists);
}

TEST_F(HostFilesTest, BarOfFiveLinesHoldsEighteenAfterOneEntry) {
    write("bar.txt", {"l1", "l2", "l3", "l4", "l5"});
    addBarEntry(disk, directory, "bar.txt", "Ona", "Evening, all.", 80);
    Lines expected = {"l3", "l4", "l5"};
    expected.resize(16);
    expected.push_back("  `%Ona:");
    expected.push_back("  `2Evening, all.");
    EXPECT_EQ(readWholeFile(disk, scratch / "bar.txt"), dosText(expected));
}

TEST_F(HostFilesTest, FullBarDropsItsOldestEntryAndAnythingPastLineEighteen) {
    Lines old;
    for (int i = 1; i <= 20; ++i)
        old.push_back("line " + std::to_string(i));
    write("darkbar.txt", old);
    addBarEntry(disk, directory, "darkbar.txt", "Ona", "Hush.", 80);
    Lines expected(old.begin() + 2, old.begin() + 18);
    expected.push_back("  `%Ona:");
    expected.push_back("  `2Hush.");
    EXPECT_EQ(read("darkbar.txt"), expected);
}

// The width covers the whole line, colour code and indent included: "  `2" takes 4 characters,
// which leaves 96 of the speech at width 100 and 76 at width 80. Old lines that are moved up are
// cut to the same width.
TEST_F(HostFilesTest, BarLinesAreHeldAtTheWriterWidth) {
    const std::string ninety(90, 'a');
    const std::string longName(20, 'N');
    struct Case {
        std::size_t width;
        std::string movedLine;
        std::string speakerLine;
        std::string speechLine;
    };
    const Case cases[] = {
        {100, ninety, "  `%" + longName + ":", "  `2" + std::string(96, 's')},
        {80, ninety.substr(0, 80), "  `%" + longName + ":", "  `2" + std::string(76, 's')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The long line stands third because the first two are dropped; it therefore ends up at
        // index 0, where its cut can be checked.
        write("bar.txt", {"old", "old", ninety});
        addBarEntry(disk, directory, "bar.txt", longName, std::string(120, 's'), c.width);
        Lines lines = read("bar.txt");
        // An ASSERT, since the fixed indexes below would read past the end of a shorter list.
        ASSERT_EQ(lines.size(), 18u);
        EXPECT_EQ(lines[0], c.movedLine);
        EXPECT_EQ(lines[16], c.speakerLine);
        EXPECT_EQ(lines[17], c.speechLine);
    }
}

// The first draw has the NPC's level as its range, and a result below 3 means silence. From 3 up a
// second draw of range 3 picks the place: 0 the news, 1 bar.txt, 2 darkbar.txt. Level 5 drawing 2
// writes nothing, while level 5 drawing 4 and then 2 writes to darkbar.txt. With draws that stay
// below their range, a level of 3 or less cannot lead to an announcement.
TEST_F(HostFilesTest, AnnouncementGoesWhereTheDrawsSay) {
    struct Case {
        int talkativeLevel;
        std::vector<ScriptedRandom::Draw> draws;
        std::string changedFile; // empty: nothing is written
    };
    const Case cases[] = {
        {3, {{3, 0}}, ""},
        {3, {{3, 2}}, ""},
        {1, {{1, 0}}, ""},
        {5, {{5, 2}}, ""},
        {4, {{4, 3}, {3, 0}}, "lognow.txt"},
        {5, {{5, 3}, {3, 1}}, "bar.txt"},
        {5, {{5, 4}, {3, 2}}, "darkbar.txt"},
    };
    const std::string text(95, 't');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.talkativeLevel);
        // All three files are rewritten for each case, both to undo the previous case and to prove
        // that the two places not drawn stay untouched.
        write("lognow.txt", {"news"});
        write("bar.txt", {"bar"});
        write("darkbar.txt", {"dark"});
        ScriptedRandom random;
        for (const auto& draw : c.draws)
            random.add(draw.range, draw.value);
        announce(disk, directory, npcNamed("Ona", c.talkativeLevel), text, random);
        // Scripted draws left over would mean that a decision was skipped, even if the files
        // happened to look right.
        EXPECT_TRUE(random.finished());

        Lines news = {"news"}, bar = {"bar"}, dark = {"dark"};
        if (c.changedFile == "lognow.txt")
            news = {"news", "  `5Ona`2 Announces:`%", "  `%" + text, divider};
        // Sixteen blank lines and no "bar" or "dark": the single old line is among the two that an
        // entry pushes out.
        Lines entry(16);
        entry.push_back("  `%Ona:");
        entry.push_back("  `2" + text); // 99 characters: an announcement keeps 100
        if (c.changedFile == "bar.txt") bar = entry;
        if (c.changedFile == "darkbar.txt") dark = entry;
        EXPECT_EQ(read("lognow.txt"), news);
        EXPECT_EQ(read("bar.txt"), bar);
        EXPECT_EQ(read("darkbar.txt"), dark);
    }
}

// Only the draw for the place is scripted, because spreadAnnouncement starts after the decision to
// speak. The last argument sets the width: 4 characters of prefix and 76 of the text make 80,
// where announce keeps 100.
TEST_F(HostFilesTest, AnnouncementOfAnAcceptedNightIsHeldEightyWide) {
    // An empty file is enough here, but it must exist or the entry would throw.
    write("bar.txt", {});
    ScriptedRandom random{{3, 1}};
    spreadAnnouncement(disk, directory, "Ona", std::string(95, 't'), random, 80);
    EXPECT_EQ(read("bar.txt").back(), "  `2" + std::string(76, 't'));
}

TEST_F(HostFilesTest, AnnouncementNeedsItsBarFile) {
    ScriptedRandom random{{5, 4}, {3, 1}};
    EXPECT_THROW(announce(disk, directory, npcNamed("Ona", 5), "hello", random), IoError);
    EXPECT_FALSE(disk.status(scratch / "bar.txt").exists);
}

// Records count from 1 and player numbers from 0, so record 8 owns mail7.dat and signs as "007".
// The file name takes the number without padding; the end line pads it to three digits.
TEST(MailNumbers, MailFilesAndEndLinesCarryThePlayerNumber) {
    struct Case {
        int record;
        std::string file;
        std::string digits;
    };
    const Case cases[] = {
        {1, "mail0.dat", "000"},   {8, "mail7.dat", "007"},     {12, "mail11.dat", "011"},
        {13, "mail12.dat", "012"}, {101, "mail100.dat", "100"}, {124, "mail123.dat", "123"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mailPath("/host/", c.record), "/host/" + c.file);
        EXPECT_EQ(formatSenderNumber(c.record), c.digits);
    }
}

TEST(MailNumbers, SendersAndAmountsAreReadFromTheirCharacters) {
    struct Case {
        std::string line;
        long long number;
    };
    // The sender is read from the three characters after the code, so "`Y1234" gives 123. A
    // leading space is passed over, and so is a letter between digits: "`U5x7" gives 57. A letter
    // in front gives 0, the same result as no number at all.
    const Case requests[] = {
        {"`U5", 5}, {"`U123", 123}, {"`T12x", 12}, {"`Y1234", 123}, {"`I 7", 7},
        {"`U", 0},  {"`Ux", 0},     {"`U5x7", 57}, {"`Ua12", 0},
    };
    for (const Case& c : requests)
        EXPECT_EQ(requestSender(c.line), c.number) << c.line;

    // End lines use the same window of three characters: "`-1234" gives 123.
    const Case endLines[] = {{"`-000", 0},    {"`-007", 7}, {"`-100", 100}, {"`-12", 12},
                             {"`-1234", 123}, {"`-", 0},    {"`-abc", 0}};
    for (const Case& c : endLines)
        EXPECT_EQ(noteSender(c.line), c.number) << c.line;

    // Amounts are read further than sender numbers, and a comma between digits is skipped, so
    // "`E1,000 gold" gives 1000. In the long case the code, the 1 and fifteen 2s fill eighteen
    // characters; the sixteen digits need a 64-bit result.
    const Case amounts[] = {
        {"`E 40", 40},
        {"`b500", 500},
        {"`bxyz", 0},
        {"`E1,000 gold", 1000},
        // Digits after the eighteenth character are not part of the amount.
        {"`b1" + std::string(15, '2') + "99", 1222222222222222},
        {"`E", 0},
    };
    for (const Case& c : amounts)
        EXPECT_EQ(codeAmount(c.line), c.number) << c.line;
}

TEST_F(HostFilesTest, AppendMailCreatesAMissingMailboxAndKeepsWhatIsThere) {
    appendMail(disk, directory, 3, {"first"});
    // The empty string has to arrive as a blank line of its own, since a note relies on one in
    // front of its header.
    appendMail(disk, directory, 3, {"", "second"});
    EXPECT_EQ(readWholeFile(disk, scratch / "mail2.dat"), "first\r\n\r\nsecond\r\n");
}

TEST_F(HostFilesTest, NoteHasItsSixParts) {
    write("mail4.dat", {"waiting"});
    // The sender's record comes before the addressee's: record 8 signs "`-007" and record 5
    // receives in mail4.dat. Swapping the two integers would still compile.
    sendNote(disk, directory, 8, npcNamed("Ona", 1), 5, {"`%  Hello there.", "`%  Bye."});
    EXPECT_EQ(read("mail4.dat"), (Lines{"waiting", "", "  `0Ona`2 sent you this...", separator,
                                        "`%  Hello there.", "`%  Bye.", "`%", "`-007"}));
}

// Takes every message of record r's mailbox in order and closes it.
std::vector<MailMessage> takeAll(JournalDisk& disk, const std::string& directory, int record) {
    // The same directory is passed for the host and for the progress file, which is why that file
    // turns up in scratch.
    Mailbox mailbox = openMailbox(disk, directory, directory, record, &disk);
    std::vector<MailMessage> messages;
    while (auto message = takeMailMessage(mailbox))
        messages.push_back(*message);
    // Without this call the messages already taken would still be in the mailbox file.
    closeMailbox(mailbox);
    return messages;
}

TEST_F(HostFilesTest, MissingMailboxIsEmptyAndStaysMissing) {
    EXPECT_TRUE(takeAll(disk, directory, 1).empty());
    EXPECT_FALSE(disk.status(scratch / "mail0.dat").exists);
}

TEST_F(HostFilesTest, MailboxOfUnrecognisedLinesIsEmptied) {
    // Near misses: the words of a note header with nothing before them, codes in the wrong case,
    // an unknown letter, and an end line without a note. None is a message, yet the close still
    // removes them, leaving a file of zero length.
    write("mail0.dat", {"hello", " sent you this...", "`u5", "`e40", "`V30", "``", "`-001"});
    EXPECT_TRUE(takeAll(disk, directory, 1).empty());
    ASSERT_TRUE(disk.status(scratch / "mail0.dat").exists);
    EXPECT_EQ(readWholeFile(disk, scratch / "mail0.dat"), "");
}

TEST_F(HostFilesTest, MessagesAreTakenInFileOrderAndTheMailboxEndsEmpty) {
    // The note's body stays behind its header and is scanned again: the gift inside it is
    // a message of its own.
    write("mail1.dat",
          {"junk before", "`U5", "", "  `0Bram`2 sent you this...", separator,
           "`%  Meet me at the `bridge", "`b 300", "`%", "`-003", "`E 40", "trailing junk"});
    std::vector<MailMessage> messages = takeAll(disk, directory, 2);
    // The four are the request, the note, the gift from the note's body and the amount. "`bridge"
    // gives no fifth, since a code counts only at the start of a line.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].kind, MailMessage::Kind::codeLine);
    EXPECT_EQ(messages[0].firstLine, "`U5");
    EXPECT_EQ(messages[1].kind, MailMessage::Kind::note);
    EXPECT_EQ(messages[1].firstLine, "  `0Bram`2 sent you this...");
    EXPECT_EQ(messages[1].noteLines,
              (Lines{separator, "`%  Meet me at the `bridge", "`b 300", "`%", "`-003"}));
    EXPECT_EQ(messages[2].firstLine, "`b 300");
    EXPECT_EQ(messages[3].firstLine, "`E 40");
    ASSERT_TRUE(disk.status(scratch / "mail1.dat").exists);
    EXPECT_EQ(readWholeFile(disk, scratch / "mail1.dat"), "");
}

TEST_F(HostFilesTest, MailArrivingWhileTheMailboxIsReadIsKeptForTheNextNight) {
    write("mail0.dat", {"`E 40"});
    Mailbox mailbox = openMailbox(disk, directory, directory, 1, &disk);
    ASSERT_TRUE(takeMailMessage(mailbox).has_value());
    appendMail(disk, directory, 1, {"`U7"});
    // The reader keeps to the mailbox as it stood at opening, so the line appended since then is
    // not handed out; the close then removes "`E 40" and leaves "`U7".
    EXPECT_FALSE(takeMailMessage(mailbox).has_value());
    closeMailbox(mailbox);
    EXPECT_EQ(read("mail0.dat"), (Lines{"`U7"}));
    EXPECT_FALSE(disk.status(scratch / mailboxProgressFile).exists);
}

// At the close the old contents may be cut off only if they still stand unchanged at the front of
// the file. Otherwise the file is left as found, because cutting by length alone would destroy
// lines nobody has read.
TEST_F(HostFilesTest, AMailboxChangedWhileReadIsKeptWholeAndOnlyArrivalsAreKeptOtherwise) {
    // A long mailbox (more than the end that is read again at the close) and a short one.
    Lines longBox(60, "`E 1 gold found in a pocket of the long coat hanging by the door");
    const Lines shortBox = {"`E 40", "`E 50"};
    struct Case {
        const char* what;
        Lines opened;
        Lines now;  // the mailbox as it stands when the NPC is done
        Lines kept; // what the close leaves
    };
    Lines longBoxEdited = longBox;
    longBoxEdited.back() = "`E 2";
    // The edit keeps the file longer than it was: the old last line took 66 bytes with its line
    // end, and the two new ones take 6 and 64. The size alone, 3960 bytes before and 3964 after,
    // would look like plain growth.
    longBoxEdited.push_back("`U7 a much longer line than the one it stands in for, and more");
    Lines longBoxGrown = longBox;
    longBoxGrown.push_back("`U7");
    const Case cases[] = {
        {"a long mailbox that only grew", longBox, longBoxGrown, {"`U7"}},
        {"a long mailbox rewritten longer", longBox, longBoxEdited, longBoxEdited},
        {"a short mailbox cut short", shortBox, {"`U9"}, {"`U9"}},
        {"a short mailbox rewritten as long",
         shortBox,
         {"`E 41", "`E 50", "`U7"},
         {"`E 41", "`E 50", "`U7"}},
        {"a mailbox emptied", shortBox, {}, {}},
    };
    for (const Case& c : cases) {
        write("mail0.dat", c.opened);
        Mailbox mailbox = openMailbox(disk, directory, directory, 1, &disk);
        // The mailbox is read to its end first, so that what remains afterwards depends only on
        // the change made before the close.
        while (takeMailMessage(mailbox))
            ;
        write("mail0.dat", c.now);
        closeMailbox(mailbox);
        EXPECT_EQ(read("mail0.dat"), c.kept) << c.what;
    }
}

// Taking a message already counts as handling it. Recovery therefore drops "`E 2" along with "`E
// 1", though the run stopped right after taking it, and keeps "`E 3" and the later arrival.
TEST_F(HostFilesTest, ANightKilledInTheMiddleOfAMailboxNeverHandlesAMessageTwice) {
    write("mail2.dat", {"`E 1", "`E 2", "`E 3"});
    {
        Mailbox killed = openMailbox(disk, directory, directory, 3, &disk);
        ASSERT_EQ(takeMailMessage(killed)->firstLine, "`E 1");
        ASSERT_EQ(takeMailMessage(killed)->firstLine, "`E 2");
        // the night dies here: the mailbox is never closed
    }
    // The mailbox itself is still whole at this point; what was taken is known only from the
    // progress file.
    EXPECT_EQ(read("mail2.dat"), (Lines{"`E 1", "`E 2", "`E 3"}));
    appendMail(disk, directory, 3, {"`E 4"});
    recoverMailboxProgress(disk, directory, directory);
    EXPECT_FALSE(disk.status(scratch / mailboxProgressFile).exists);
    EXPECT_EQ(read("mail2.dat"), (Lines{"`E 3", "`E 4"}));

    // A progress file left after the mailbox was already rewritten changes nothing.
    Mailbox done = openMailbox(disk, directory, directory, 3, &disk);
    ASSERT_TRUE(takeMailMessage(done).has_value());
    // Must be copied before the close, which removes the progress file. Putting it back later
    // imitates a stop between rewriting the mailbox and deleting the progress.
    std::string progress = readWholeFile(disk, scratch / mailboxProgressFile);
    closeMailbox(done);
    write("mail2.dat", {"`E 5"});
    replaceWholeFile(disk, scratch / mailboxProgressFile, progress);
    recoverMailboxProgress(disk, directory, directory);
    EXPECT_EQ(read("mail2.dat"), (Lines{"`E 5"}));
}

TEST_F(HostFilesTest, CodeLinesAreRecognisedByTheirExactLetters) {
    // Letter case is part of the code: b is lower case and the other five are capitals, which is
    // why "`u5" and "`e40" in the test of unrecognised lines are ignored.
    const std::string codes[] = {"`U1", "`Y1", "`T1", "`I1", "`b1", "`E1"};
    for (const std::string& code : codes) {
        write("mail0.dat", {code});
        std::vector<MailMessage> messages = takeAll(disk, directory, 1);
        ASSERT_EQ(messages.size(), 1u) << code;
        EXPECT_EQ(messages[0].kind, MailMessage::Kind::codeLine);
    }
}

TEST_F(HostFilesTest, NoteHeaderNeedsTextBeforeTheWords) {
    // One character before the words is enough to make a header; the line that begins with them is
    // skipped.
    write("mail0.dat", {" sent you this... at the start", "x sent you this...", "`-000"});
    std::vector<MailMessage> messages = takeAll(disk, directory, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MailMessage::Kind::note);
    EXPECT_EQ(messages[0].firstLine, "x sent you this...");
}

TEST_F(HostFilesTest, LongLinesAreCutAsTheyAreRead) {
    // The words lie within the first 100 characters, so the line is still recognised once cut.
    // Headers and code lines are held at 100 characters, lines of a note's body at 80.
    const std::string header = "  `0Bram`2 sent you this..." + std::string(100, 'h');
    const std::string body(90, 'b');
    write("mail0.dat", {header, body, "`-002", "`E" + std::string(120, '7')});
    std::vector<MailMessage> messages = takeAll(disk, directory, 1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].firstLine, header.substr(0, 100));
    EXPECT_EQ(messages[0].noteLines, (Lines{body.substr(0, 80), "`-002"}));
    EXPECT_EQ(messages[1].firstLine.size(), 100u);
}

TEST_F(HostFilesTest, LongNoteKeepsItsFirstLinesAndItsEndLine) {
    Lines mail = {"  `0Bram`2 sent you this..."};
    for (int i = 1; i <= 25; ++i)
        mail.push_back("line " + std::to_string(i));
    mail.push_back("`-004");
    mail.push_back("`U9");
    write("mail0.dat", mail);

    std::vector<MailMessage> messages = takeAll(disk, directory, 1);
    ASSERT_EQ(messages.size(), 2u);
    Lines expected(mail.begin() + 1, mail.begin() + 20);
    expected.push_back("`-004");
    EXPECT_EQ(messages[0].noteLines, expected);
    EXPECT_EQ(noteSender(messages[0].noteLines.back()), 4);
    // The request after the long body is still found, after the body has been scanned.
    EXPECT_EQ(messages[1].firstLine, "`U9");
}

TEST_F(HostFilesTest, NoteWithoutEndLineRunsToTheEndOfTheFile) {
    write("mail0.dat", {"  `0Bram`2 sent you this...", "one", "two"});
    std::vector<MailMessage> messages = takeAll(disk, directory, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].noteLines, (Lines{"one", "two"}));
}

namespace {

// The folder's files and their contents.
std::map<std::string, std::string> folderFiles(FileSystem& fs, const std::string& folder) {
    std::map<std::string, std::string> files;
    // The folder is joined to the name as it is, so it must end in a slash. Names are kept as the
    // disk gives them, so a leftover file in capitals would show as an extra entry.
    for (const std::string& name : namesIn(fs, folder))
        files[name] = readWholeFile(fs, folder + name);
    return files;
}

} // namespace

TEST(MailMove, MailFilesFollowTheirRecordsWhenRecordsLeave) {
    using Files = std::map<std::string, std::string>;
    // Removed records count from 1 and file names from 0: when record 2 leaves, the text of
    // mail1.dat goes and mail2.dat becomes mail1.dat. The whole folder is compared, so a stale
    // file at an old place fails the case as well.
    struct Case {
        const char* what;
        int recordCount;
        std::vector<int> removed;
        Files before, after;
    };
    // Each file's text names the player whose mail it was before the move.
    const Case cases[] = {
        {"second of five",
         5,
         {2},
         {{"mail0.dat", "p0"},
          {"mail1.dat", "p1"},
          {"mail2.dat", "p2"},
          {"mail3.dat", "p3"},
          {"mail4.dat", "p4\r\n\x1a"}},
         {{"mail0.dat", "p0"},
          {"mail1.dat", "p2"},
          {"mail2.dat", "p3"},
          {"mail3.dat", "p4\r\n\x1a"}}},
        {"a moved record without mail leaves none at its new place",
         5,
         {2},
         {{"mail0.dat", "p0"}, {"mail1.dat", "p1"}, {"mail3.dat", "p3"}, {"mail4.dat", "p4"}},
         {{"mail0.dat", "p0"}, {"mail2.dat", "p3"}, {"mail3.dat", "p4"}}},
        {"two gaps, one file in capitals",
         5,
         {2, 4},
         {{"mail0.dat", "p0"},
          {"mail1.dat", "p1"},
          {"mail2.dat", "p2"},
          {"mail3.dat", "p3"},
          {"MAIL4.DAT", "p4"}},
         {{"mail0.dat", "p0"}, {"mail1.dat", "p2"}, {"mail2.dat", "p4"}}},
        {"the first record, the second without mail",
         4,
         {1},
         {{"mail1.dat", "p1"}, {"mail3.dat", "p3"}},
         {{"mail0.dat", "p1"}, {"mail2.dat", "p3"}}},
        {"the last record",
         3,
         {3},
         {{"mail0.dat", "p0"}, {"mail1.dat", "p1"}, {"mail2.dat", "p2"}},
         {{"mail0.dat", "p0"}, {"mail1.dat", "p1"}}},
        {"nobody leaves",
         3,
         {},
         {{"mail0.dat", "p0"}, {"mail2.dat", "p2"}},
         {{"mail0.dat", "p0"}, {"mail2.dat", "p2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFolder host;
        MemoryFileSystem disk;
        for (const auto& [name, text] : c.before)
            replaceWholeFile(disk, host / name, text);
        // The moves are planned once, before the first write is applied. That matters because one
        // file's new name is often another's old one.
        for (const WholeFileWrite& write : hostFileWritesFor(
                 disk, host.path() + "/", renumberingWithout(c.recordCount, c.removed)))
            applyWholeFileWrite(disk, write);
        EXPECT_EQ(folderFiles(disk, host.path() + "/"), c.after);
    }
}
