#pragma once
// DOS text: every line written ends in CR LF; lines read end at CR LF or LF; a Ctrl-Z at the
// end of a file is an end mark, not text. And the one way a number is read from such a line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> splitTextLines(std::string_view bytes);
// The first count lines of splitTextLines(bytes), the rest never split: a long bar's window.
std::vector<std::string> firstTextLines(std::string_view bytes, std::size_t count);
// Where those lines lie in the bytes, their line ends left out: for changing one line and
// keeping every other byte.
struct TextLineSpan {
    std::size_t begin = 0, end = 0;
};
std::vector<TextLineSpan> textLineSpans(std::string_view bytes);
std::string joinTextLines(const std::vector<std::string>& lines);

// How many end marks (Ctrl-Z) close the bytes: what is appended goes in their place.
std::size_t endMarksAtEnd(std::string_view bytes);
// An append looks for end marks among the file's last bytes only, this many.
constexpr std::size_t endMarksLookedAt = 16;
// The end marks an append goes over: those among the last endMarksLookedAt bytes.
std::size_t endMarksAppendedOver(std::string_view bytes);
// What goes before lines appended behind last, the last byte before the end marks, so they
// start on a line of their own: nothing after a line end, else the rest of CR LF.
std::string_view lineEndBefore(char last);
// Appends bytes to a file's content as the disk's append would: the end marks at its end
// written over, and with textLines the bytes on a line of their own. The bytes it added.
std::size_t appendAsTheDiskWould(std::string& file, std::string_view bytes, bool textLines);

// A text read into a field of at most maxLength characters keeps that many.
std::string cutText(std::string_view text, std::size_t maxLength);

// Reads lines one after another; past the end every line reads as empty.
class TextReader {
  public:
    explicit TextReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    std::string next(std::size_t maxLength = 255);
    bool atEnd() const { return position_ >= lines_.size(); }
    std::size_t position() const { return position_; }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    std::size_t position_ = 0;
};

// A number read from the start of a line: leading blanks skipped, an optional sign, digits;
// whatever follows is ignored. None when the line does not start with a number.
std::optional<long long> leadingNumber(std::string_view line);
// A number that is the first word of a line: followed by a blank or the line's end ("3" or
// "3 days", not "3x"). None otherwise.
std::optional<long long> firstWordNumber(std::string_view line);
// A text that must be a whole number as it stands (leading blanks skipped): none for
// anything else, and for a number too long to be held exactly (past 18 digits).
std::optional<long long> wholeNumber(std::string_view text);
// As wholeNumber, but anything else reads as 0, and a number too long to hold stays a very
// large one (a count of NPCs that must not pass a check by wrapping).
long long wholeNumberOrZero(std::string_view text);
// The number on a line that must hold one, for configuration readers: throws IoError
// naming the file and the line when it does not.
long long requireNumber(std::string_view line, const std::string& file, int lineNumber);
