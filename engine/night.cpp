#include "night.h"

#include "activities.h"
#include "colour_text.h"
#include "config_files.h"
#include "engine_run.h"
#include "game_day_files.h"
#include "held_file_system.h"
#include "host_numbers.h"
#include "io_error.h"
#include "journal.h"
#include "mail_files.h"
#include "mail_replies.h"
#include "player_record.h"
#include "rollback.h"
#include "run_lock.h"
#include "text_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const char* const playerFileMissing = "PLAYER.DAT does not exist where you said it did!";

void requirePlayerFile(EngineRun& run) {
    std::string path = run.hostDirectory() + "player.dat";
    if (!fileExists(run.fs(), path)) {
        throw ProgramExit{
            0, "no player file: " + path, {{playerFileMissing}}, exitStrictNoPlayerFile};
    }
}

// The engine's load: the night never starts, or goes on, while a player is in the game.
// changedSoFar says what the night has written before this load, for a refusal to report.
void loadTableWhileNobodyIsOnline(EngineRun& run, const std::string& changedSoFar = "") {
    run.table = loadPlayerTable(run.fs(), run.hostDirectory(), engineTableCapacity, changedSoFar);
    if (!onlineRecords(run.table).empty()) {
        throw ProgramExit{0,
                          "marked on-line in " +
                              run.fs().resolve(run.hostDirectory() + "player.dat") + ": " +
                              onlineRecordsText(run.table) + "; " + onlineMarkCleared,
                          {{"A player's on-line!!!"}},
                          exitStrictOnline};
    }
}

// However the night ends, the record is no longer kept; only a night that saved the player
// file at its end removes it.
struct RecordLeftAtEnd {
    explicit RecordLeftAtEnd(NightRecord& kept) : record(kept) {}
    ~RecordLeftAtEnd() { leaveNightRecord(record); }
    RecordLeftAtEnd(const RecordLeftAtEnd&) = delete;
    RecordLeftAtEnd& operator=(const RecordLeftAtEnd&) = delete;
    NightRecord& record;
};

// While it lives, the NPCs' changes are held in memory; what is still held when it ends (the
// night stopped with an error) is dropped, never written, so the disk stays as the last write
// left it.
struct HeldWhileNpcsPlay {
    explicit HeldWhileNpcsPlay(std::optional<HeldFileSystem>& layer) : held(layer) {
        if (held) held->startHolding();
    }
    ~HeldWhileNpcsPlay() {
        if (held) held->stopHolding();
    }
    HeldWhileNpcsPlay(const HeldWhileNpcsPlay&) = delete;
    HeldWhileNpcsPlay& operator=(const HeldWhileNpcsPlay&) = delete;
    std::optional<HeldFileSystem>& held;
};

// The engine's save of the table it loaded. The game went on meanwhile: a record the night
// left as it was loaded is written as the game holds it now, and records the game added
// behind the table stay. A record the game emptied stays in its place too, so the next
// compaction takes the mail behind it along.
void saveTableKeepingGameWrites(EngineRun& run) {
    const std::string path = playerFilePath(run.fs(), run.hostDirectory());
    // Read once: a second look to see whether anything changed could find an edit of the
    // game's that the bytes worked out from the first do not hold.
    const std::string now = readWholeFile(run.fs(), path);
    std::string loaded;
    std::vector<int> places;
    for (const PlayerRecord& record : run.table.records) {
        loaded.append(reinterpret_cast<const char*>(record.raw.data()), record.raw.size());
        places.push_back(static_cast<int>(places.size()) + 1);
    }
    std::string bytes;
    if (now.size() < loaded.size() || now.size() % playerRecordSize != 0) {
        bytes = playerFileBytes(run.table);
    } else {
        PlayerTable table = run.table;
        std::vector<bool> taken = takeRecordsAsNow(table, places, loaded, now);
        std::array<std::uint8_t, playerRecordSize> record;
        for (std::size_t i = 0; i < table.records.size(); ++i) {
            if (table.records[i].name.empty() && !taken[i]) continue;
            encodePlayerRecord(table.records[i], record.data());
            bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
        }
        bytes.append(now, loaded.size());
    }
    // A table that changed nothing leaves the file as it stands: no copy to keep for the
    // night's record, nothing renamed.
    if (bytes != now) replaceWholeFile(run.fs(), path, bytes);
}

// Between two NPCs' days: the held changes are written when they have grown large.
void writeHeldWhenMany(HeldFileSystem& held) {
    // Two and a half megabytes: a night of 120 busy NPCs holds about two, written in one go;
    // writing them takes a third as much again, so the night stays under 8 MB whatever the
    // size of its files.
    constexpr std::size_t heldAtMost = 5 << 19;
    if (held.heldBytes() > heldAtMost) held.writeHeld();
}

} // namespace

void compactPlayerFile(EngineRun& run) {
    const std::string& directory = run.hostDirectory();
    std::vector<int> kept;
    for (int record = 1; record <= run.playerCount(); ++record)
        if (!run.table[record].name.empty()) kept.push_back(record);
    if (static_cast<int>(kept.size()) == run.playerCount()) {
        saveTableKeepingGameWrites(run);
        return;
    }
    // The records behind a vacated one move up: their mail files go with them, and every
    // number that names a player by place follows its player.
    Renumbering renumbering = renumberingOf(run.playerCount(), kept);
    PlayerTable compacted;
    for (int record : kept)
        compacted.records.push_back(run.table[record]);
    renumberLovers(compacted.records, renumbering);
    std::vector<WholeFileWrite> writes = {
        {playerFilePath(run.fs(), directory), playerFileBytes(compacted)}};
    for (WholeFileWrite& write : hostFileWritesFor(run.fs(), directory, renumbering))
        writes.push_back(std::move(write));
    noteDueWrites(run.nightRecord, writes);
    for (const WholeFileWrite& write : writes) {
        applyWholeFileWrite(run.fs(), write);
        if (&write == &writes.front()) noteFirstDueWriteMade(run.nightRecord);
    }
    noteDueWritesDone(run.nightRecord);
    run.table = std::move(compacted);
}

const char* const onlineMarkCleared =
    "the game clears the mark when that player leaves it; a session that broke off leaves it "
    "until the player's next visit to the game ends";

std::string onlineRecordsText(const PlayerTable& table) {
    std::string text;
    for (int record : onlineRecords(table)) {
        if (!text.empty()) text += ", ";
        text += table[record].name + " (record " + std::to_string(record) + ")";
    }
    return text;
}

void runNight(EngineRun& run) {
    if (!fileExists(run.fs(), run.enginePath("brevock.cfg")))
        throwRefusedFile("open", run.fs().resolve(run.enginePath("brevock.cfg")),
                         std::string(std::strerror(ENOENT)) +
                             "; \"brevock --init DIR\" writes it, DIR the Wyrmhold directory",
                         exitFileMissing);
    run.config = loadEngineConfig(run.fs(), run.enginePath("brevock.cfg"));
    if (run.runLock != nullptr) lockGameDirectory(*run.runLock, run.hostDirectory());
    refuseForeignLinks(run);
    requirePlayerFile(run);
    const std::string& directory = run.hostDirectory();
    loadTableWhileNobodyIsOnline(run);
    // Nobody is in the game: a stopped night may be taken back or finished now, and the
    // table is then loaded again from what that left.
    if (settleStoppedNight(run)) {
        requirePlayerFile(run);
        loadTableWhileNobodyIsOnline(run);
    }
    run.dayNumber = readDayNumber(run.fs(), directory);
    run.barmaidTaken = false;
    run.console.clearScreen();
    // Before the first change; a night already run today says so first, as it always has.
    if (!alreadyRunToday(run.fs(), run.date, run.enginePath("npctime.dat")))
        refuseReadOnlyNightFiles(run);
    NightStack& night = *run.stack;
    RecordLeftAtEnd left(night.record);
    if (night.keepsRecord())
        beginNightRecord(night.record, night.disk, run.enginePath(nightRecordFile),
                         isoDate(run.date), run.dayNumber, directory);
    checkAndStampRunGuard(run.fs(), run.console, run.date, run.enginePath("npctime.dat"));
    removeLeftoverTemporaries(night.disk, directory, isNightFileName);
    removeLeftoverTemporaries(night.disk, run.engineDirectory, isNightFileName);
    // A night killed while an NPC read its mail: those messages are out of the mailbox.
    recoverMailboxProgress(run.fs(), run.engineDirectory, directory);
    requirePlayerFile(run);
    run.logSwitches = loadLogSwitches(run.fs(), run.enginePath("logwrite.cfg"));
    run.popupTexts = loadPopupTexts(run.fs(), run.enginePath("popup.cfg"));
    // Read before the compaction too, so a file that cannot be read stops the night before it.
    readBarmaidHusband(run.fs(), directory);

    // Compact first, so the new arrivals follow the last real record.
    run.console.clearScreen();
    compactPlayerFile(run);
    // Her husband's number follows him, or names nobody when his record left.
    run.barmaidTaken = readBarmaidHusband(run.fs(), directory) != -1;
    addStaggeredNpcs(run);
    loadTableWhileNobodyIsOnline(run, "npctime.dat is stamped, and player.dat was compacted and "
                                      "took tonight's staggered arrivals before this load");

    run.console.clearScreen();
    run.events.nightStarted();
    // A night stopped during a turn still shows that turn as far as it went.
    try {
        HeldWhileNpcsPlay holding(night.held);
        runAllNpcs(run, [&] {
            if (night.held) writeHeldWhenMany(*night.held);
        });
        writeQuotedNote(run);
        if (night.held) night.held->writeHeld();
    } catch (...) {
        run.events.nightFinished();
        throw;
    }
    run.events.nightFinished();
    saveTableKeepingGameWrites(run);
    if (night.keepsRecord()) {
        if (std::optional<IoError> late = finishNightRecord(night.record))
            reportNotice(run, "warning: the night is saved, but " + ioErrorText(*late));
    }

    run.console.gotoXY(1, 23);
    run.console.setTextColour(colour::white);
}
