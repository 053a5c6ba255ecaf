/*
 * Turns console keys and typed lines into the values the editor screens work with, and draws the
 * fields, menus and pauses around them. Command keys pass through readCommandKey, which folds
 * case, so menu tables must list capitals. Pauses and field entry read raw keys instead, because
 * they wait for Enter itself. Nothing is remembered here between calls: colours and cursor stay in
 * the console, so the order of writes matters.
 */
#include "widgets.h"

#include "colour_text.h"
#include "console.h"
#include "text_file.h"

#include <algorithm>

bool isEnter(int key) {
    return key == enterKey || key == '\n';
}

int upperKey(int key) {
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

int readCommandKey(Console& console, bool paged) {
    for (;;) {
        int key = console.readKey();
        if (!isSpecialKey(key)) return upperKey(key);
        if (!paged) continue;
        if (key == keyLeft || key == keyUp || key == keyPageUp) return '<';
        if (key == keyRight || key == keyDown || key == keyPageDown) return '>';
    }
}

void writeColourLine(Console& console, std::string_view text) {
    writeColourText(console, text, true);
}

namespace {

// Blanks from the column on, kept inside the row so a field never spills into the next.
std::string blanks(int count, int fromColumn) {
    // Columns count from 1: if screenColumns is 80, a field at column 80 has room 1. Beyond the
    // edge room goes negative, and the inner max keeps the upper bound of clamp from dropping
    // below 0, which would be undefined.
    int room = screenColumns - fromColumn + 1;
    return std::string(static_cast<std::size_t>(std::clamp(count, 0, std::max(room, 0))), ' ');
}

} // namespace

FieldEntry editInPlace(Console& console, int column, int row, std::string_view shown,
                       int trailingBlanks, int eraseWidth) {
    console.setBackground(1);
    console.setTextColour(colour::yellow);
    console.gotoXY(column, row);
    console.write(shown);
    int afterShown = column + static_cast<int>(shown.size());
    // The count may be negative, as when a caller subtracts the text's length from a width; blanks
    // then writes nothing.
    console.write(blanks(trailingBlanks, afterShown));
    console.gotoXY(column, row);
    // Only Enter, backspace or a character starts the entry.
    int key = console.readKey();
    while (!isEnter(key) && !isBackspaceKey(key) && !isTextKey(key))
        key = console.readKey();
    FieldEntry entry;
    if (isEnter(key)) {
        // Both ways out reset the background only; the text colour stays yellow until the caller
        // changes it.
        console.setBackground(0);
        return entry;
    }
    console.write(blanks(eraseWidth, column));
    console.gotoXY(column, row);
    // A backspace as the first key takes nothing back but itself.
    std::string first;
    if (!isBackspaceKey(key)) first.assign(1, static_cast<char>(key));
    console.write(first);
    // The first key is already on screen, so it is handed over as the start of the line. The
    // result may be empty with made still true; replaceItem ignores such an entry.
    entry.text = console.readLine(255, first);
    entry.made = true;
    console.setBackground(0);
    return entry;
}

void drawMenuLines(Console& console, const std::vector<MenuLine>& lines) {
    for (const MenuLine& line : lines) {
        if (line.groupStart) console.writeLine();
        console.writeLine(line.label);
    }
}

int runMenuKey(Console& console, const std::vector<MenuLine>& lines) {
    int key = readCommandKey(console);
    for (const MenuLine& line : lines)
        if (line.key == key) {
            // A line without an action still returns its key, so the caller can act on it.
            if (line.action) line.action();
            return key;
        }
    return 0;
}

bool askYesNo(Console& console) {
    return readCommandKey(console) == 'Y';
}

void pauseForEnter(Console& console, const std::vector<std::string>& lines) {
    // The last line is left open so the cursor waits behind it; the writeLine after Enter ends it.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i + 1 < lines.size())
            console.writeLine(lines[i]);
        else
            console.write(lines[i]);
    while (!isEnter(console.readKey())) {
    }
    console.writeLine();
}

void pauseForMore(Console& console, const std::vector<std::string>& notice, bool emptyLineFirst) {
    std::vector<std::string> lines;
    if (emptyLineFirst) lines.push_back("");
    lines.insert(lines.end(), notice.begin(), notice.end());
    lines.push_back("");
    lines.push_back("<< MORE >>");
    pauseForEnter(console, lines);
}

std::string promptLine(Console& console, std::string_view prompt) {
    console.write(prompt);
    return console.readLine(255);
}

int lineOfKey(int key) {
    // Expects an upper-cased key: 'C' gives 12, but 'c' gives 0.
    if (key >= '1' && key <= '9') return key - '0';
    if (key >= 'A' && key <= 'F') return key - 'A' + 10;
    return 0;
}

char keyOfLine(int line) {
    // Undoes lineOfKey for 1 to 15 only; the range is not checked, and 16 would give 'G'.
    return static_cast<char>(line <= 9 ? '0' + line : 'A' + line - 10);
}

std::optional<std::uint8_t> lowByteEntry(std::string_view text) {
    std::optional<long long> value = wholeNumber(text);
    if (!value) return std::nullopt;
    // Going through unsigned makes negatives wrap predictably: -1 becomes 255, and 300 becomes 44.
    return static_cast<std::uint8_t>(static_cast<unsigned long long>(*value) & 0xFF);
}

std::optional<std::int16_t> signed16Entry(std::string_view text) {
    std::optional<long long> value = wholeNumber(text);
    // Checked before narrowing, so 40000 is refused instead of wrapping to -25536.
    if (!value || *value < -32768 || *value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(*value);
}

std::string textWithinLimit(const TextList& list, std::string_view text) {
    return cutText(text, list.textLimit);
}

void replaceItem(TextList& list, int n, std::string_view text) {
    // Items count from 1, so place 0 of an empty list is refused here too.
    if (text.empty() || n < 1 || n > itemCount(list)) return;
    list.items[static_cast<std::size_t>(n - 1)] = textWithinLimit(list, text);
}
