#pragma once
// The pieces every editor screen is made of: colour lines, the blue entry field, menus drawn
// from a table, yes/no keys, pauses, number entries, and the cursor over a list of texts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Console;

constexpr int enterKey = 13;
// Enter is 13 from a raw terminal and 10 from piped keys.
bool isEnter(int key);
int upperKey(int key);
// A command key of a screen, upper-cased. Keys that mean nothing on the screen (arrows,
// function keys, refused characters) are passed over; on a paged screen Left, Up and Page Up
// page back as "<", and Right, Down and Page Down page on as ">".
int readCommandKey(Console& console, bool paged = false);

// Writes text holding colour codes at the cursor and ends the line; the last colour stays.
void writeColourLine(Console& console, std::string_view text);

struct FieldEntry {
    bool made = false; // false when Enter was the first key
    std::string text;
};
// The field entry of every editor: the value shown on blue, then either Enter (no entry) or
// a first key that clears the field and starts a line of up to 255 characters, which
// backspace can take back to nothing.
FieldEntry editInPlace(Console& console, int column, int row, std::string_view shown,
                       int trailingBlanks, int eraseWidth);

// A menu drawn from a table: each line's key, its label, an empty line before it when it
// starts a group, and what the key does.
struct MenuLine {
    char key;
    const char* label;
    bool groupStart;
    std::function<void()> action;
};
// Draws the lines; reads one key, upper-cased, and runs the action of its line. Returns the
// key, or 0 when no line has it.
void drawMenuLines(Console& console, const std::vector<MenuLine>& lines);
int runMenuKey(Console& console, const std::vector<MenuLine>& lines);

// One key: true for Y in either case.
bool askYesNo(Console& console);
// Writes the lines of a pause ("<< MORE >>" and its kind) and waits for Enter.
void pauseForEnter(Console& console, const std::vector<std::string>& lines);
// A notice in the list editors: an empty line (unless the notice opens the screen), the
// notice, an empty line and "<< MORE >>", then Enter.
void pauseForMore(Console& console, const std::string& notice, bool emptyLineFirst = true);
// The entry prompt of the list editors: "> " at the cursor, then a line of up to 255
// characters.
std::string promptLine(Console& console);

// A typed whole number as it stands: optional blanks, an optional sign, digits, nothing
// else. None for anything else, or a number too long to hold.
std::optional<long long> wholeNumber(std::string_view text);
// The low 8 bits of a typed whole number, as the one-byte settings keep it.
std::optional<std::uint8_t> lowByteEntry(std::string_view text);
// A typed whole number that fits a 16-bit signed field; none for anything outside it.
std::optional<std::int16_t> signed16Entry(std::string_view text);

// What a new entry of a list editor holds until the sysop types over it.
constexpr const char* newListEntry = "FILL ME IN";

// A list of texts with a current place, as the list screens page through it: texts hold at
// most textLimit characters and the list at most capacity texts.
struct TextList {
    std::vector<std::string> items;
    int current = 1; // 1-based; 0 when the screen shows something before the first item
    std::size_t capacity = 255;
    std::size_t textLimit = 70;
};
int itemCount(const TextList& list);
bool listFull(const TextList& list);
// Next and previous stop at the ends.
void nextItem(TextList& list);
void previousItem(TextList& list, int first = 1);
// Adds a text at the end (cut to the limit) and makes it current; false when full.
bool appendItem(TextList& list, std::string_view text);
// Removes item n; the items behind it move up.
void removeItem(TextList& list, int n);
// Replaces item n by a non-empty entry, cut to the limit.
void replaceItem(TextList& list, int n, std::string_view text);
