// Whole keys from the bytes a keyboard sends, and the rules of a typed line.

#include "console.h"
#include "io_error.h"
#include "keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every key of the bytes, as the in-memory screen reads scripted keys.
std::vector<int> keysOf(const std::string& bytes) {
    ScreenConsole screen;
    screen.type(bytes);
    std::vector<int> keys;
    while (screen.inputLeft())
        keys.push_back(screen.readKey());
    return keys;
}

TEST(Keys, EscapeSequencesAndUtf8AreWholeKeys) {
    struct Case {
        const char* bytes;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {keyUp, keyDown, keyRight, keyLeft}},
        {"\x1bOA\x1bOD\x1bOH\x1bOF", {keyUp, keyLeft, keyHome, keyEnd}},
        {"\x1b[5~\x1b[6~\x1b[3~\x1b[2~", {keyPageUp, keyPageDown, keyDelete, keyInsert}},
        {"\x1b[1~\x1b[4~", {keyHome, keyEnd}},
        // Function keys and modified arrows are keys of their own, never their letters.
        {"\x1b[15~\x1bOP\x1b[1;5C", {keyOther, keyOther, keyOther}},
        // A lone Escape, and Escape before an ordinary key.
        {"\x1b", {escapeKey}},
        {"\x1bQ", {escapeKey, 'Q'}},
        // A sequence cut short by another escape keeps the next key whole.
        {"\x1b[\x1b[D", {keyOther, keyLeft}},
        {"Zo\xc3\xab", {'Z', 'o', 0x89}},
        {"Caf\xc3\xa9", {'C', 'a', 'f', 0x82}},
        {"\xe2\x96\x91\xc2\xa0", {0xB0, 0xFF}},
        // No code page 437 form, broken or overlong UTF-8: refused, the next key kept.
        {"\xe2\x82\xac!", {keyRefused, '!'}},
        {"\xf0\x9f\x98\x80", {keyRefused}},
        {"\xc3x", {keyRefused, 'x'}},
        {"\x89\xe0\x81\x81", {keyRefused, keyRefused}},
        {"\r\n\b\x7f\x01", {'\r', '\n', 8, 127, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keysOf(c.bytes), c.keys) << c.bytes;
}

TEST(Keys, LinesHoldOnlyTextKeysAndCountCharacters) {
    struct Case {
        const char* typed;
        std::size_t limit;
        const char* line;
    };
    const Case cases[] = {
        {"Zo\xc3\xab Caf\xc3\xa9\n", 255, "Zo\x89 Caf\x82"},
        {"Ab\x1b[DCd\x1b[A\n", 255, "AbCd"},
        {"a\rb\x01\x1b\tc\n", 255, "abc"},
        {"abc\b\x7f"
         "d\n",
         255, "ad"},
        // The limit counts the characters the game shows, not the bytes typed.
        {"\xc3\xab\xc3\xab\xc3\xab\xc3\xab\n", 3, "\x89\x89\x89"},
        {"a\r\n", 255, "a"},
    };
    for (const Case& c : cases) {
        ScreenConsole screen;
        screen.type(c.typed);
        EXPECT_EQ(screen.readLine(c.limit), c.line) << c.typed;
        EXPECT_FALSE(screen.inputLeft()) << c.typed;
    }
}

TEST(Keys, BackspaceAtTheStartOfARowTakesTheLastCharacterOfTheRowAbove) {
    ScreenConsole screen;
    screen.gotoXY(75, 3);
    screen.type(std::string(8, 'x') + "\b\b\b\b" + "\n");
    EXPECT_EQ(screen.readLine(), "xxxx");
    EXPECT_EQ(screen.text(75, 3), "xxxx  ");
    EXPECT_EQ(screen.text(1, 4, 3), "   ");
}

} // namespace

namespace {

// Every key of a recorded run of Windows console events.
std::vector<int> keysOfEvents(const std::vector<ConsoleKeyEvent>& events) {
    ConsoleKeyDecoder decoder;
    std::vector<int> keys;
    for (const ConsoleKeyEvent& event : events)
        if (int key = decodeConsoleKey(decoder, event); key != noConsoleKey) keys.push_back(key);
    return keys;
}

// A key pressed and let go, as the console records it.
std::vector<ConsoleKeyEvent> pressed(std::uint16_t virtualKey, char16_t character,
                                     std::uint32_t modifiers = 0) {
    return {{true, virtualKey, character, modifiers}, {false, virtualKey, character, modifiers}};
}

std::vector<ConsoleKeyEvent> joined(std::initializer_list<std::vector<ConsoleKeyEvent>> parts) {
    std::vector<ConsoleKeyEvent> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

constexpr std::uint32_t shiftHeld = 0x0010, leftCtrlHeld = 0x0008, rightAltHeld = 0x0001;

} // namespace

// The Windows console's events give the keys a terminal's bytes give for the same keys.
TEST(Keys, ConsoleEventsGiveTheTerminalsKeys) {
    struct Case {
        const char* what;
        std::vector<ConsoleKeyEvent> events;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"arrows",
         joined({pressed(0x26, 0), pressed(0x28, 0), pressed(0x27, 0), pressed(0x25, 0)}),
         {keyUp, keyDown, keyRight, keyLeft}},
        {"paging and editing keys",
         joined({pressed(0x21, 0), pressed(0x22, 0), pressed(0x24, 0), pressed(0x23, 0),
                 pressed(0x2D, 0), pressed(0x2E, 0)}),
         {keyPageUp, keyPageDown, keyHome, keyEnd, keyInsert, keyDelete}},
        {"a lone Escape", pressed(0x1B, 27), {escapeKey}},
        {"Escape, then a letter",
         joined({pressed(0x1B, 27), pressed('Q', 'Q', shiftHeld)}),
         {escapeKey, 'Q'}},
        {"Enter and Backspace", joined({pressed(0x0D, '\r'), pressed(0x08, 8)}), {'\r', 8}},
        // Shift alone types nothing; the letter it makes does.
        {"shift and a letter",
         joined({{{true, 0x10, 0, shiftHeld}}, pressed('A', 'A', shiftHeld)}),
         {'A'}},
        {"function and modified keys",
         joined({pressed(0x70, 0), pressed(0x27, 0, leftCtrlHeld)}),
         {keyOther, keyOther}},
        // AltGr is Ctrl and Alt together: what it types counts.
        {"AltGr", pressed('Q', '@', leftCtrlHeld | rightAltHeld), {'@'}},
        {"a character of code page 437", pressed(0xBA, u'\u00eb'), {0x89}},
        {"a character outside code page 437", pressed(0, u'\u20ac'), {keyRefused}},
        // Beyond the first plane: two events, one key.
        {"a surrogate pair",
         joined({pressed(0, 0xD83D), pressed(0, 0xDE00), pressed('Z', 'z')}),
         {keyRefused, 'z'}},
        {"half a pair", joined({pressed(0, 0xDE00), pressed('Z', 'z')}), {keyRefused, 'z'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keysOfEvents(c.events), c.keys) << c.what;
}
