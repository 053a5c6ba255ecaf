#include "night_record.h"

#include "io_error.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

const char* const nightRecordFile = "night.rec";

namespace {

NightRecord* activeRecord = nullptr;

constexpr std::uint64_t fingerprintStart = 1469598103934665603ull;

std::uint64_t extendFingerprint(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string bytesOf(const std::vector<std::uint8_t>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<std::string> contentOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return bytesOf(readWholeFile(path));
}

FileState stateOf(const std::optional<std::string>& content) {
    if (!content) return {};
    return {true, content->size(), fingerprintOf(*content), false, std::nullopt};
}

// The state with its bytes kept.
FileState stateHolding(const std::optional<std::string>& content) {
    FileState state = stateOf(content);
    state.content = content.value_or("");
    return state;
}

// An entry is a line "<tag> <first> <second> <hash> <path length> <data length>", then the
// path and the data, then CR LF; whatever does not read that way ends the record.
std::string encodeEntry(const NightEntry& entry) {
    char head[128];
    std::snprintf(head, sizeof head, "%c %lld %lld %016" PRIx64 " %zu %zu\r\n", entry.tag,
                  entry.first, entry.second, entry.hash, entry.path.size(), entry.data.size());
    return head + entry.path + entry.data + "\r\n";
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
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(record.fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            throwIoError("write", record.path);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // What the record holds must be on the disk before the change it allows is made.
    if (sync && !syncsLeftOut() && ::fdatasync(record.fd) != 0) throwIoError("sync", record.path);
}

// Opens the record for the night's first change: a new one starts with the night's header.
void openRecord(NightRecord& record) {
    if (record.fd >= 0) return;
    bool carriedOn = fileExists(record.path);
    std::size_t wholeLength = 0;
    if (carriedOn) decodeEntries(bytesOf(readWholeFile(record.path)), wholeLength);
    // Ours alone: never through a link, and readable by nobody else (it holds copies of
    // the players' files).
    record.fd =
        ::open(record.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (record.fd < 0) throwIoError("open", record.path);
    if (carriedOn) {
        // An entry torn by a full disk never allowed its change: it goes.
        if (::ftruncate(record.fd, static_cast<off_t>(wholeLength)) != 0)
            throwIoError("write", record.path);
        return;
    }
    writeEntries(record,
                 encodeEntry({'H', record.dayNumber, 0, 0, record.night, record.hostDirectory}),
                 true);
    std::string directory = record.path.substr(0, record.path.find_last_of('/') + 1);
    syncPath(directory.empty() ? "." : directory, true);
}

FileState stateAfter(NightRecord::Tracked& tracked, const FileChange& change) {
    switch (change.kind) {
    case FileChange::Kind::remove:
        return {};
    case FileChange::Kind::rewrite:
        return stateOf(std::string(change.bytes));
    case FileChange::Kind::rewriteInPlace: {
        FileState state = stateHolding(std::string(change.bytes));
        state.torn = true;
        return state;
    }
    case FileChange::Kind::append:
        break;
    }
    if (!tracked.state || !tracked.state->exists || tracked.state->size != change.offset) {
        // The appended bytes go over end marks (or the state was not known): start from
        // the bytes they follow.
        std::string content = contentOf(change.path).value_or("");
        content.resize(std::min<std::size_t>(content.size(), change.offset));
        tracked.state = stateOf(content);
    }
    FileState state = *tracked.state;
    state.exists = true;
    state.size = change.offset + change.bytes.size();
    state.hash = extendFingerprint(state.hash, change.bytes);
    return state;
}

void noteChange(NightRecord& record, const FileChange& change) {
    openRecord(record);
    std::string entries;
    bool sync = false;
    auto found = record.files.find(change.path);
    if (found == record.files.end()) {
        NightRecord::Tracked tracked;
        std::optional<std::string> content = contentOf(change.path);
        if (!content) {
            entries += encodeEntry({'M', 0, 0, 0, change.path, ""});
        } else if (change.kind == FileChange::Kind::append) {
            tracked.appendedOnly = true;
            tracked.keep = std::min<std::uint64_t>(change.offset, content->size());
            tracked.tail = content->substr(tracked.keep);
            entries += encodeEntry({'A', static_cast<long long>(tracked.keep),
                                    static_cast<long long>(content->size()),
                                    fingerprintOf(*content), change.path, tracked.tail});
        } else {
            entries += encodeEntry({'C', 0, 0, 0, change.path, *content});
        }
        tracked.state = stateOf(content);
        found = record.files.emplace(change.path, std::move(tracked)).first;
        record.order.push_back(change.path);
        // A copy must be on the disk before the file it keeps is replaced. A size before an
        // append is written ahead of the append and reaches the disk no later on a journalled
        // file system; syncing it too would cost a sync per mail file.
        sync = change.kind != FileChange::Kind::append;
    } else if (found->second.appendedOnly && change.kind != FileChange::Kind::append) {
        // Truncating no longer undoes what comes now: keep the whole former content.
        NightRecord::Tracked& tracked = found->second;
        std::string content = contentOf(change.path).value_or("");
        content.resize(std::min<std::size_t>(content.size(), tracked.keep));
        entries += encodeEntry({'C', 0, 0, 0, change.path, content + tracked.tail});
        tracked.appendedOnly = false;
        sync = true;
    }
    NightRecord::Tracked& tracked = found->second;
    FileState after = stateAfter(tracked, change);
    entries +=
        encodeEntry({'E', after.exists ? static_cast<long long>(after.size) : -1,
                     after.torn ? 1 : 0, after.hash, change.path, after.content.value_or("")});
    writeEntries(record, entries, sync);
    after.torn = false;
    after.content.reset();
    tracked.state = after;
}

// Every file the night changed, and their directories, on the disk. One sync of each file
// system they are on does it with one journal commit, where a sync per file (a heavy night
// changes 150 mail files) costs one each; where that cannot be had, file by file.
void syncChangedFiles(const NightRecord& record) {
    if (syncsLeftOut()) return;
    std::map<dev_t, std::string> fileSystems; // a directory on each
    std::set<std::string> directories = {directoryOf(record.path)};
    for (const std::string& path : record.order)
        directories.insert(directoryOf(path));
    for (const std::string& directory : directories) {
        struct stat info;
        if (::stat(directory.c_str(), &info) == 0) fileSystems.emplace(info.st_dev, directory);
    }
    bool synced = true;
    for (const auto& [device, directory] : fileSystems) {
        int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
        synced = synced && fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0) ::close(fd);
    }
    if (synced) return;
    if (record.fd >= 0 && ::fdatasync(record.fd) != 0) throwIoError("sync", record.path);
    for (const std::string& path : record.order) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) syncPath(path, false);
    }
    for (const std::string& directory : directories)
        syncPath(directory, true);
}

} // namespace

std::uint64_t fingerprintOf(std::string_view bytes) {
    return extendFingerprint(fingerprintStart, bytes);
}

FileState currentState(const std::string& path) {
    return stateOf(contentOf(path));
}

NightLog readNightLog(const std::string& path) {
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        throwIoError("read", path, ELOOP, "the night's record is a link; refused");
    std::size_t wholeLength = 0;
    std::vector<NightEntry> entries = decodeEntries(bytesOf(readWholeFile(path)), wholeLength);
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
        case 'A': {
            NightLog::File& file = fileFor(entry.path);
            file.former = "";
            file.appendedOnly = true;
            file.keep = static_cast<std::uint64_t>(entry.first);
            file.tail = entry.data;
            // The state before the first append, for a change that never happened.
            file.states.push_back(
                {true, static_cast<std::uint64_t>(entry.second), entry.hash, false, std::nullopt});
            break;
        }
        case 'C': {
            NightLog::File& file = fileFor(entry.path);
            if (!file.appendedOnly) file.states.push_back(stateHolding(entry.data));
            file.former = entry.data;
            file.appendedOnly = false;
            break;
        }
        case 'E': {
            NightLog::File& file = fileFor(entry.path);
            if (file.states.empty()) file.states.push_back(stateHolding(file.former));
            FileState state;
            state.exists = entry.first >= 0;
            state.size = state.exists ? static_cast<std::uint64_t>(entry.first) : 0;
            state.hash = entry.hash;
            state.torn = entry.second != 0;
            if (state.torn) state.content = entry.data;
            file.states.push_back(state);
            break;
        }
        case 'S':
            log.arrivals =
                NightLog::Arrivals{entry.path, entry.data, "", std::nullopt, entry.first, false};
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
        case 'V':
            if (log.dueWrites) log.dueWrites->done = true;
            break;
        default:
            break;
        }
    }
    return log;
}

void beginNightRecord(NightRecord& record, const std::string& path, const std::string& night,
                      long long dayNumber, const std::string& hostDirectory) {
    record.path = path;
    record.hostDirectory = hostDirectory;
    record.night = night;
    record.dayNumber = dayNumber;
    if (fileExists(path)) {
        NightLog log = readNightLog(path);
        for (const NightLog::File& file : log.files) {
            NightRecord::Tracked tracked;
            tracked.appendedOnly = file.appendedOnly;
            tracked.keep = file.keep;
            tracked.tail = file.tail;
            record.files.emplace(file.path, std::move(tracked));
            record.order.push_back(file.path);
        }
        record.npcRecord = log.npcRecord;
        record.npcName = log.npcName;
    }
    record.hook.before = [&record](const FileChange& change) { noteChange(record, change); };
    record.hook.deferSyncs = true;
    setFileChangeHook(&record.hook);
    activeRecord = &record;
}

void noteNightNpc(int recordNumber, const std::string& name) {
    if (activeRecord == nullptr) return;
    openRecord(*activeRecord);
    writeEntries(*activeRecord, encodeEntry({'N', recordNumber, 0, 0, name, ""}), false);
}

std::optional<IoError> finishNightRecord(NightRecord& record) {
    syncChangedFiles(record);
    leaveNightRecord(record);
    if (fileExists(record.path)) {
        if (::unlink(record.path.c_str()) != 0) throwIoError("delete", record.path);
        // The night is saved and its record gone: what fails now is only housekeeping.
        try {
            syncPath(directoryOf(record.path), true);
        } catch (const IoError& error) {
            return error;
        }
    }
    return std::nullopt;
}

void leaveNightRecord(NightRecord& record) {
    if (activeRecord == &record) {
        activeRecord = nullptr;
        setFileChangeHook(nullptr);
    }
    if (record.fd >= 0) ::close(record.fd);
    record.fd = -1;
}

void noteArrivals(const std::string& playerPath, std::string_view appended,
                  const std::string& listPath, const std::optional<std::string>& list,
                  long long date) {
    if (activeRecord == nullptr) return;
    openRecord(*activeRecord);
    writeEntries(*activeRecord,
                 encodeEntry({'S', date, 0, 0, playerPath, std::string(appended)}) +
                     encodeEntry({'T', list ? 1 : 0, 0, 0, listPath, list.value_or("")}),
                 true);
}

void noteArrivalsDone() {
    if (activeRecord == nullptr || activeRecord->fd < 0) return;
    writeEntries(*activeRecord, encodeEntry({'U', 0, 0, 0, "", ""}), false);
}

long long finishStoppedArrivals(const NightLog& log) {
    if (!log.arrivals) return 0;
    const NightLog::Arrivals& arrivals = *log.arrivals;
    if (!arrivals.done) {
        std::string players = contentOf(arrivals.playerPath).value_or("");
        const std::string& appended = arrivals.appended;
        bool appendedAlready =
            players.size() >= appended.size() &&
            players.compare(players.size() - appended.size(), appended.size(), appended) == 0;
        if (!appendedAlready) return 0;
        if (arrivals.list)
            replaceWholeFile(arrivals.listPath, *arrivals.list);
        else if (fileExists(arrivals.listPath))
            removeFile(arrivals.listPath);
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

std::vector<std::string> filesChangedSince(const NightLog& log) {
    std::vector<std::string> changed;
    for (const NightLog::File& file : log.files) {
        if (file.states.empty()) continue;
        std::optional<std::string> bytes = contentOf(file.path);
        FileState now = stateOf(bytes);
        // A kill leaves the state of the night's last change or the one before it. A crash
        // may leave any earlier one, as far as the disk had it; a write in place stopped
        // part way, a mix of the state before it and its own.
        bool ours = false;
        for (std::size_t i = 0; i < file.states.size(); ++i) {
            const FileState& state = file.states[i];
            // A file created by an append that had not written yet.
            bool created =
                i + 1 < file.states.size() && !state.exists && now.exists && now.size == 0;
            bool torn =
                state.torn && bytes && state.content && i > 0 &&
                (file.states[i - 1].content || !file.states[i - 1].exists) &&
                stoppedBetween(*bytes, file.states[i - 1].content.value_or(""), *state.content);
            ours = ours || now == state || created || torn;
        }
        if (!ours) changed.push_back(file.path);
    }
    return changed;
}

void requireConfined(const NightLog& log, const std::string& recordPath,
                     const std::string& engineDirectory, const std::string& hostDirectory) {
    auto refuse = [&](const std::string& what) {
        throwIoError("read", recordPath, EPERM,
                     what + "; the record is refused and nothing was changed");
    };
    if (!liesIn(log.hostDirectory + "player.dat", hostDirectory))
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
    for (const std::string& path : paths)
        if (!liesIn(path, engineDirectory) && !liesIn(path, hostDirectory))
            refuse("names " + path + ", outside the engine's and the game's directories");
}

void restoreFiles(const NightLog& log) {
    for (auto file = log.files.rbegin(); file != log.files.rend(); ++file) {
        // Nothing to put back: a read-only or full directory is no obstacle then.
        if (!file->states.empty() && currentState(file->path) == file->states.front()) continue;
        struct stat info;
        bool exists = ::stat(file->path.c_str(), &info) == 0;
        if (!file->former) {
            if (exists) removeFile(file->path);
        } else if (file->appendedOnly && exists) {
            int fd = ::open(file->path.c_str(), O_WRONLY);
            if (fd < 0) throwIoError("open", file->path);
            bool ok = ::ftruncate(fd, static_cast<off_t>(file->keep)) == 0 &&
                      ::pwrite(fd, file->tail.data(), file->tail.size(),
                               static_cast<off_t>(file->keep)) ==
                          static_cast<ssize_t>(file->tail.size()) &&
                      ::fsync(fd) == 0;
            int saved = errno;
            ::close(fd);
            errno = saved;
            if (!ok) throwIoError("write", file->path);
        } else if (!file->appendedOnly) {
            replaceWholeFile(file->path, *file->former);
        }
    }
}

void noteDueWrites(const std::vector<WholeFileWrite>& writes) {
    if (activeRecord == nullptr) return;
    openRecord(*activeRecord);
    std::string entries = encodeEntry({'R', static_cast<long long>(writes.size()), 0, 0, "", ""});
    for (const WholeFileWrite& write : writes) {
        FileState before = currentState(write.path);
        entries += encodeEntry({'D', before.exists ? static_cast<long long>(before.size) : -1,
                                write.content ? 1 : 0, before.hash, write.path,
                                write.content.value_or("")});
    }
    writeEntries(*activeRecord, entries, true);
}

void noteDueWritesDone() {
    if (activeRecord == nullptr || activeRecord->fd < 0) return;
    writeEntries(*activeRecord, encodeEntry({'V', 0, 0, 0, "", ""}), false);
}

std::vector<std::string> finishStoppedDueWrites(const NightLog& log) {
    std::vector<std::string> leftAlone;
    const std::optional<NightLog::DueWrites>& due = log.dueWrites;
    if (!due || due->done) return leftAlone;
    // A note torn by the kill was never followed by a write.
    bool whole = due->writes.size() == due->announced && !due->writes.empty();
    FileState wanted = whole ? stateOf(due->writes[0].content) : FileState{};
    FileState first = whole ? currentState(due->writes[0].path) : FileState{};
    // Of the wanted size but other content: written, then changed in place since (a player
    // played in between).
    if (whole && !(first == wanted) && !(first.exists && first.size == wanted.size)) {
        if (!(first == due->before[0])) leftAlone.push_back(due->writes[0].path);
        whole = false;
    }
    for (std::size_t i = 1; whole && i < due->writes.size(); ++i) {
        const WholeFileWrite& write = due->writes[i];
        const FileState& before = due->before[i];
        std::optional<std::string> found = contentOf(write.path);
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
                removeFile(write.path);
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
        if (result != now || !found) replaceWholeFile(write.path, result);
    }
    return leftAlone;
}
