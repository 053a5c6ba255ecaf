/*
 * Drops backtick codes from a text or turns them into colour changes between written pieces;
 * either way the character after a backtick belongs to the code, so a doubled backtick shows
 * nothing.
 */
#include "colour_text.h"

#include "console.h"

int colourOfCode(char code) {
    // These digits are their own colour number, while '0' stands for 10.
    if (code >= '1' && code <= '9') return code - '0';
    switch (code) {
    case '0':
        return colour::lightGreen;
    case '.':
        return colour::green;
    case '!':
        return colour::lightCyan;
    case '@':
        return colour::lightRed;
    case '#':
        return colour::lightMagenta;
    case '$':
        return colour::yellow;
    default:
        return colour::white;
    }
}

std::string stripColourCodes(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`') {
            ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

void writeColourText(Console& console, std::string_view text, bool lineEnd) {
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '`') continue;
        console.write(text.substr(pieceStart, i - pieceStart));
        if (i + 1 < text.size()) console.setTextColour(colourOfCode(text[i + 1]));
        ++i;
        pieceStart = i + 1;
    }
    // A final backtick leaves pieceStart one past the size ("ab`" gives 4 for 3), where substr
    // would throw.
    if (pieceStart < text.size()) console.write(text.substr(pieceStart));
    if (lineEnd) console.write("\n");
}
