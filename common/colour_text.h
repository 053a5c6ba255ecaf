#pragma once
// The host game's colour markup: a backtick and one character switch the colour of the
// text after them. Shared by the engine's screens, the bulletins and the editor's previews.

#include <string>
#include <string_view>

class Console;

// The sixteen text-mode colours by the numbers the screens use.
namespace colour {
constexpr int blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6, lightGrey = 7,
              darkGrey = 8, lightBlue = 9, lightGreen = 10, lightCyan = 11, lightRed = 12,
              lightMagenta = 13, yellow = 14, white = 15;
} // namespace colour

// The console colour of a colour code's character (the one after the backtick); any
// character outside the table shows in white.
int colourOfCode(char code);
// The text without its colour codes (a backtick and the character after it).
std::string stripColourCodes(std::string_view text);
// Writes text holding colour codes, switching colour at each code; a backtick at the very
// end has no code character and shows nothing.
void writeColourText(Console& console, std::string_view text, bool lineEnd);
