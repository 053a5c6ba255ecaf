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

std::vector<std::string> firstTextLines(std::string_view bytes, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t lines = 0; lines < count; ++lines) {
        end = bytes.find('\n', end);
        // Fewer lines: all of them, end marks taken off as for the whole file.
        if (end == std::string_view::npos) return splitTextLines(bytes);
        ++end;
    }
    return splitTextLines(bytes.substr(0, end));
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

std::size_t appendAsTheDiskWould(std::string& file, std::string_view bytes, bool textLines) {
    std::size_t at = file.size() - endMarksAppendedOver(file);
    file.resize(at);
    if (textLines && at > 0) file += lineEndBefore(file[at - 1]);
    file += bytes;
    return file.size() - at;
}

std::string cutText(std::string_view text, std::size_t maxLength) {
    return std::string(text.substr(0, std::min(text.size(), maxLength)));
}

std::string TextReader::next(std::size_t maxLength) {
    if (position_ >= lines_.size()) return "";
    return cutText(lines_[position_++], maxLength);
}

namespace {

// Parses [sign]digits at the front of text; sets used to the characters taken. Digits past
// the eighteenth are taken but no longer counted, and tooLong says so.
std::optional<long long> parseNumber(std::string_view text, std::size_t& used, bool& tooLong) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::size_t digits = i;
    long long value = 0;
    tooLong = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value < 100000000000000000LL)
            value = value * 10 + (text[i] - '0');
        else
            tooLong = true;
        ++i;
    }
    if (i == digits) return std::nullopt;
    used = i;
    return negative ? -value : value;
}

} // namespace

std::optional<long long> leadingNumber(std::string_view line) {
    std::size_t used = 0;
    bool tooLong = false;
    return parseNumber(line, used, tooLong);
}

std::optional<long long> firstWordNumber(std::string_view line) {
    std::size_t used = 0;
    bool tooLong = false;
    std::optional<long long> value = parseNumber(line, used, tooLong);
    if (value && used < line.size() && line[used] != ' ' && line[used] != '\t') return std::nullopt;
    return value;
}

std::optional<long long> wholeNumber(std::string_view text) {
    std::size_t used = 0;
    bool tooLong = false;
    std::optional<long long> value = parseNumber(text, used, tooLong);
    if (!value || used != text.size() || tooLong) return std::nullopt;
    return value;
}

long long wholeNumberOrZero(std::string_view text) {
    std::size_t used = 0;
    bool tooLong = false;
    std::optional<long long> value = parseNumber(text, used, tooLong);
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
