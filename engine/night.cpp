#include "night.h"

#include "activities.h"
#include "colour_text.h"
#include "config_files.h"
#include "engine_run.h"
#include "host_numbers.h"
#include "io_error.h"
#include "mail_files.h"
#include "night_record.h"
#include "player_record.h"
#include "rollback.h"
#include "text_file.h"

#include <cstdio>

namespace {

const char* const playerFileMissing = "PLAYER.DAT does not exist where you said it did!";

void requirePlayerFile(EngineRun& run) {
    std::string path = run.hostDirectory() + "player.dat";
    if (!fileExists(path)) {
        throw ProgramExit{0, "no player file: " + path, {{playerFileMissing}}};
    }
}

// The engine's load: the night never starts, or goes on, while a player is in the game.
// changedSoFar says what the night has written before this load, for a refusal to report.
void loadTableWhileNobodyIsOnline(EngineRun& run, const std::string& changedSoFar = "") {
    run.table = loadPlayerTable(run.hostDirectory(), engineTableCapacity, changedSoFar);
    if (!onlineRecords(run.table).empty()) {
        throw ProgramExit{0,
                          "marked on-line in " + resolvePath(run.hostDirectory() + "player.dat") +
                              ": " + onlineRecordsText(run.table),
                          {{"A player's on-line!!!"}}};
    }
}

// Stops keeping the night's record however the night ends; only a night that saved the
// player file at its end removes it.
struct NightRecordInUse {
    NightRecord record;
    ~NightRecordInUse() { leaveNightRecord(record); }
};

} // namespace

void compactPlayerFile(EngineRun& run) {
    const std::string& directory = run.hostDirectory();
    std::vector<int> kept;
    for (int record = 1; record <= run.playerCount(); ++record)
        if (!run.table[record].name.empty()) kept.push_back(record);
    if (static_cast<int>(kept.size()) == run.playerCount()) {
        savePlayerTable(directory, run.table);
        return;
    }
    // The records behind a vacated one move up: their mail files go with them, and every
    // number that names a player by place follows its player.
    Renumbering renumbering = renumberingOf(run.playerCount(), kept);
    PlayerTable compacted;
    for (int record : kept)
        compacted.records.push_back(run.table[record]);
    renumberLovers(compacted.records, renumbering);
    std::vector<WholeFileWrite> writes = {{playerFilePath(directory), playerFileBytes(compacted)}};
    for (WholeFileWrite& write : hostFileWritesFor(directory, renumbering))
        writes.push_back(std::move(write));
    noteDueWrites(writes);
    for (const WholeFileWrite& write : writes)
        applyWholeFileWrite(write);
    noteDueWritesDone();
    run.table = std::move(compacted);
}

std::string onlineRecordsText(const PlayerTable& table) {
    std::string text;
    for (int record : onlineRecords(table)) {
        if (!text.empty()) text += ", ";
        text += table[record].name + " (record " + std::to_string(record) + ")";
    }
    return text;
}

void runNight(EngineRun& run) {
    run.config = loadEngineConfig(run.enginePath("brevock.cfg"));
    requirePlayerFile(run);
    const std::string& directory = run.hostDirectory();
    loadTableWhileNobodyIsOnline(run);
    // Nobody is in the game: a stopped night may be taken back or finished now, and the
    // table is then loaded again from what that left.
    if (settleStoppedNight(run)) {
        requirePlayerFile(run);
        loadTableWhileNobodyIsOnline(run);
    }
    run.dayNumber = readDayNumber(directory);
    run.barmaidTaken = false;
    run.console.clearScreen();
    NightRecordInUse night;
    beginNightRecord(night.record, run.enginePath(nightRecordFile), isoDate(run.date),
                     run.dayNumber, directory);
    checkAndStampRunGuard(run.console, run.date, run.enginePath("npctime.dat"));
    removeLeftoverTemporaries(directory, isNightFileName);
    removeLeftoverTemporaries(run.engineDirectory, isNightFileName);
    // A night killed while an NPC read its mail: those messages are out of the mailbox.
    recoverMailboxProgress(run.engineDirectory, directory);
    requirePlayerFile(run);
    run.logSwitches = loadLogSwitches(run.enginePath("logwrite.cfg"));
    run.popupTexts = loadPopupTexts(run.enginePath("popup.cfg"));
    // Read before the compaction too, so a file that cannot be read stops the night before it.
    readBarmaidHusband(directory);

    // Compact first, so the new arrivals follow the last real record.
    run.console.clearScreen();
    compactPlayerFile(run);
    // Her husband's number follows him, or names nobody when his record left.
    run.barmaidTaken = readBarmaidHusband(directory) != -1;
    addStaggeredNpcs(run);
    loadTableWhileNobodyIsOnline(run, "npctime.dat is stamped, and player.dat was compacted and "
                                      "took tonight's staggered arrivals before this load");

    run.console.clearScreen();
    run.events.nightStarted();
    runAllNpcs(run);
    savePlayerTable(directory, run.table);
    if (std::optional<IoError> late = finishNightRecord(night.record))
        reportNotice(run, "warning: the night is saved, but " + ioErrorText(*late));

    run.console.gotoXY(1, 23);
    run.console.setTextColour(colour::white);
}
