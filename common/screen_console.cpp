/*
 * Keeps a console screen in memory as a grid of coloured cells with a cursor counted from 1, and
 * takes its keys from queued input instead of a terminal. Written text goes both to the grid and
 * to a transcript, which also records a clear as a form feed and an erased key as a backspace.
 */
#include "console.h"

#include "io_error.h"
#include "text_file.h"

#include <algorithm>

ScreenConsole::ScreenConsole() {
    clearScreen();
    // clearScreen has just added a form feed; a new console starts with an empty transcript.
    transcript_.clear();
}

void ScreenConsole::clearScreen() {
    for (auto& line : cells_)
        line.fill(Cell{' ', colour_, background_});
    column_ = row_ = 1;
    transcript_ += '\f';
}

void ScreenConsole::gotoXY(int column, int row) {
    column_ = std::clamp(column, 1, screenColumns);
    row_ = std::clamp(row, 1, screenRows);
}

void ScreenConsole::newLine() {
    column_ = 1;
    if (row_ < screenRows) {
        ++row_;
        return;
    }
    // On the last row the cursor stays and the screen scrolls: the top row is lost and the new one
    // takes the current colours.
    std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
    cells_.back().fill(Cell{' ', colour_, background_});
}

void ScreenConsole::put(char character) {
    cells_[row_ - 1][column_ - 1] = Cell{character, colour_, background_};
    // Wraps at once, so a line feed after a full row leaves an empty row, and filling the bottom
    // right cell scrolls.
    if (column_ == screenColumns)
        newLine();
    else
        ++column_;
}

void ScreenConsole::write(std::string_view text) {
    transcript_.append(text);
    for (char c : text) {
        if (c == '\n')
            newLine();
        else if (c == '\r')
            column_ = 1;
        else
            put(c);
    }
}

int ScreenConsole::nextKey() {
    // The waiting flag is ignored: queued input is either there or at its end.
    return decodeKey(keys_, [this](bool) {
        if (input_.empty()) return -1;
        int byte = static_cast<unsigned char>(input_.front());
        input_.pop_front();
        return byte;
    });
}

int ScreenConsole::readKey() {
    int key = nextKey();
    if (key < 0) throw EndOfInput{};
    return key;
}

std::string ScreenConsole::readLine(std::size_t maxLength, std::string_view typedAlready) {
    // The text already typed isn't drawn here, yet erasing can reach back into it on the screen.
    std::string line = cutText(typedAlready, maxLength);
    if (!inputLeft() && line.empty()) throw EndOfInput{};
    for (int key = nextKey(); key >= 0; key = nextKey()) {
        LineKey action = lineKeyAction(key, line.size(), maxLength, false);
        if (action == LineKey::end) break;
        if (action == LineKey::erase && !line.empty()) {
            line.pop_back();
            // Back over the key, blank it, and stay there; a key at the start of a row was
            // the last of the row above.
            if (column_ == 1 && row_ > 1) {
                --row_;
                column_ = screenColumns;
            } else if (column_ > 1) {
                --column_;
            }
            cells_[row_ - 1][column_ - 1] = Cell{' ', colour_, background_};
            transcript_ += '\b';
        } else if (action == LineKey::add) {
            char c = static_cast<char>(key);
            line += c;
            transcript_ += c;
            put(c);
        }
    }
    write("\n");
    return line;
}

const ScreenConsole::Cell& ScreenConsole::cell(int column, int row) const {
    return cells_.at(row - 1).at(column - 1);
}

std::string ScreenConsole::text(int column, int row, int length) const {
    std::string result;
    // Column 10 with length 5 ends at 14; a negative length reads to the end of the row.
    int last = length < 0 ? screenColumns : std::min(screenColumns, column + length - 1);
    for (int c = column; c <= last; ++c)
        result += cells_.at(row - 1).at(c - 1).character;
    return result;
}
