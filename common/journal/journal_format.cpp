/*
 * Turns journal entries into bytes and back, and describes a file by its size and a 64-bit
 * fingerprint so that recovery can compare states. encodeEntry and decodeEntries are a pair: a
 * change to the layout in one must be made in the other. The state functions build on each other:
 * currentState reads through bytesFrom, stateOf handles the missing file, and stateOfBytes
 * fingerprints the rest.
 */
#include "journal_format.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Fingerprints are stored in journals and compared with fresh ones, so a different start value
// would make existing records match no file.
constexpr std::uint64_t fingerprintStart = 1469598103934665603ull;

void appendDecimal(std::string& text, long long value) {
    // The longest value, -9223372036854775808, takes 20 characters.
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    // Negated as unsigned, because negating the smallest long long as signed would overflow.
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // Runs at least once, so zero is written as "0".
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = '-';
    text.append(at, end);
}

} // namespace

// Feeding bytes in pieces gives the same result as feeding them joined, provided each call gets
// the hash the last one returned.
std::uint64_t extendFingerprint(std::uint64_t hash, std::string_view bytes) {
    constexpr std::uint64_t prime = 1099511628211ull;
    // Unsigned, so a byte above 127 is not sign-extended into the upper bits of the hash.
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = at + bytes.size();
    // Eight bytes a turn, each the same step as alone: a long file's fingerprint costs the
    // loop's own counting an eighth as often.
    for (; end - at >= 8; at += 8) {
        hash = (hash ^ at[0]) * prime;
        hash = (hash ^ at[1]) * prime;
        hash = (hash ^ at[2]) * prime;
        hash = (hash ^ at[3]) * prime;
        hash = (hash ^ at[4]) * prime;
        hash = (hash ^ at[5]) * prime;
        hash = (hash ^ at[6]) * prime;
        hash = (hash ^ at[7]) * prime;
    }
    for (; at != end; ++at)
        hash = (hash ^ *at) * prime;
    return hash;
}

std::optional<std::string> contentOf(FileSystem& fs, const std::string& path) {
    if (!fs.status(path).exists) return std::nullopt;
    return fs.read(path);
}

// The file's bytes from offset `from` on (none when it is shorter), and its size; none when
// it is missing.
std::optional<std::string> bytesFrom(FileSystem& fs, const std::string& path, std::uint64_t from,
                                     std::uint64_t& size) {
    if (!fs.status(path).exists) return std::nullopt;
    if (from > 0) return fs.readFrom(path, from, size);
    std::string bytes = fs.read(path);
    size = bytes.size();
    return bytes;
}

// The state of a file whose bytes from `from` on are content.
FileState stateOf(const std::optional<std::string>& content, std::uint64_t from) {
    if (!content) return {};
    return stateOfBytes(*content, from);
}

FileState stateOfBytes(std::string_view content, std::uint64_t from) {
    FileState state;
    state.exists = true;
    // With from 100 and 20 bytes of content the size is 120; this holds only if the file reaches
    // from.
    state.size = from + content.size();
    state.hash = fingerprintOf(content);
    state.from = from;
    return state;
}

// The state with its bytes kept.
FileState stateHolding(const std::optional<std::string>& content) {
    FileState state = stateOf(content);
    state.content = content.value_or("");
    return state;
}

// Thousands are written a night, so without printf.
std::string encodeEntry(const NightEntry& entry) {
    // A missing entry for "a.txt" becomes "M 0 0 0000000000000000 5 0", CR LF, "a.txt", CR LF.
    std::string text;
    text.reserve(64 + entry.path.size() + entry.data.size());
    text += static_cast<char>(entry.tag);
    text += ' ';
    appendDecimal(text, entry.first);
    text += ' ';
    appendDecimal(text, entry.second);
    text += ' ';
    for (int shift = 60; shift >= 0; shift -= 4)
        text += "0123456789abcdef"[(entry.hash >> shift) & 15];
    text += ' ';
    // The lengths delimit path and data, so both may contain spaces or CR LF themselves.
    appendDecimal(text, static_cast<long long>(entry.path.size()));
    text += ' ';
    appendDecimal(text, static_cast<long long>(entry.data.size()));
    text += "\r\n";
    text += entry.path;
    text += entry.data;
    text += "\r\n";
    return text;
}

std::vector<NightEntry> decodeEntries(const std::string& text, std::size_t& wholeLength) {
    std::vector<NightEntry> entries;
    std::size_t at = 0;
    wholeLength = 0;
    while (at < text.size()) {
        NightEntry entry;
        std::size_t pathLength = 0, dataLength = 0;
        int used = 0;
        std::size_t lineEnd = text.find("\r\n", at);
        if (lineEnd == std::string::npos) break;
        std::string line = text.substr(at, lineEnd - at);
        char tag = 0;
        // %n is not counted among the six conversions; comparing it with the line's length rejects
        // anything after the last number.
        if (std::sscanf(line.c_str(), "%c %lld %lld %" SCNx64 " %zu %zu%n", &tag, &entry.first,
                        &entry.second, &entry.hash, &pathLength, &dataLength, &used) != 6 ||
            static_cast<std::size_t>(used) != line.size())
            break;
        std::size_t body = lineEnd + 2;
        // Each subtraction runs only once the check before it has passed, so a huge length cannot
        // wrap around.
        if (pathLength > text.size() - body || dataLength > text.size() - body - pathLength ||
            text.size() - body - pathLength - dataLength < 2 ||
            text.compare(body + pathLength + dataLength, 2, "\r\n") != 0)
            break;
        entry.tag = static_cast<JournalTag>(tag);
        entry.path = text.substr(body, pathLength);
        entry.data = text.substr(body + pathLength, dataLength);
        entries.push_back(std::move(entry));
        at = body + pathLength + dataLength + 2;
        wholeLength = at;
    }
    return entries;
}

std::uint64_t fingerprintOf(std::string_view bytes) {
    return extendFingerprint(fingerprintStart, bytes);
}

FileState currentState(FileSystem& fs, const std::string& path, std::uint64_t from) {
    std::uint64_t size = 0;
    FileState state = stateOf(bytesFrom(fs, path, from, size), from);
    // For 80 bytes on disk and from 100, stateOf would report 100.
    if (state.exists) state.size = size; // shorter than from: of no size the night left
    return state;
}
