#include "journal.h"

#include "io_error.h"
#include "paths.h"

#include <map>

namespace {

// 'F' entries name a file by its place among the record's files, in decimal.
NightLog::File* numberedFile(NightLog& log, const std::string& number) {
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
    std::size_t at = std::stoul(number);
    return at < log.files.size() ? &log.files[at] : nullptr;
}

} // namespace

std::string keptFormerOf(FileSystem& fs, const NightLog::File& file) {
    std::string kept = fs.read(file.kept);
    std::string former = kept.substr(0, file.keptLength) + file.keptTail;
    if (kept.size() < file.keptLength || !(stateOf(former) == file.keptState))
        throwRefusedFile("read", file.kept,
                         "is not " + file.path + " as the night found it; nothing was put back",
                         exitRollbackRefused);
    return former;
}

namespace {

// The journal as read so far, its files found by path.
struct LogReading {
    NightLog log;
    std::map<std::string, std::size_t> index;
    NightLog::File& fileFor(const std::string& name) {
        auto found = index.find(name);
        if (found == index.end()) {
            found = index.emplace(name, log.files.size()).first;
            log.files.push_back({});
            log.files.back().path = name;
        }
        return log.files[found->second];
    }
};

void readHeader(LogReading& r, const NightEntry& entry) {
    r.log.begun = true;
    r.log.night = entry.path;
    r.log.hostDirectory = entry.data;
    r.log.dayNumber = entry.first;
}

void readNpc(LogReading& r, const NightEntry& entry) {
    r.log.npcRecord = static_cast<int>(entry.first);
    r.log.npcName = entry.path;
}

void readMissing(LogReading& r, const NightEntry& entry) {
    r.fileFor(entry.path);
}

void readAppended(LogReading& r, const NightEntry& entry) {
    NightLog::File& file = r.fileFor(entry.path);
    file.former = "";
    file.appendedOnly = true;
    file.keep = static_cast<std::uint64_t>(entry.first);
    file.tail = entry.data;
    // B fingerprints from where the appends began, A the whole file.
    file.from = entry.tag == JournalTag::appended ? file.keep : 0;
    // The state before the first append, for a change that never happened.
    FileState before;
    before.exists = true;
    before.size = static_cast<std::uint64_t>(entry.second);
    before.hash = entry.hash;
    before.from = file.from;
    file.states.push_back(before);
}

void readCopy(LogReading& r, const NightEntry& entry) {
    NightLog::File& file = r.fileFor(entry.path);
    // After a K, the same former content copied in: no state of its own.
    if (!file.appendedOnly && file.kept.empty()) file.states.push_back(stateHolding(entry.data));
    file.former = entry.data;
    file.appendedOnly = false;
    file.kept.clear();
}

void readKept(LogReading& r, const NightEntry& entry) {
    NightLog::File& file = r.fileFor(entry.path);
    file.keptState.exists = true;
    file.keptState.size = static_cast<std::uint64_t>(entry.second);
    file.keptState.hash = entry.hash;
    if (!file.appendedOnly) file.states.push_back(file.keptState);
    file.kept = entry.data;
    file.keptLength = static_cast<std::uint64_t>(entry.first);
    file.keptTail = file.appendedOnly ? file.tail : "";
    file.former = "";
    file.appendedOnly = false;
}

// A state an append stopped at a page boundary leaves.
void readPage(LogReading& r, const NightEntry& entry) {
    NightLog::File* file = numberedFile(r.log, entry.path);
    if (file == nullptr) return;
    if (file->states.empty()) file->states.push_back(stateHolding(file->former));
    FileState page;
    page.exists = true;
    page.size = static_cast<std::uint64_t>(entry.first);
    page.hash = entry.hash;
    if (file->appendedOnly) page.from = file->from;
    file->states.push_back(page);
}

void readState(LogReading& r, const NightEntry& entry) {
    NightLog::File* named = entry.tag == JournalTag::stateByPath ? &r.fileFor(entry.path)
                                                                 : numberedFile(r.log, entry.path);
    if (named == nullptr) return;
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
}

void readArrivals(LogReading& r, const NightEntry& entry) {
    r.log.arrivals = NightLog::Arrivals{
        entry.path,  entry.data, static_cast<std::uint64_t>(entry.second), "", std::nullopt,
        entry.first, false};
}

void readArrivalsList(LogReading& r, const NightEntry& entry) {
    if (!r.log.arrivals) return;
    r.log.arrivals->listPath = entry.path;
    if (entry.first != 0) r.log.arrivals->list = entry.data;
}

void readArrivalsDone(LogReading& r, const NightEntry&) {
    if (r.log.arrivals) r.log.arrivals->done = true;
}

void readDueWrites(LogReading& r, const NightEntry& entry) {
    r.log.dueWrites = NightLog::DueWrites{};
    r.log.dueWrites->announced = static_cast<std::size_t>(entry.first);
}

void readDueWrite(LogReading& r, const NightEntry& entry) {
    if (!r.log.dueWrites) return;
    FileState before;
    before.exists = entry.first >= 0;
    before.size = before.exists ? static_cast<std::uint64_t>(entry.first) : 0;
    before.hash = entry.hash;
    r.log.dueWrites->before.push_back(before);
    r.log.dueWrites->writes.push_back(
        {entry.path, entry.second != 0 ? std::optional<std::string>(entry.data) : std::nullopt});
}

void readFirstDueWriteMade(LogReading& r, const NightEntry&) {
    if (r.log.dueWrites) r.log.dueWrites->firstMade = true;
}

void readDueWritesDone(LogReading& r, const NightEntry&) {
    if (r.log.dueWrites) r.log.dueWrites->done = true;
}

struct EntryReader {
    JournalTag tag;
    void (*read)(LogReading&, const NightEntry&);
};

// Every kind of entry and what reading it does; a kind not here is passed over.
const EntryReader entryReaders[] = {
    {JournalTag::header, readHeader},
    {JournalTag::npc, readNpc},
    {JournalTag::missing, readMissing},
    {JournalTag::appendedWhole, readAppended},
    {JournalTag::appended, readAppended},
    {JournalTag::copy, readCopy},
    {JournalTag::kept, readKept},
    {JournalTag::page, readPage},
    {JournalTag::stateByPath, readState},
    {JournalTag::state, readState},
    {JournalTag::arrivals, readArrivals},
    {JournalTag::arrivalsList, readArrivalsList},
    {JournalTag::arrivalsDone, readArrivalsDone},
    {JournalTag::dueWrites, readDueWrites},
    {JournalTag::dueWrite, readDueWrite},
    {JournalTag::firstDueWriteMade, readFirstDueWriteMade},
    {JournalTag::dueWritesDone, readDueWritesDone},
};

} // namespace

NightLog readNightLog(FileSystem& fs, const std::string& path) {
    if (isLink(fs, path))
        throwRefusedFile("read", path, "the night's record is a link; refused", exitRecordIsLink);
    std::size_t wholeLength = 0;
    std::vector<NightEntry> entries = decodeEntries(readWholeFile(fs, path), wholeLength);
    LogReading reading;
    for (const NightEntry& entry : entries)
        for (const EntryReader& reader : entryReaders)
            if (reader.tag == entry.tag) {
                reader.read(reading, entry);
                break;
            }
    return std::move(reading.log);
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
        if (fs.status(path).foreignLink) refuse("names " + path + ", a link made by another user");
    }
    // The kept files are ours alone: their folder, and each of them, is never a link (a
    // record that keeps nothing there never looks into it).
    std::string keptFolder = keptFolderOf(recordPath);
    keptFolder.pop_back();
    for (const NightLog::File& file : log.files) {
        if (file.kept.empty()) continue;
        if (fs.status(keptFolder).kind == EntryKind::link)
            refuse("keeps its files in " + keptFolder + ", a link");
        if (!liesIn(fs, file.kept, keptFolderOf(recordPath)))
            refuse("keeps " + file.path + " as " + file.kept + ", outside its own folder");
        if (fs.status(file.kept).kind == EntryKind::link)
            refuse("keeps " + file.path + " as " + file.kept + ", a link");
    }
}

void restoreFiles(JournalDisk& fs, const NightLog& log) {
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

std::vector<std::string> finishStoppedSave(JournalDisk& fs, const std::string& recordPath,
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
