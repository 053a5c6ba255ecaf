/*
 * Checks the status screen cell by cell on an in-memory console: the fixed frame and progress bar,
 * coloured text, and the fields that change as a night runs. Frame, bar and coloured text come
 * from free functions that write straight to the console, while StatusScreen takes events and
 * holds the field values back. The tests therefore send events first, then call showFields or end
 * the turn with npcFinished, and only then read the fields. Columns and rows count from 1, and
 * each box character is a single byte, so an index into a row string is one less than its column.
 */
#include "colour_text.h"
#include "console.h"
#include "player_record.h"
#include "status_screen.h"

#include <gtest/gtest.h>

namespace {

// count must not be negative: the cast to an unsigned size would turn it into a huge length.
std::string times(int count, char piece) {
    return std::string(static_cast<std::size_t>(count), piece);
}

// A screen covered in a mark, so every cell a test did not expect to change shows it.
void fillScreen(ScreenConsole& screen, char mark) {
    screen.setTextColour(7);
    for (int row = 1; row <= screenRows; ++row) {
        screen.gotoXY(1, row);
        // The last row stops one column short, so the bottom-right cell never gets the mark and
        // stays blank.
        screen.write(times(row == screenRows ? screenColumns - 1 : screenColumns, mark));
    }
}

std::string trimmed(std::string text) {
    // For a text of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace

TEST(StatusScreen, FrameRowsHoldTheirBoxCharactersAndLabels) {
    ScreenConsole screen;
    // The marks prove that drawing the frame also clears the screen: any cell it left alone would
    // show as '#' in the rows below.
    fillScreen(screen, '#');
    drawStatusFrame(screen);
    // Bars stand in columns 1 and 37 with 35 blanks between them; two more spaces put the
    // right-hand labels at column 40.
    const std::string box = "\xBA" + times(35, ' ') + "\xBA";
    const std::string rows[] = {
        "\xDA" + times(18, '\xC4') + "\xBF \\",
        "\xB3 Working on Player\xB3 -",
        "\xC0" + times(18, '\xC4') + "\xD9 /",
        "",
        "",
        " \xC4\xD1" + times(14, '\xCD') + "\xD1\xC4",
        "\xBA \xB3 Fight Status \xB3" + times(18, ' ') + "\xBA",
        "\xBA \xC0" + times(14, '\xCD') + "\xD9" + times(18, ' ') + "\xBA  Flirting:",
        box,
        "\xBA \xF9 Attacking:" + times(22, ' ') + "\xBA  Buying:",
        box,
        "\xBA \xF9 His Stats:" + times(22, ' ') + "\xBA  Chatting:",
        box,
        "\xBA \xF9 Attack HP:" + times(22, ' ') + "\xBA  Advance Level:",
        box,
        "",
        "",
        "Other:",
    };
    for (int row = 1; row <= 18; ++row)
        EXPECT_EQ(trimmed(screen.row(row)), rows[row - 1]) << "row " << row;
    for (int row = 19; row <= screenRows; ++row)
        EXPECT_EQ(trimmed(screen.row(row)), "");
}

TEST(StatusScreen, FramePiecesHaveTheirColours) {
    ScreenConsole screen;
    drawStatusFrame(screen);
    struct Case {
        int column, row, colour;
    };
    const Case cases[] = {
        {1, 1, 13},  {22, 1, 13},  {1, 2, 13},  {3, 2, 15},  {19, 2, 15},  {20, 2, 13},
        {22, 2, 13}, {1, 6, 13},   {3, 6, 13},  {1, 7, 11},  {3, 7, 13},   {5, 7, 15},
        {18, 7, 13}, {37, 7, 11},  {3, 8, 13},  {37, 8, 11}, {40, 8, 15},  {1, 9, 11},
        {37, 9, 11}, {1, 10, 11},  {3, 10, 9},  {5, 10, 10}, {37, 10, 11}, {40, 10, 15},
        {5, 12, 10}, {40, 14, 15}, {1, 18, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen.cell(c.column, c.row).colour, c.colour)
            << "column " << c.column << ", row " << c.row;
}

TEST(StatusScreen, ClearingBlanksEveryFieldAndNothingBeyond) {
    struct Field {
        int column, row, width;
    };
    // Each width is the full cleared width, not the length of a value. The fight field at column
    // 16 covers 16 to 35, for example, which stops short of the box's bar in column 37.
    const Field fields[] = {{24, 2, 53},  {20, 7, 19},  {56, 8, 23},  {16, 10, 20}, {50, 10, 29},
                            {16, 12, 20}, {52, 12, 27}, {16, 14, 20}, {57, 14, 22}, {8, 18, 71}};
    ScreenConsole screen;
    fillScreen(screen, '#');
    StatusScreen status(screen);
    // No frame is drawn here, so the marks still cover all ten fields and the start of the turn
    // has to blank every one of them.
    status.turnStarted();
    status.showFields();
    for (const Field& field : fields) {
        SCOPED_TRACE("row " + std::to_string(field.row) + ", column " +
                     std::to_string(field.column));
        EXPECT_EQ(screen.text(field.column, field.row, field.width), times(field.width, ' '));
        EXPECT_EQ(screen.cell(field.column - 1, field.row).character, '#');
        EXPECT_EQ(screen.cell(field.column + field.width, field.row).character, '#');
    }
    // The neighbour checks above see only one cell on either side of a field. Counting the blanks
    // of the whole screen catches a stray one anywhere else.
    int blanks = 0;
    for (int row = 1; row <= screenRows; ++row)
        for (char c : screen.row(row))
            blanks += c == ' ';
    // The ten widths add up to 304; the last 1 is the bottom-right cell that fillScreen leaves
    // unwritten.
    EXPECT_EQ(blanks, 53 + 19 + 23 + 20 + 29 + 20 + 27 + 20 + 22 + 71 + 1);
}

TEST(StatusScreen, ProgressBarGrowsOneBlockPerTwoPercent) {
    struct Case {
        int percent, blocks;
    };
    // The block count is percent / 2 + 1 in whole numbers: 99 gives 49 + 1 = 50, and 0 already
    // shows one block.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {50, 26}, {99, 50}, {100, 51}};
    // Four quarters of 12 and three marks between them make 51 cells inside the brackets, exactly
    // what 100 percent fills.
    const std::string quarter = times(12, '\xC4');
    const std::string frame =
        "<" + quarter + "\xC5" + quarter + "\xC5" + quarter + "\xC5" + quarter + ">";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        ScreenConsole screen;
        drawStatusFrame(screen);
        showProgress(screen, c.percent);
        const std::string done = std::to_string(c.percent) + "% Done";
        EXPECT_EQ(trimmed(screen.row(20)), done);
        EXPECT_EQ(screen.cell(1, 20).colour, 11);
        EXPECT_EQ(trimmed(screen.row(22)),
                  "0%          25%          50%          75%         100%");
        EXPECT_EQ(screen.cell(1, 22).colour, 15);
        EXPECT_EQ(screen.cell(1, 23).colour, 10);

        std::string expected = frame;
        // Starting at index 1 keeps the opening '<', so the blocks cover columns 2 to blocks + 1.
        expected.replace(1, static_cast<std::size_t>(c.blocks), times(c.blocks, '\xB0'));
        EXPECT_EQ(trimmed(screen.row(23)), expected);
        for (int column = 2; column <= c.blocks + 1; ++column)
            EXPECT_EQ(screen.cell(column, 23).colour, 12) << column;
        // The first cell after the blocks keeps the frame's colour; at 100 percent that is the
        // closing '>' in column 53.
        EXPECT_EQ(screen.cell(c.blocks + 2, 23).colour, 10);
    }
}

TEST(StatusScreen, ColourCodesSwitchColourAndAreNotShown) {
    ScreenConsole screen;
    screen.setTextColour(7);
    // A backquote and the character after it set the colour from there on, so "a" keeps the 7 set
    // beforehand. The lone backquote at the end has no code after it and is dropped without being
    // shown.
    writeColourText(screen, "a`2b`@c`%d`!e`#f`$g`0h`.i`zj`", false);
    EXPECT_EQ(trimmed(screen.row(1)), "abcdefghij");
    const int colours[] = {7, 2, 12, 15, 11, 13, 14, 10, 2, 15};
    for (int column = 1; column <= 10; ++column)
        EXPECT_EQ(screen.cell(column, 1).colour, colours[column - 1]) << column;
    EXPECT_EQ(screen.cursorRow(), 1);

    // The text goes on at column 11, right after the "j", because the call before did not end the
    // line; passing true moves the cursor to the start of the next row.
    writeColourText(screen, "`5x", true);
    EXPECT_EQ(screen.cell(11, 1).colour, 5);
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.column(), 1);
}

TEST(StatusScreen, EventsWriteTheirFieldsInTheirColours) {
    ScreenConsole screen;
    StatusScreen status(screen);
    drawStatusFrame(screen);
    PlayerRecord npc;
    npc.name = "Ona the Bold";
    status.npcStarted(1, npc, 0);
    status.powerMove();
    status.flirted(1);
    status.magicReceived(1);
    // The events above only change the fields' values; this call puts them on the console.
    status.showFields();
    EXPECT_EQ(screen.text(24, 2, 12), "Ona the Bold");
    EXPECT_EQ(screen.cell(24, 2).colour, 14);
    EXPECT_EQ(screen.text(20, 7, 18), "P O W E R  M O V E");
    EXPECT_EQ(screen.cell(20, 7).colour, 12);
    EXPECT_EQ(screen.text(56, 8, 11), "Got Laid...");
    EXPECT_EQ(screen.text(8, 18, 18), "Receiving Magic...");
    EXPECT_EQ(screen.cell(8, 18).colour, 13);
}

TEST(StatusScreen, ShorterValuesLeaveNothingOfLongerOnes) {
    ScreenConsole screen;
    StatusScreen status(screen);
    drawStatusFrame(screen);
    status.fight(FightKind::monster, "Giant Cave Spider of the North");
    status.showFields();
    // The name is cut to the field's 20 columns, "Giant Cave Spider of". Column 36 stays blank and
    // the bar in column 37 survives.
    EXPECT_EQ(screen.text(16, 10, 22), "Giant Cave Spider of \xBA");
    EXPECT_EQ(screen.cell(16, 10).colour, 14);
    status.fight(FightKind::monster, "Rat");
    status.showFields();
    EXPECT_EQ(screen.text(16, 10, 22), "Rat" + times(18, ' ') + "\xBA");

    // An opponent's blow shows its second argument on row 12, and an NPC's blow shows its third on
    // row 14. Padding to the full width is what removes the "2345" when 7 follows 12345.
    status.blowStruck(Striker::opponent, 12345, 0);
    status.showFields();
    status.blowStruck(Striker::opponent, 7, 0);
    status.showFields();
    EXPECT_EQ(screen.text(16, 12, 5), "7    ");
    EXPECT_EQ(screen.cell(16, 12).colour, 14);
    status.blowStruck(Striker::npc, 0, -250);
    status.showFields();
    EXPECT_EQ(screen.text(16, 14, 5), "-250 ");
    EXPECT_EQ(screen.cell(16, 14).colour, 14);
}

TEST(StatusScreen, BuyingTextStaysInsideItsRow) {
    ScreenConsole screen;
    StatusScreen status(screen);
    drawStatusFrame(screen);
    status.bought(1, Item::armor, 15);
    status.showFields();
    EXPECT_EQ(trimmed(screen.text(50, 10)), "Bought Armor Number 15");
    EXPECT_EQ(screen.cell(50, 10).colour, 14);
    // The row below must still hold only the box's bars, which shows that the text did not wrap.
    EXPECT_EQ(screen.row(11), "\xBA" + times(35, ' ') + "\xBA" + times(43, ' '));
}

// Between frames only the latest value of a field counts: nothing reaches the in-memory
// screen until the turn ends, and then each field is written once, the last changed last, so
// the cursor and colour stand where writing every change would have left them.
TEST(StatusScreen, FieldsWaitForTheEndOfTheTurn) {
    ScreenConsole screen;
    StatusScreen status(screen);
    status.nightStarted();
    status.turnStarted();
    PlayerRecord npc;
    npc.name = "Ona the Bold";
    status.npcStarted(1, npc, 50);
    EXPECT_EQ(screen.text(24, 2, 3), "   ") << "the name waits for a frame";
    status.fight(FightKind::monster, "Rat");
    // The values run 40, 37 and so on down to 1, so 1 is the last one row 12 is given.
    for (long long hitPoints = 40; hitPoints > 0; hitPoints -= 3) {
        status.blowStruck(Striker::npc, 30, hitPoints);
        status.blowStruck(Striker::opponent, hitPoints, 0);
    }
    status.powerMove();
    status.blowStruck(Striker::npc, 30, -12);
    // Whatever the start of the night and turn wrote lies before this mark, so the comparison
    // below covers only what npcFinished writes.
    const std::size_t before = screen.transcript().size();
    EXPECT_EQ(screen.text(16, 14, 3), "   ");

    status.npcFinished(1, npc);
    const std::string written = screen.transcript().substr(before);
    // The order follows each field's last change, not its first: row 14 changed before row 12 in
    // the loop, yet "-12" comes last because that blow was struck last. Each value is padded to
    // its field's width, such as 12 + 41 = 53 for the name.
    EXPECT_EQ(written, "Ona the Bold" + times(41, ' ') + "Rat" + times(17, ' ') + "1" +
                           times(19, ' ') + "P O W E R  M O V E " + "-12" + times(17, ' '));
    EXPECT_EQ(screen.text(24, 2, 12), "Ona the Bold");
    EXPECT_EQ(screen.text(16, 12, 3), "1  ");
    EXPECT_EQ(screen.text(16, 14, 3), "-12");
    // The last field starts at column 16 and is 20 wide, which leaves the cursor at 36.
    EXPECT_EQ(screen.column(), 36);
    EXPECT_EQ(screen.cursorRow(), 14);
    EXPECT_EQ(screen.colour(), 14);

    // Nothing changed since: the end of the night writes nothing more.
    status.nightFinished();
    EXPECT_EQ(screen.transcript().size(), before + written.size());

    // The next turn clears the five fields that show something; the others are blank
    // already and stay alone, but for "Other:", cleared last, which leaves the cursor there.
    const std::size_t cleared = screen.transcript().size();
    status.turnStarted();
    status.showFields();
    EXPECT_EQ(screen.transcript().substr(cleared), times(53 + 19 + 20 + 20 + 20 + 71, ' '));
    EXPECT_EQ(screen.text(16, 14, 3), "   ");
    // Column 8 plus the 71 blanks of the last field cleared gives 79.
    EXPECT_EQ(screen.column(), 79);
    EXPECT_EQ(screen.cursorRow(), 18);
    EXPECT_EQ(screen.colour(), 15);
}
