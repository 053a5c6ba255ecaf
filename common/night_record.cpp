#include "night_record.h"

#include "io_error.h"

#include <cinttypes>
#include <cstdio>
#include <set>

const char* const nightRecordFile = "night.rec";
const char* const saveRecordFile = "npcsave.rec";

std::string keptFolderOf(const std::string& recordPath) {
    return recordPath + ".keep/";
}

namespace {

constexpr std::uint64_t fingerprintStart = 1469598103934665603ull;

std::uint64_t extendFingerprint(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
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
FileState stateOf(const std::optional<std::string>& content, std::uint64_t from = 0) {
    if (!content) return {};
    FileState state;
    state.exists = true;
    state.size = from + content->size();
    state.hash = fingerprintOf(*content);
    state.from = from;
    return state;
}

// The state with its bytes kept.
FileState stateHolding(const std::optional<std::string>& content) {
    FileState state = stateOf(content);
    state.content = content.value_or("");
    return state;
}

void appendDecimal(std::string& text, long long value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = '-';
    text.append(at, end);
}

// An entry is a line "<tag> <first> <second> <hash> <path length> <data length>" (the hash
// in 16 hexadecimal digits), then the path and the data, then CR LF; whatever does not read
// that way ends the record. Thousands are written a night, so without printf.
std::string encodeEntry(const NightEntry& entry) {
    std::string text;
    text.reserve(64 + entry.path.size() + entry.data.size());
    text += entry.tag;
    text += ' ';
    appendDecimal(text, entry.first);
    text += ' ';
    appendDecimal(text, entry.second);
    text += ' ';
    for (int shift = 60; shift >= 0; shift -= 4)
        text += "0123456789abcdef"[(entry.hash >> shift) & 15];
    text += ' ';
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
        if (std::sscanf(line.c_str(), "%c %lld %lld %" SCNx64 " %zu %zu%n", &entry.tag,
                        &entry.first, &entry.second, &entry.hash, &pathLength, &dataLength,
                        &used) != 6 ||
            static_cast<std::size_t>(used) != line.size())
            break;
        std::size_t body = lineEnd + 2;
        if (pathLength > text.size() - body || dataLength > text.size() - body - pathLength ||
            text.size() - body - pathLength - dataLength < 2 ||
            text.compare(body + pathLength + dataLength, 2, "\r\n") != 0)
            break;
        entry.path = text.substr(body, pathLength);
        entry.data = text.substr(body + pathLength, dataLength);
        entries.push_back(std::move(entry));
        at = body + pathLength + dataLength + 2;
        wholeLength = at;
    }
    return entries;
}

void writeEntries(NightRecord& record, const std::string& bytes, bool sync) {
    if (record.npcUnwritten) {
        // In the same write as the change it comes with: a kill never splits them.
        record.file->append(encodeEntry({'N', record.npcRecord, 0, 0, record.npcName, ""}) + bytes);
        record.npcUnwritten = false;
    } else {
        record.file->append(bytes);
    }
    // What the record holds must be on the disk before the change it allows is made.
    if (sync) record.file->syncData();
}

// Opens the record for the night's first change: a new one starts with the night's header.
void openRecord(NightRecord& record) {
    if (record.file) return;
    FileSystem& fs = *record.disk;
    bool carriedOn = fileExists(fs, record.path);
    std::size_t wholeLength = 0;
    if (carriedOn) decodeEntries(readWholeFile(fs, record.path), wholeLength);
    // Ours alone: never through a link, and readable by nobody else (it holds copies of
    // the players' files).
    if (!carriedOn) fs.dropKeptFolder(keptFolderOf(record.path)); // a finished night's, left
    record.file = fs.openAppendLog(record.path);
    if (carriedOn) {
        // An entry torn by a full disk never allowed its change: it goes.
        record.file->cut(wholeLength);
        // An old file kept by a second name may still be the file itself: it is copied in
        // before anything writes over that file in place.
        std::string copies;
        for (auto& [path, tracked] : record.files)
            if (tracked.keptFormer) {
                copies += encodeEntry({'C', 0, 0, 0, path, *tracked.keptFormer});
                tracked.keptFormer.reset();
                tracked.apart = true;
            }
        if (!copies.empty()) writeEntries(record, copies, true);
        return;
    }
    // The one sync of the record's start. Its name needs no sync of the folder: the journal
    // commits its creation before any later rename or link, and with those the night's
    // changes stand or fall.
    record.file->append(
        encodeEntry({'H', record.dayNumber, 0, 0, record.night, record.hostDirectory}));
    record.file->syncData();
}

// A write in place of at most one sector over a file of the same size is one write that
// neither a kill nor a crash splits: its state needs no copy of its bytes.
constexpr std::size_t unsplitWrite = 512;

// The kernel copies an append into the file page by page and a kill stops it only between
// two, so a killed append leaves its bytes up to a multiple of the page (any page size is a
// multiple of this one). The states it may leave there are noted with the append: a
// fingerprint per page boundary it crosses, never the bytes.
constexpr std::uint64_t appendPage = 4096;

// The state after the change; for an append, the states at the page boundaries it crosses
// go to pages.
FileState stateAfter(FileSystem& fs, NightRecord::Tracked& tracked, const FileChange& change,
                     std::vector<FileState>& pages) {
    switch (change.kind) {
    case FileChange::Kind::remove:
        return {};
    case FileChange::Kind::rewrite:
    case FileChange::Kind::writeOverThenCut:
        return stateOf(std::string(change.bytes));
    case FileChange::Kind::rewriteInPlace: {
        if (change.bytes.size() <= unsplitWrite && tracked.state && tracked.state->exists &&
            tracked.state->size == change.bytes.size())
            return stateOf(std::string(change.bytes));
        FileState state = stateHolding(std::string(change.bytes));
        state.torn = true;
        return state;
    }
    case FileChange::Kind::append:
        break;
    }
    // While the night only appends, the fingerprint covers what it appended (and the end
    // marks it went over): a long news file is never read whole.
    std::uint64_t from = tracked.appendedOnly ? tracked.keep : 0;
    if (!tracked.state || !tracked.state->exists || tracked.state->size != change.offset) {
        // The appended bytes go over end marks (or the state was not known): start from
        // the bytes they follow, none when they start where the fingerprint does.
        std::uint64_t size = 0;
        std::string content;
        if (from < change.offset) content = bytesFrom(fs, change.path, from, size).value_or("");
        content.resize(std::min<std::uint64_t>(content.size(),
                                               change.offset > from ? change.offset - from : 0));
        tracked.state = stateOf(content, from);
    }
    FileState state = *tracked.state;
    state.exists = true;
    std::string_view rest = change.bytes;
    for (std::uint64_t at = change.offset, page = (at / appendPage + 1) * appendPage;
         page < change.offset + change.bytes.size(); at = page, page += appendPage) {
        state.hash = extendFingerprint(state.hash, rest.substr(0, page - at));
        rest.remove_prefix(page - at);
        state.size = page;
        pages.push_back(state);
    }
    state.size = change.offset + change.bytes.size();
    state.hash = extendFingerprint(state.hash, rest);
    return state;
}

// Keeps the former content of a file the night first rewrites or removes: now (the file as
// it is) up to keep, followed by tail. A change that leaves the old file as it is (a rename
// over it, a removal) lets the old file be kept by a second name in the record's folder; the
// journal commits that link, and the entry naming it appended before the change, ahead of the
// change, so neither needs a sync. Otherwise a copy goes into the record and must be on the
// disk before the change: true then.
bool keepFormer(NightRecord& record, std::size_t number, const FileChange& change,
                const FileState& nowState, const std::string& now, std::uint64_t keep,
                const std::string& tail, std::string& entries) {
    // Mostly the former content is the file as it is, whose fingerprint is known.
    bool whole = nowState.exists && keep >= now.size() && tail.empty();
    std::string joined = whole ? std::string() : now.substr(0, keep) + tail;
    const std::string& former = whole ? now : joined;
    bool leavesOldFile =
        change.kind == FileChange::Kind::rewrite || change.kind == FileChange::Kind::remove;
    std::string kept = keptFolderOf(record.path) + std::to_string(number);
    if (leavesOldFile && record.disk->keepByLink(change.path, kept)) {
        entries +=
            encodeEntry({'K', static_cast<long long>(std::min<std::uint64_t>(keep, now.size())),
                         static_cast<long long>(former.size()),
                         whole ? nowState.hash : fingerprintOf(former), change.path, kept});
        return false;
    }
    entries += encodeEntry({'C', 0, 0, 0, change.path, former});
    return true;
}

void noteChange(NightRecord& record, const FileChange& change) {
    openRecord(record);
    std::string entries;
    bool sync = false;
    auto found = record.files.find(change.path);
    if (found == record.files.end()) {
        NightRecord::Tracked tracked;
        tracked.number = record.order.size();
        std::optional<std::string> content;
        if (change.kind == FileChange::Kind::append) {
            // Only what the appends go over is read: the size and those bytes are enough to
            // take them back.
            std::uint64_t size = 0;
            if (change.former) {
                content = std::string(*change.former);
                size = change.offset + change.former->size();
            } else {
                content = bytesFrom(*record.disk, change.path, change.offset, size);
            }
            if (content) {
                tracked.appendedOnly = true;
                tracked.keep = size - content->size();
                tracked.tail = *content;
                tracked.state = stateOf(content, tracked.keep);
                entries += encodeEntry({'B', static_cast<long long>(tracked.keep),
                                        static_cast<long long>(size), tracked.state->hash,
                                        change.path, tracked.tail});
            }
        } else {
            content = contentOf(*record.disk, change.path);
            tracked.state = stateOf(content);
            if (content) {
                sync = keepFormer(record, tracked.number, change, *tracked.state, *content,
                                  content->size(), "", entries);
                tracked.apart = true;
            }
        }
        if (!content) {
            entries += encodeEntry({'M', 0, 0, 0, change.path, ""});
            tracked.state = FileState{};
            tracked.apart = true; // nothing to keep
        }
        found = record.files.emplace(change.path, std::move(tracked)).first;
        record.order.push_back(change.path);
        // A size before an append is written ahead of the append and reaches the disk no later
        // on a journalled file system; syncing it would cost a sync per mail file.
    } else if (found->second.appendedOnly && change.kind != FileChange::Kind::append) {
        // Truncating no longer undoes what comes now: keep the whole former content.
        NightRecord::Tracked& tracked = found->second;
        std::optional<std::string> now = contentOf(*record.disk, change.path);
        // From here on the fingerprints cover the whole file.
        tracked.state = stateOf(now);
        sync = keepFormer(record, tracked.number, change, *tracked.state, now.value_or(""),
                          tracked.keep, tracked.tail, entries);
        tracked.appendedOnly = false;
        tracked.apart = true;
    }
    NightRecord::Tracked& tracked = found->second;
    std::vector<FileState> pages;
    FileState after = stateAfter(*record.disk, tracked, change, pages);
    // Later entries name the file by its place among the night's files. On the way a file
    // written over holds the new bytes and the rest of the old, and an append may stop at a
    // page: a kill there leaves a state of the night's too.
    std::string place = std::to_string(tracked.number);
    for (const FileState& page : pages)
        entries += encodeEntry({'P', static_cast<long long>(page.size), 0, page.hash, place, ""});
    if (change.kind == FileChange::Kind::writeOverThenCut && change.former &&
        change.former->size() > change.bytes.size()) {
        std::uint64_t between = extendFingerprint(fingerprintOf(change.bytes),
                                                  change.former->substr(change.bytes.size()));
        entries += encodeEntry(
            {'F', static_cast<long long>(change.former->size()), 0, between, place, ""});
    }
    entries += encodeEntry({'F', after.exists ? static_cast<long long>(after.size) : -1,
                            after.torn ? 1 : 0, after.hash, place, after.content.value_or("")});
    writeEntries(record, entries, sync);
    after.torn = false;
    after.content.reset();
    tracked.state = after;
}

// Every file the night changed, and their directories, on the disk. One sync of each file
// system they are on does it with one journal commit, where a sync per file (a heavy night
// changes 150 mail files) costs one each; where that cannot be had, file by file.
void syncChangedFiles(const NightRecord& record) {
    std::map<std::uint64_t, std::string> fileSystems; // a directory on each
    std::set<std::string> directories = {directoryOf(record.path)};
    for (const std::string& path : record.order)
        directories.insert(directoryOf(path));
    FileSystem& fs = *record.disk;
    for (const std::string& directory : directories) {
        FileStatus status = fs.status(directory);
        if (status.exists) fileSystems.emplace(status.device, directory);
    }
    bool synced = true;
    for (const auto& [device, directory] : fileSystems)
        synced = synced && fs.syncWholeFileSystem(directory);
    if (synced) return;
    if (record.file) record.file->syncData();
    for (const std::string& path : record.order)
        if (fs.status(path).exists) fs.sync(path, false);
    for (const std::string& directory : directories)
        fs.sync(directory, true);
}

// 'F' entries name a file by its place among the record's files, in decimal.
NightLog::File* numberedFile(NightLog& log, const std::string& number) {
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
    std::size_t at = std::stoul(number);
    return at < log.files.size() ? &log.files[at] : nullptr;
}

} // namespace

std::uint64_t fingerprintOf(std::string_view bytes) {
    return extendFingerprint(fingerprintStart, bytes);
}

FileState currentState(FileSystem& fs, const std::string& path, std::uint64_t from) {
    std::uint64_t size = 0;
    FileState state = stateOf(bytesFrom(fs, path, from, size), from);
    if (state.exists) state.size = size; // shorter than from: of no size the night left
    return state;
}

std::string keptFormerOf(FileSystem& fs, const NightLog::File& file) {
    std::string kept = fs.read(file.kept);
    std::string former = kept.substr(0, file.keptLength) + file.keptTail;
    if (kept.size() < file.keptLength || !(stateOf(former) == file.keptState))
        throwRefusedFile("read", file.kept,
                         "is not " + file.path + " as the night found it; nothing was put back",
                         exitRollbackRefused);
    return former;
}

NightLog readNightLog(FileSystem& fs, const std::string& path) {
    if (fs.isLink(path))
        throwRefusedFile("read", path, "the night's record is a link; refused", exitRecordIsLink);
    std::size_t wholeLength = 0;
    std::vector<NightEntry> entries = decodeEntries(readWholeFile(fs, path), wholeLength);
    NightLog log;
    std::map<std::string, std::size_t> index;
    auto fileFor = [&](const std::string& name) -> NightLog::File& {
        auto found = index.find(name);
        if (found == index.end()) {
            found = index.emplace(name, log.files.size()).first;
            log.files.push_back({});
            log.files.back().path = name;
        }
        return log.files[found->second];
    };
    for (const NightEntry& entry : entries) {
        switch (entry.tag) {
        case 'H':
            log.begun = true;
            log.night = entry.path;
            log.hostDirectory = entry.data;
            log.dayNumber = entry.first;
            break;
        case 'N':
            log.npcRecord = static_cast<int>(entry.first);
            log.npcName = entry.path;
            break;
        case 'M':
            fileFor(entry.path);
            break;
        case 'A':
        case 'B': {
            NightLog::File& file = fileFor(entry.path);
            file.former = "";
            file.appendedOnly = true;
            file.keep = static_cast<std::uint64_t>(entry.first);
            file.tail = entry.data;
            // 'B' fingerprints from where the appends began, 'A' the whole file.
            file.from = entry.tag == 'B' ? file.keep : 0;
            // The state before the first append, for a change that never happened.
            FileState before;
            before.exists = true;
            before.size = static_cast<std::uint64_t>(entry.second);
            before.hash = entry.hash;
            before.from = file.from;
            file.states.push_back(before);
            break;
        }
        case 'C': {
            NightLog::File& file = fileFor(entry.path);
            // After a 'K', the same former content copied in: no state of its own.
            if (!file.appendedOnly && file.kept.empty())
                file.states.push_back(stateHolding(entry.data));
            file.former = entry.data;
            file.appendedOnly = false;
            file.kept.clear();
            break;
        }
        case 'K': {
            NightLog::File& file = fileFor(entry.path);
            file.keptState.exists = true;
            file.keptState.size = static_cast<std::uint64_t>(entry.second);
            file.keptState.hash = entry.hash;
            if (!file.appendedOnly) file.states.push_back(file.keptState);
            file.kept = entry.data;
            file.keptLength = static_cast<std::uint64_t>(entry.first);
            file.keptTail = file.appendedOnly ? file.tail : "";
            file.former = "";
            file.appendedOnly = false;
            break;
        }
        case 'P':
            // A state an append stopped at a page boundary leaves.
            if (NightLog::File* file = numberedFile(log, entry.path)) {
                if (file->states.empty()) file->states.push_back(stateHolding(file->former));
                FileState page;
                page.exists = true;
                page.size = static_cast<std::uint64_t>(entry.first);
                page.hash = entry.hash;
                if (file->appendedOnly) page.from = file->from;
                file->states.push_back(page);
            }
            break;
        case 'E':
        case 'F': {
            NightLog::File* named =
                entry.tag == 'E' ? &fileFor(entry.path) : numberedFile(log, entry.path);
            if (named == nullptr) break;
            NightLog::File& file = *named;
            if (file.states.empty()) file.states.push_back(stateHolding(file.former));
            FileState state;
            state.exists = entry.first >= 0;
            state.size = state.exists ? static_cast<std::uint64_t>(entry.first) : 0;
            state.hash = entry.hash;
            state.torn = entry.second != 0;
            if (state.torn) state.content = entry.data;
            if (file.appendedOnly) state.from = file.from;
            file.states.push_back(state);
            break;
        }
        case 'S':
            log.arrivals = NightLog::Arrivals{
                entry.path,  entry.data, static_cast<std::uint64_t>(entry.second), "", std::nullopt,
                entry.first, false};
            break;
        case 'T':
            if (log.arrivals) {
                log.arrivals->listPath = entry.path;
                if (entry.first != 0) log.arrivals->list = entry.data;
            }
            break;
        case 'U':
            if (log.arrivals) log.arrivals->done = true;
            break;
        case 'R':
            log.dueWrites = NightLog::DueWrites{};
            log.dueWrites->announced = static_cast<std::size_t>(entry.first);
            break;
        case 'D':
            if (log.dueWrites) {
                FileState before;
                before.exists = entry.first >= 0;
                before.size = before.exists ? static_cast<std::uint64_t>(entry.first) : 0;
                before.hash = entry.hash;
                log.dueWrites->before.push_back(before);
                log.dueWrites->writes.push_back(
                    {entry.path,
                     entry.second != 0 ? std::optional<std::string>(entry.data) : std::nullopt});
            }
            break;
        case 'W':
            if (log.dueWrites) log.dueWrites->firstMade = true;
            break;
        case 'V':
            if (log.dueWrites) log.dueWrites->done = true;
            break;
        default:
            break;
        }
    }
    return log;
}

void beginNightRecord(NightRecord& record, FileSystem& disk, const std::string& path,
                      const std::string& night, long long dayNumber,
                      const std::string& hostDirectory) {
    record.disk = &disk;
    record.path = path;
    record.hostDirectory = hostDirectory;
    record.night = night;
    record.dayNumber = dayNumber;
    if (fileExists(disk, path)) {
        NightLog log = readNightLog(disk, path);
        for (const NightLog::File& file : log.files) {
            NightRecord::Tracked tracked;
            tracked.number = record.order.size();
            tracked.appendedOnly = file.appendedOnly;
            tracked.keep = file.keep;
            tracked.tail = file.tail;
            if (!file.kept.empty())
                tracked.keptFormer = keptFormerOf(disk, file);
            else
                tracked.apart = !file.appendedOnly;
            record.files.emplace(file.path, std::move(tracked));
            record.order.push_back(file.path);
        }
        record.npcRecord = log.npcRecord;
        record.npcName = log.npcName;
    } else {
        // Kept files without a record: a finished night killed while it removed them.
        disk.dropKeptFolder(keptFolderOf(path));
    }
    record.active = true;
}

void NightRecord::Notes::before(const FileChange& change) {
    if (record.active) noteChange(record, change);
}

bool NightRecord::Notes::holdsFormerOf(const std::string& path) const {
    if (!record.active) return false;
    auto found = record.files.find(path);
    return found != record.files.end() && found->second.apart;
}

void noteNightNpc(NightRecord* record, int recordNumber, const std::string& name) {
    if (record == nullptr || !record->active) return;
    record->npcRecord = recordNumber;
    record->npcName = name;
    record->npcUnwritten = true;
}

std::optional<IoError> finishNightRecord(NightRecord& record) {
    record.npcUnwritten = false; // the night is saved: nothing left to tell
    syncChangedFiles(record);
    leaveNightRecord(record);
    FileSystem& fs = *record.disk;
    if (fileExists(fs, record.path)) {
        fs.remove(record.path);
        // The night is saved and its record gone: what fails now is only housekeeping.
        try {
            fs.sync(directoryOf(record.path), true);
            fs.dropKeptFolder(keptFolderOf(record.path));
        } catch (const IoError& error) {
            return error;
        }
    }
    return std::nullopt;
}

void removeNightRecord(FileSystem& fs, const std::string& path) {
    removeFile(fs, path);
    fs.dropKeptFolder(keptFolderOf(path));
}

void leaveNightRecord(NightRecord& record) {
    // A night ended by an error tells the NPC under way; failing that, the record names the
    // one of its last change, which is as true.
    if (record.active && record.npcUnwritten) {
        try {
            openRecord(record);
            writeEntries(record, "", false);
        } catch (const IoError&) {
        }
    }
    record.active = false;
    record.file.reset();
}

void noteArrivals(NightRecord* record, const std::string& playerPath, std::uint64_t appendedAt,
                  std::string_view appended, const std::string& listPath,
                  const std::optional<std::string>& list, long long date) {
    if (record == nullptr || !record->active) return;
    openRecord(*record);
    writeEntries(*record,
                 encodeEntry({'S', date, static_cast<long long>(appendedAt), 0, playerPath,
                              std::string(appended)}) +
                     encodeEntry({'T', list ? 1 : 0, 0, 0, listPath, list.value_or("")}),
                 true);
}

void noteArrivalsDone(NightRecord* record) {
    if (record == nullptr || !record->active || !record->file) return;
    writeEntries(*record, encodeEntry({'U', 0, 0, 0, "", ""}), false);
}

long long finishStoppedArrivals(FileSystem& fs, const NightLog& log) {
    if (!log.arrivals) return 0;
    const NightLog::Arrivals& arrivals = *log.arrivals;
    if (!arrivals.done) {
        std::string players = contentOf(fs, arrivals.playerPath).value_or("");
        const std::string& appended = arrivals.appended;
        // Where they went; a record that does not say looks at the file's end.
        std::uint64_t at = arrivals.appendedAt != 0
                               ? arrivals.appendedAt
                               : players.size() - std::min(players.size(), appended.size());
        bool appendedAlready = at + appended.size() <= players.size() &&
                               players.compare(at, appended.size(), appended) == 0;
        if (!appendedAlready) return 0;
        if (arrivals.list)
            replaceWholeFile(fs, arrivals.listPath, *arrivals.list);
        else if (fileExists(fs, arrivals.listPath))
            removeFile(fs, arrivals.listPath);
    }
    return arrivals.date;
}

namespace {

// A write in place stopped part way leaves the new bytes up to some point and the old ones
// after it (or, not yet truncated, the old file's end behind the new bytes).
bool stoppedBetween(const std::string& now, const std::string& before, const std::string& after) {
    std::size_t same = 0;
    while (same < now.size() && same < after.size() && now[same] == after[same])
        ++same;
    if (same == now.size()) return now.size() == after.size() || now.size() >= before.size();
    return now.size() == before.size() && now.compare(same, std::string::npos, before, same) == 0;
}

} // namespace

std::vector<std::string> filesChangedSince(FileSystem& fs, const NightLog& log) {
    std::vector<std::string> changed;
    for (const NightLog::File& file : log.files) {
        if (file.states.empty()) continue;
        // Read once for each offset the states are fingerprinted from; the whole file only
        // when a state needs it.
        std::map<std::uint64_t, FileState> nowFrom;
        auto now = [&](std::uint64_t from) -> const FileState& {
            auto known = nowFrom.find(from);
            if (known == nowFrom.end())
                known = nowFrom.emplace(from, currentState(fs, file.path, from)).first;
            return known->second;
        };
        std::optional<std::optional<std::string>> whole;
        auto bytesNow = [&]() -> const std::optional<std::string>& {
            if (!whole) whole = contentOf(fs, file.path);
            return *whole;
        };
        // A kill leaves the state of the night's last change or the one before it. A crash
        // may leave any earlier one, as far as the disk had it; a write in place stopped
        // part way, a mix of the state before it and its own.
        bool ours = false;
        for (std::size_t i = 0; i < file.states.size(); ++i) {
            const FileState& state = file.states[i];
            const FileState& found = now(state.from);
            // A file created by an append that had not written yet.
            bool created =
                i + 1 < file.states.size() && !state.exists && found.exists && found.size == 0;
            bool torn = state.torn && state.content && i > 0 &&
                        (file.states[i - 1].content || !file.states[i - 1].exists) && bytesNow() &&
                        stoppedBetween(*bytesNow(), file.states[i - 1].content.value_or(""),
                                       *state.content);
            ours = ours || found == state || created || torn;
        }
        if (!ours) changed.push_back(file.path);
    }
    return changed;
}

void requireConfined(FileSystem& fs, const NightLog& log, const std::string& recordPath,
                     const std::string& engineDirectory, const std::string& hostDirectory) {
    auto refuse = [&](const std::string& what) {
        throwRefusedFile("read", recordPath,
                         what + "; the record is refused and nothing was changed",
                         exitOutsideFolders);
    };
    if (!log.begun && log.files.empty() && !log.arrivals && !log.dueWrites) return; // names nothing
    if (!liesIn(fs, log.hostDirectory + "player.dat", hostDirectory))
        refuse("made for the game directory \"" + log.hostDirectory + "\", not \"" + hostDirectory +
               "\"");
    std::vector<std::string> paths;
    for (const NightLog::File& file : log.files)
        paths.push_back(file.path);
    if (log.arrivals) {
        paths.push_back(log.arrivals->playerPath);
        paths.push_back(log.arrivals->listPath);
    }
    if (log.dueWrites)
        for (const WholeFileWrite& write : log.dueWrites->writes)
            paths.push_back(write.path);
    for (const std::string& path : paths) {
        if (!liesIn(fs, path, engineDirectory) && !liesIn(fs, path, hostDirectory))
            refuse("names " + path + ", outside the engine's and the game's directories");
        if (fs.isForeignLink(path)) refuse("names " + path + ", a link made by another user");
    }
    // The kept files are ours alone: their folder, and each of them, is never a link (a
    // record that keeps nothing there never looks into it).
    std::string keptFolder = keptFolderOf(recordPath);
    keptFolder.pop_back();
    for (const NightLog::File& file : log.files) {
        if (file.kept.empty()) continue;
        if (fs.kindOf(keptFolder) == EntryKind::link)
            refuse("keeps its files in " + keptFolder + ", a link");
        if (!liesIn(fs, file.kept, keptFolderOf(recordPath)))
            refuse("keeps " + file.path + " as " + file.kept + ", outside its own folder");
        if (fs.kindOf(file.kept) == EntryKind::link)
            refuse("keeps " + file.path + " as " + file.kept + ", a link");
    }
}

void restoreFiles(FileSystem& fs, const NightLog& log) {
    // Nothing to put back: a read-only or full directory is no obstacle then.
    auto unchanged = [&](const NightLog::File& file) {
        return !file.states.empty() &&
               currentState(fs, file.path, file.states.front().from) == file.states.front();
    };
    // Every kept file is read and checked before any file is touched.
    std::map<std::string, std::string> keptFormers;
    for (const NightLog::File& file : log.files)
        if (!file.kept.empty() && !unchanged(file)) keptFormers[file.path] = keptFormerOf(fs, file);
    for (auto file = log.files.rbegin(); file != log.files.rend(); ++file) {
        if (unchanged(*file)) continue;
        bool exists = fs.status(file->path).exists;
        if (!file->kept.empty()) {
            const std::string& former = keptFormers[file->path];
            if (file->keptTail.empty() && fs.status(file->kept).size == former.size()) {
                // The old file itself, with its owner and mode, goes back under its name.
                fs.rename(file->kept, file->path);
                fs.sync(directoryOf(file->path), true);
            } else {
                replaceWholeFile(fs, file->path, former);
            }
        } else if (!file->former) {
            if (exists) removeFile(fs, file->path);
        } else if (file->appendedOnly && exists) {
            fs.cutBack(file->path, file->keep, file->tail);
        } else if (!file->appendedOnly) {
            replaceWholeFile(fs, file->path, *file->former);
        }
    }
}

void noteDueWrites(NightRecord* record, const std::vector<WholeFileWrite>& writes) {
    if (record == nullptr || !record->active) return;
    openRecord(*record);
    std::string entries = encodeEntry({'R', static_cast<long long>(writes.size()), 0, 0, "", ""});
    for (const WholeFileWrite& write : writes) {
        FileState before = currentState(*record->disk, write.path);
        entries += encodeEntry({'D', before.exists ? static_cast<long long>(before.size) : -1,
                                write.content ? 1 : 0, before.hash, write.path,
                                write.content.value_or("")});
    }
    writeEntries(*record, entries, true);
}

void noteFirstDueWriteMade(NightRecord* record) {
    if (record == nullptr || !record->active || !record->file) return;
    // No sync: the journal commits the write's rename no later than this append.
    writeEntries(*record, encodeEntry({'W', 0, 0, 0, "", ""}), false);
}

void noteDueWritesDone(NightRecord* record) {
    if (record == nullptr || !record->active || !record->file) return;
    writeEntries(*record, encodeEntry({'V', 0, 0, 0, "", ""}), false);
}

namespace {

// Whether the first of the due writes was made, told from its file when the note that it was
// did not come: it is the wanted content, or of the wanted size and changed in place since (a
// player played in between), or starts with it and was added to since (a player signed up).
// A file that starts as it was before was not written, whatever was added behind.
bool firstDueWriteMade(FileSystem& fs, const WholeFileWrite& write, const FileState& before) {
    std::optional<std::string> now = contentOf(fs, write.path);
    if (!now || !write.content) return stateOf(now) == stateOf(write.content);
    const std::string& wanted = *write.content;
    if (now->size() == wanted.size()) return true;
    bool startsAsBefore =
        before.exists && now->size() >= before.size &&
        fingerprintOf(std::string_view(*now).substr(0, before.size)) == before.hash;
    return !startsAsBefore && now->size() > wanted.size() &&
           now->compare(0, wanted.size(), wanted) == 0;
}

} // namespace

std::vector<std::string> finishStoppedDueWrites(FileSystem& fs, const NightLog& log) {
    std::vector<std::string> leftAlone;
    const std::optional<NightLog::DueWrites>& due = log.dueWrites;
    if (!due || due->done) return leftAlone;
    // A note torn by the kill was never followed by a write.
    bool whole = due->writes.size() == due->announced && !due->writes.empty();
    if (whole && !due->firstMade && !firstDueWriteMade(fs, due->writes[0], due->before[0])) {
        if (!(currentState(fs, due->writes[0].path) == due->before[0]))
            leftAlone.push_back(due->writes[0].path);
        whole = false;
    }
    for (std::size_t i = 1; whole && i < due->writes.size(); ++i) {
        const WholeFileWrite& write = due->writes[i];
        const FileState& before = due->before[i];
        std::optional<std::string> found = contentOf(fs, write.path);
        std::string now = found.value_or("");
        const std::string& content = write.content.value_or("");
        std::uint64_t kept = before.exists ? before.size : 0;
        std::uint64_t beforeHash = before.exists ? before.hash : fingerprintOf("");
        auto startsWith = [&](std::string_view text, std::size_t length, std::uint64_t hash) {
            return text.size() >= length && fingerprintOf(text.substr(0, length)) == hash;
        };
        // Exact states first: either prefix may be a prefix of the other.
        if (stateOf(found) == stateOf(write.content)) continue;
        std::string result;
        if (stateOf(found) == before) {
            if (!write.content) {
                removeFile(fs, write.path);
                continue;
            }
            result = content;
        } else if (found && write.content &&
                   startsWith(now, content.size(), fingerprintOf(content))) {
            continue; // made, and added to since
        } else if (startsWith(now, kept, beforeHash)) {
            // What arrived after the run found the file is for the player now at its place.
            result = content + now.substr(kept);
        } else {
            leftAlone.push_back(write.path);
            continue;
        }
        if (result != now || !found) replaceWholeFile(fs, write.path, result);
    }
    return leftAlone;
}

void makeRecordedWrites(FileSystem& fs, const std::string& recordPath,
                        const std::string& hostDirectory,
                        const std::vector<WholeFileWrite>& writes) {
    if (writes.empty()) return;
    NightRecord record;
    beginNightRecord(record, fs, recordPath, "", 0, hostDirectory);
    // A write that fails leaves the record for the next run, which finishes what was begun.
    noteDueWrites(&record, writes);
    for (const WholeFileWrite& write : writes) {
        applyWholeFileWrite(fs, write);
        if (&write == &writes.front()) noteFirstDueWriteMade(&record);
    }
    noteDueWritesDone(&record);
    leaveNightRecord(record);
    // Each rewrite synced itself; the removals of emptied places are synced with their folder.
    fs.sync(directoryOf(writes.front().path), true);
    removeNightRecord(fs, recordPath);
}

std::vector<std::string> finishStoppedSave(FileSystem& fs, const std::string& recordPath,
                                           const std::string& engineDirectory,
                                           const std::string& hostDirectory) {
    if (!fileExists(fs, recordPath)) {
        fs.dropKeptFolder(keptFolderOf(recordPath));
        return {};
    }
    NightLog log = readNightLog(fs, recordPath);
    requireConfined(fs, log, recordPath, engineDirectory, hostDirectory);
    std::vector<std::string> leftAlone = finishStoppedDueWrites(fs, log);
    if (log.dueWrites && !log.dueWrites->writes.empty())
        fs.sync(directoryOf(log.dueWrites->writes.front().path), true);
    removeNightRecord(fs, recordPath);
    return leftAlone;
}
