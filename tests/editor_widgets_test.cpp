// The editor's shared pieces: colour lines, the blue entry field, typed numbers, text lists.

#include "console.h"
#include "dos_text.h"
#include "widgets.h"

#include <gtest/gtest.h>

namespace {

TEST(EditorWidgets, ColourLineSwitchesAtEachCodeAndKeepsTheLast) {
    ScreenConsole screen;
    screen.setTextColour(11);
    writeColourLine(screen, "plain");
    writeColourLine(screen, "`4red`%white");
    EXPECT_EQ(screen.text(1, 1, 5), "plain");
    EXPECT_EQ(screen.cell(1, 1).colour, 11) << "no code: the current colour";
    EXPECT_EQ(screen.text(1, 2, 8), "redwhite");
    EXPECT_EQ(screen.cell(1, 2).colour, 4);
    EXPECT_EQ(screen.cell(4, 2).colour, 15) << "a character outside the table gives white";
    EXPECT_EQ(screen.colour(), 15);
    EXPECT_EQ(screen.cursorRow(), 3) << "the line is ended";
}

TEST(EditorWidgets, EditInPlaceEntries) {
    struct Case {
        const char* keys;
        bool made;
        std::string text;
    };
    const Case cases[] = {
        {"\r", false, ""},        // Enter first: no entry
        {"\n", false, ""},        // Enter as piped keys send it
        {"42\n", true, "42"},     // the first key starts the entry
        {"x\b7\n", true, "7"},    // backspace takes the first key back
        {"ab\b\b\b\n", true, ""}, // and everything, and no further
        {"\b5\n", true, "5"},     // a backspace first is not part of the text
    };
    for (const Case& c : cases) {
        ScreenConsole screen;
        screen.type(c.keys);
        FieldEntry entry = editInPlace(screen, 17, 3, "12", 3, 10);
        EXPECT_EQ(entry.made, c.made) << c.keys;
        EXPECT_EQ(entry.text, c.text) << c.keys;
        EXPECT_FALSE(screen.inputLeft()) << c.keys;
        screen.write("after");
        EXPECT_EQ(screen.cell(screen.column() - 1, screen.cursorRow()).background, 0)
            << "background black again: " << c.keys;
    }
}

TEST(EditorWidgets, EditInPlaceShowsTheFieldOnBlueThenClearsItForTheEntry) {
    ScreenConsole screen;
    screen.gotoXY(1, 3);
    screen.write(std::string(40, '#'));
    screen.type("9");
    EXPECT_EQ(editInPlace(screen, 17, 3, "200", 4, 10).text, "9") << "input ended after a key";
    // The shown value and its blanks went out first, then the erase width blanked the field.
    EXPECT_EQ(screen.text(17, 3, 10), "9         ");
    EXPECT_EQ(screen.cell(17, 3).colour, 14);
    EXPECT_EQ(screen.cell(26, 3).background, 1) << "the erase width is blue";
    EXPECT_EQ(screen.text(27, 3, 3), "###") << "nothing past the erase width";
    EXPECT_NE(screen.transcript().find("200    "), std::string::npos);

    ScreenConsole edge;
    edge.type("\r");
    editInPlace(edge, 70, 5, "x", 30, 64);
    EXPECT_EQ(edge.row(6), std::string(80, ' ')) << "blanks stop at the row's end";
}

TEST(EditorWidgets, TypedNumbers) {
    struct Case {
        const char* text;
        std::optional<long long> whole;
        std::optional<std::uint8_t> lowByte;
        std::optional<std::int16_t> signed16;
    };
    const Case cases[] = {
        {"7", 7, 7, 7},
        {" 12", 12, 12, 12},
        {"300", 300, 44, 300},
        {"-1", -1, 255, -1},
        {"32767", 32767, 255, 32767},
        {"-32768", -32768, 0, -32768},
        {"40000", 40000, 64, std::nullopt},
        {"-32769", -32769, 255, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt, std::nullopt},
        {"x9", std::nullopt, std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt, std::nullopt},
        {"99999999999999999999999", std::nullopt, std::nullopt, std::nullopt},
        // Every number of up to 18 digits is held exactly, so its low byte is its own.
        {"123456789012345678", 123456789012345678LL, 0x4e, std::nullopt},
        {"1234567890123456789", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wholeNumber(c.text), c.whole) << c.text;
        EXPECT_EQ(lowByteEntry(c.text), c.lowByte) << c.text;
        EXPECT_EQ(signed16Entry(c.text), c.signed16) << c.text;
    }
}

TEST(EditorWidgets, MenuRunsTheActionOfItsKeyInEitherCase) {
    ScreenConsole screen;
    std::string ran;
    std::vector<MenuLine> menu = {{'N', " <N>ext", false, [&] { ran += "N"; }},
                                  {'Q', " <Q>uit", true, [&] { ran += "Q"; }}};
    drawMenuLines(screen, menu);
    EXPECT_EQ(screen.text(1, 1, 7), " <N>ext");
    EXPECT_EQ(screen.text(1, 3, 7), " <Q>uit") << "a group starts after an empty line";
    screen.type("nzq");
    EXPECT_EQ(runMenuKey(screen, menu), 'N');
    EXPECT_EQ(runMenuKey(screen, menu), 0);
    EXPECT_EQ(runMenuKey(screen, menu), 'Q');
    EXPECT_EQ(ran, "NQ");
}

TEST(EditorWidgets, PauseWaitsForEnter) {
    ScreenConsole screen;
    screen.type("ab\rX");
    pauseForEnter(screen, {"", "<< MORE >>"});
    EXPECT_EQ(screen.readKey(), 'X') << "the keys before Enter are used up, not the one after";
    EXPECT_EQ(screen.text(1, 2, 10), "<< MORE >>");
}

TEST(EditorWidgets, TextListStopsAtItsEndsAndItsCapacity) {
    TextList list{{"one", "two"}, 1, 3, 5};
    previousItem(list);
    EXPECT_EQ(list.current, 1);
    nextItem(list);
    nextItem(list);
    EXPECT_EQ(list.current, 2);
    EXPECT_TRUE(appendItem(list, "three and more"));
    EXPECT_EQ(list.items.back(), "three") << "cut to the text limit";
    EXPECT_EQ(list.current, 3);
    EXPECT_FALSE(appendItem(list, "four")) << "full";
    EXPECT_EQ(list.items.size(), 3u);
    replaceItem(list, 1, "");
    replaceItem(list, 2, "TWO!!!!");
    removeItem(list, 9);
    removeItem(list, 1);
    EXPECT_EQ(list.items, (std::vector<std::string>{"TWO!!", "three"}));
}

// Pages of more than one item and a place before the first page, as the mail and reply
// screens have them; the steps stop at the last page that holds an item, the first place and
// the capacity.
TEST(EditorWidgets, ListScreenStepsAtItsBoundaries) {
    enum Step { next, previous, newPage, append };
    struct Case {
        const char* what;
        int items, pageSize, firstPlace, current;
        std::size_t capacity;
        Step step;
        int shown;      // the page shown after the step
        int itemsAfter; // the items after the step
    };
    const Case cases[] = {
        {"a full last page", 30, 15, 1, 2, 255, next, 2, 30},
        {"one item on the next page", 31, 15, 1, 2, 255, next, 3, 31},
        {"back to the place before the first", 3, 1, 0, 1, 200, previous, 0, 3},
        {"no place before the place before", 3, 1, 0, 0, 200, previous, 0, 3},
        {"a new page beyond the items", 15, 15, 1, 1, 255, newPage, 2, 15},
        {"no new page past the capacity", 255, 15, 1, 17, 255, newPage, 17, 255},
        {"an append opens the new item's page", 15, 15, 1, 1, 255, append, 2, 16},
        {"an append on the last page stays", 14, 15, 1, 1, 255, append, 1, 15},
        {"an append to an empty list", 0, 1, 1, 0, 255, append, 1, 1},
        {"an append to a full list", 200, 1, 0, 0, 200, append, 0, 200},
    };
    for (const Case& c : cases) {
        TextList list{std::vector<std::string>(static_cast<std::size_t>(c.items), "x"),
                      c.current,
                      c.capacity,
                      70,
                      c.pageSize,
                      c.firstPlace};
        if (c.step == next) nextItem(list);
        if (c.step == previous) previousItem(list);
        if (c.step == newPage) openNextPage(list);
        if (c.step == append) appendItem(list, "new");
        EXPECT_EQ(list.current, c.shown) << c.what;
        EXPECT_EQ(itemCount(list), c.itemsAfter) << c.what;
    }
}

// A key the screen keeps does not page, even "<" or ">" (the mail screen while its writing
// is switched off); a key it passes pages or does nothing.
TEST(EditorWidgets, ListScreenPagesOnlyWithTheKeysPassedToIt) {
    struct Case {
        const char* keys; // ending in Q, which leaves
        bool keepsPagingKeys;
        int shown;
        int draws; // one before each key
    };
    const Case cases[] = {
        {">>Q", false, 3, 3},
        {">><xQ", false, 2, 5},
        {"\x1b[C\x1b[6~\x1b[AQ", false, 2, 4}, // arrows and page keys page as > and <
        {">>Q", true, 1, 3},
    };
    for (const Case& c : cases) {
        ScreenConsole screen;
        screen.type(c.keys);
        ListScreen<int> list{{1, 2, 3, 4}};
        int draws = 0;
        runListScreen(
            screen, list, [&] { ++draws; },
            [&](int key) {
                if (key == 'Q') return ListKey::leave;
                if (c.keepsPagingKeys) return ListKey::done;
                return ListKey::passed;
            });
        EXPECT_EQ(list.current, c.shown) << c.keys;
        EXPECT_EQ(draws, c.draws) << c.keys;
        EXPECT_FALSE(screen.inputLeft()) << c.keys;
    }
}

} // namespace
