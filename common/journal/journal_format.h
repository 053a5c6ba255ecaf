#pragma once
// The journal as it lies on the disk: a file of entries, each one line
// "<tag> <first> <second> <hash> <path length> <data length>" (the hash in 16 hexadecimal
// digits), then the path and the data, then CR LF. Whatever does not read that way ends the
// journal: an entry torn by a kill never allowed its change.

#include "file_system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kinds of entry, by the letter that starts their line. Files are named by path, or
// (P, F) by their place in decimal among the files the journal names, in the order first named.
enum class JournalTag : char {
    // H: the night begins. first: day number; path: the night's date; data: game directory.
    header = 'H',
    // N: the NPC whose day is under way. first: its record; path: its name.
    npc = 'N',
    // M: a file the night makes, missing before. path.
    missing = 'M',
    // A: a file first appended to (older journals), fingerprinted whole. first: the size kept;
    // second: its size; hash: its fingerprint; path; data: the bytes the appends go over.
    appendedWhole = 'A',
    // B: as A, fingerprinted from where the appends begin.
    appended = 'B',
    // C: the former content, copied. path; data: the content.
    copy = 'C',
    // K: the former content kept by a second name. first: the length taken from the kept
    // file; second: the former size; hash: its fingerprint; path; data: the kept file's name.
    kept = 'K',
    // P: a state an append leaves when stopped at a page boundary. first: size; hash; path: place.
    page = 'P',
    // E: a file's state after a change (older journals), by path. As F.
    stateByPath = 'E',
    // F: a file's state after a change. first: size, -1 missing; second: 1 for a write in
    // place that may be torn, data then its new bytes; hash; path: place.
    state = 'F',
    // S: arrivals appended to the player file. first: their date; second: the player file's
    // size before them; path: the player file; data: the records.
    arrivals = 'S',
    // T: the arrivals' list after them. first: 1 rewritten, 0 removed; path; data: content.
    arrivalsList = 'T',
    // U: the arrivals and their list are written.
    arrivalsDone = 'U',
    // R: whole-file writes that belong together follow. first: how many.
    dueWrites = 'R',
    // D: one of them. first: the file's size before, -1 missing; second: 1 written, 0
    // removed; hash: its fingerprint before; path; data: the new content.
    dueWrite = 'D',
    // W: the first of the due writes is made.
    firstDueWriteMade = 'W',
    // V: all the due writes are made.
    dueWritesDone = 'V',
};

// One entry of the record file.
struct NightEntry {
    JournalTag tag = JournalTag::header;
    long long first = 0;
    long long second = 0;
    std::uint64_t hash = 0;
    std::string path;
    std::string data;
};

// A file's content as far as the record is concerned: missing, or its size and fingerprint.
struct FileState {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool torn = false; // a write in place was under way: old and new bytes may be mixed
    // Where the fingerprint starts: a file the night only appended to is told by its size and
    // the bytes from where the night's appends began, never read whole.
    std::uint64_t from = 0;
    // The bytes themselves where the record holds them (a copy, a write in place), so a
    // file stopped half-way through a write in place can be told from one written since.
    std::optional<std::string> content;
    bool operator==(const FileState& other) const {
        return exists == other.exists && size == other.size && hash == other.hash &&
               from == other.from;
    }
};

std::string encodeEntry(const NightEntry& entry);
// The whole entries at the start of text; wholeLength is where the last of them ends.
std::vector<NightEntry> decodeEntries(const std::string& text, std::size_t& wholeLength);

std::uint64_t fingerprintOf(std::string_view bytes);
std::uint64_t extendFingerprint(std::uint64_t hash, std::string_view bytes);
// A file's content; none when it is missing.
std::optional<std::string> contentOf(FileSystem& fs, const std::string& path);
// The file's bytes from offset `from` on (none when it is shorter), and its size; none when
// it is missing.
std::optional<std::string> bytesFrom(FileSystem& fs, const std::string& path, std::uint64_t from,
                                     std::uint64_t& size);
// The state of a file whose bytes from `from` on are content.
FileState stateOf(const std::optional<std::string>& content, std::uint64_t from = 0);
FileState stateOfBytes(std::string_view content, std::uint64_t from = 0);
// The state with its bytes kept.
FileState stateHolding(const std::optional<std::string>& content);
// The file's state on the disk now, fingerprinted from the given offset on.
FileState currentState(FileSystem& fs, const std::string& path, std::uint64_t from = 0);
