/*
 * Splits bytes into lines, joins lines again, and reads numbers from the front of a line. Both
 * splitters rest on textLineSpans, so texts and spans agree on where a line ends. The number
 * readers share parseNumber and differ in how they treat a missing number or text left over behind
 * it.
 */
#include "dos_text.h"

#include "io_error.h"

#include <algorithm>

std::vector<TextLineSpan> textLineSpans(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\x1a')
        bytes.remove_suffix(1);
    std::vector<TextLineSpan> spans;
    std::size_t start = 0;
    // A last line without a line end still counts, and a closing line end opens no empty line:
    // "a\r\nb" and "a\r\nb\r\n" both give two spans.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        std::size_t stop = end;
        // One CR at most is dropped, and the test against start keeps an empty line from looking
        // back into the line before it.
        if (stop > start && bytes[stop - 1] == '\r') --stop;
        spans.push_back({start, stop});
        start = next;
    }
    return spans;
}

std::vector<std::string> splitTextLines(std::string_view bytes) {
    std::vector<std::string> lines;
    for (const TextLineSpan& span : textLineSpans(bytes))
        lines.emplace_back(bytes.substr(span.begin, span.end - span.begin));
    return lines;
}

std::string joinTextLines(const std::vector<std::string>& lines) {
    std::string text;
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::size_t endMarksAtEnd(std::string_view bytes) {
    std::size_t marks = 0;
    while (marks < bytes.size() && bytes[bytes.size() - 1 - marks] == '\x1a')
        ++marks;
    return marks;
}

std::size_t endMarksAppendedOver(std::string_view bytes) {
    // The min keeps substr within a file shorter than the window; with 20 marks at the end, 16 are
    // counted.
    return endMarksAtEnd(bytes.substr(bytes.size() - std::min(bytes.size(), endMarksLookedAt)));
}

std::string_view lineEndBefore(char last) {
    if (last == '\n') return "";
    return last == '\r' ? "\n" : "\r\n";
}

std::string cutText(std::string_view text, std::size_t maxLength) {
    return std::string(text.substr(0, std::min(text.size(), maxLength)));
}

std::string TextReader::next(std::size_t maxLength) {
    if (position_ >= lines_.size()) return "";
    return cutText(lines_[position_++], maxLength);
}

namespace {

// Parses [sign]digits at the front of text; sets used to the characters taken.
std::optional<long long> parseNumber(std::string_view text, std::size_t& used) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::size_t digits = i;
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Later digits are consumed but no longer added, so value stays below 10^18 and cannot
        // overflow: a 20-digit number without leading zeros reads as its first 18 digits.
        if (value < 100000000000000000LL) value = value * 10 + (text[i] - '0');
        ++i;
    }
    // Blanks or a sign alone are no number, and used is left as it was.
    if (i == digits) return std::nullopt;
    used = i;
    return negative ? -value : value;
}

} // namespace

std::optional<long long> leadingNumber(std::string_view line) {
    std::size_t used = 0;
    return parseNumber(line, used);
}

long long wholeNumberOrZero(std::string_view text) {
    std::size_t used = 0;
    std::optional<long long> value = parseNumber(text, used);
    // Blanks count as used in front but not behind: " 12" gives 12, "12 " gives 0.
    if (!value || used != text.size()) return 0;
    return *value;
}

long long requireNumber(std::string_view line, const std::string& file, int lineNumber) {
    std::optional<long long> value = leadingNumber(line);
    if (!value)
        throwParseError("read", file,
                        "line " + std::to_string(lineNumber) + " is not a whole number");
    return *value;
}
