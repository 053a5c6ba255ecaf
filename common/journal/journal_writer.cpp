#include "journal.h"

#include "io_error.h"
#include "paths.h"

#include <map>
#include <set>

const char* const nightRecordFile = "night.rec";
const char* const saveRecordFile = "npcsave.rec";

std::string keptFolderOf(const std::string& recordPath) {
    return recordPath + ".keep/";
}

namespace {

void writeEntries(NightRecord& record, const std::string& bytes, bool sync) {
    if (record.npcUnwritten) {
        // In the same write as the change it comes with: a kill never splits them.
        record.file->append(
            encodeEntry({JournalTag::npc, record.npcRecord, 0, 0, record.npcName, ""}) + bytes);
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
    JournalDisk& fs = *record.disk;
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
                copies += encodeEntry({JournalTag::copy, 0, 0, 0, path, *tracked.keptFormer});
                tracked.keptFormer.reset();
                tracked.apart = true;
            }
        if (!copies.empty()) writeEntries(record, copies, true);
        return;
    }
    // The one sync of the record's start. Its name needs no sync of the folder: the journal
    // commits its creation before any later rename or link, and with those the night's
    // changes stand or fall.
    record.file->append(encodeEntry(
        {JournalTag::header, record.dayNumber, 0, 0, record.night, record.hostDirectory}));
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
                const FileState& nowState, std::string_view now, std::uint64_t keep,
                const std::string& tail, std::string& entries) {
    // Mostly the former content is the file as it is, whose fingerprint is known.
    bool whole = nowState.exists && keep >= now.size() && tail.empty();
    std::string joined = whole ? std::string() : std::string(now.substr(0, keep)) + tail;
    const std::string_view former = whole ? now : std::string_view(joined);
    bool leavesOldFile =
        change.kind == FileChange::Kind::rewrite || change.kind == FileChange::Kind::remove;
    std::string kept = keptFolderOf(record.path) + std::to_string(number);
    if (leavesOldFile && record.disk->keepByLink(change.path, kept)) {
        entries += encodeEntry({JournalTag::kept,
                                static_cast<long long>(std::min<std::uint64_t>(keep, now.size())),
                                static_cast<long long>(former.size()),
                                whole ? nowState.hash : fingerprintOf(former), change.path, kept});
        return false;
    }
    entries += encodeEntry({JournalTag::copy, 0, 0, 0, change.path, std::string(former)});
    return true;
}

// The file's content before a change that is no append (none: missing), read into `read`
// unless a rewrite says what it was worked out from, as the file held it a moment ago: a long
// file is then neither read again nor copied.
std::optional<std::string_view> formerContent(FileSystem& disk, const FileChange& change,
                                              std::optional<std::string>& read) {
    if (change.kind == FileChange::Kind::rewrite && change.former) return change.former;
    read = contentOf(disk, change.path);
    if (!read) return std::nullopt;
    return std::string_view(*read);
}

} // namespace

void noteChange(NightRecord& record, const FileChange& change) {
    if (!record.active) return;
    openRecord(record);
    std::string entries;
    bool sync = false;
    auto found = record.files.find(change.path);
    if (found == record.files.end()) {
        NightRecord::Tracked tracked;
        tracked.number = record.order.size();
        std::optional<std::string> content;
        bool missing = false;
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
                entries += encodeEntry({JournalTag::appended, static_cast<long long>(tracked.keep),
                                        static_cast<long long>(size), tracked.state->hash,
                                        change.path, tracked.tail});
            }
            missing = !content;
        } else {
            std::optional<std::string_view> former = formerContent(*record.disk, change, content);
            if (former) {
                tracked.state = stateOfBytes(*former);
                sync = keepFormer(record, tracked.number, change, *tracked.state, *former,
                                  former->size(), "", entries);
                tracked.apart = true;
            }
            missing = !former;
        }
        if (missing) {
            entries += encodeEntry({JournalTag::missing, 0, 0, 0, change.path, ""});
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
        std::optional<std::string> read;
        std::optional<std::string_view> now = formerContent(*record.disk, change, read);
        // From here on the fingerprints cover the whole file.
        tracked.state = now ? stateOfBytes(*now) : FileState{};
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
        entries += encodeEntry(
            {JournalTag::page, static_cast<long long>(page.size), 0, page.hash, place, ""});
    if (change.kind == FileChange::Kind::writeOverThenCut && change.former &&
        change.former->size() > change.bytes.size()) {
        std::uint64_t between = extendFingerprint(fingerprintOf(change.bytes),
                                                  change.former->substr(change.bytes.size()));
        entries += encodeEntry({JournalTag::state, static_cast<long long>(change.former->size()), 0,
                                between, place, ""});
    }
    entries +=
        encodeEntry({JournalTag::state, after.exists ? static_cast<long long>(after.size) : -1,
                     after.torn ? 1 : 0, after.hash, place, after.content.value_or("")});
    writeEntries(record, entries, sync);
    after.torn = false;
    after.content.reset();
    tracked.state = after;
}

namespace {

// Every file the night changed, and their directories, on the disk. One sync of each file
// system they are on does it with one journal commit, where a sync per file (a heavy night
// changes 150 mail files) costs one each; where that cannot be had, file by file.
void syncChangedFiles(const NightRecord& record) {
    std::map<std::uint64_t, std::string> fileSystems; // a directory on each
    std::set<std::string> directories = {directoryOf(record.path)};
    for (const std::string& path : record.order)
        directories.insert(directoryOf(path));
    JournalDisk& fs = *record.disk;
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

} // namespace

void beginNightRecord(NightRecord& record, JournalDisk& disk, const std::string& path,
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

bool holdsFormerOf(const NightRecord& record, const std::string& path) {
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
    JournalDisk& fs = *record.disk;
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

void removeNightRecord(JournalDisk& fs, const std::string& path) {
    removeFile(fs, path);
    dropKeptFiles(fs, path);
}

void dropKeptFiles(JournalDisk& disk, const std::string& recordPath) {
    disk.dropKeptFolder(keptFolderOf(recordPath));
}

void replaceSyncedLater(JournalDisk& disk, const std::string& path, std::string_view bytes) {
    disk.startRewrite(path, bytes, false, std::nullopt)->make(nullptr);
}

void syncAllAtOnce(JournalDisk& disk, const std::vector<std::string>& files,
                   const std::vector<std::string>& folders) {
    if (disk.syncWholeFileSystem(folders.front())) return;
    for (const std::string& path : files)
        disk.sync(disk.resolve(path), false);
    for (const std::string& folder : folders)
        disk.sync(folder, true);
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
                 encodeEntry({JournalTag::arrivals, date, static_cast<long long>(appendedAt), 0,
                              playerPath, std::string(appended)}) +
                     encodeEntry({JournalTag::arrivalsList, list ? 1 : 0, 0, 0, listPath,
                                  list.value_or("")}),
                 true);
}

void noteArrivalsDone(NightRecord* record) {
    if (record == nullptr || !record->active || !record->file) return;
    writeEntries(*record, encodeEntry({JournalTag::arrivalsDone, 0, 0, 0, "", ""}), false);
}

void noteDueWrites(NightRecord* record, const std::vector<WholeFileWrite>& writes) {
    if (record == nullptr || !record->active) return;
    openRecord(*record);
    std::string entries =
        encodeEntry({JournalTag::dueWrites, static_cast<long long>(writes.size()), 0, 0, "", ""});
    for (const WholeFileWrite& write : writes) {
        FileState before = currentState(*record->disk, write.path);
        entries += encodeEntry(
            {JournalTag::dueWrite, before.exists ? static_cast<long long>(before.size) : -1,
             write.content ? 1 : 0, before.hash, write.path, write.content.value_or("")});
    }
    writeEntries(*record, entries, true);
}

void noteFirstDueWriteMade(NightRecord* record) {
    if (record == nullptr || !record->active || !record->file) return;
    // No sync: the journal commits the write's rename no later than this append.
    writeEntries(*record, encodeEntry({JournalTag::firstDueWriteMade, 0, 0, 0, "", ""}), false);
}

void noteDueWritesDone(NightRecord* record) {
    if (record == nullptr || !record->active || !record->file) return;
    writeEntries(*record, encodeEntry({JournalTag::dueWritesDone, 0, 0, 0, "", ""}), false);
}

void makeRecordedWrites(JournalDisk& fs, const std::string& recordPath,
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
