#include "rollback.h"

#include "config_files.h"
#include "default_files.h"
#include "engine_run.h"
#include "exit_codes.h"
#include "io_error.h"
#include "journal.h"
#include "mail_files.h"
#include "paths.h"
#include "run_lock.h"
#include "text_file.h"

#include <cstdio>
#include <strings.h>

std::string whereItStopped(const NightLog& log) {
    if (!log.begun) return "a night stopped as it began, before it changed a file";
    std::string night =
        "the night of " + log.night + " (day " + std::to_string(log.dayNumber) + ")";
    if (log.npcRecord == 0) return night + " stopped before the first NPC's day";
    return night + " stopped in the day of NPC " + std::to_string(log.npcRecord) + ", " +
           log.npcName;
}

bool isNightFileName(const std::string& name) {
    for (const char* fixed : {"player.dat", "marrage.dat", "lognow.txt", "bar.txt", "darkbar.txt",
                              "npctime.dat", "stagger.dat", "temp.fil", mailboxProgressFile})
        if (::strcasecmp(name.c_str(), fixed) == 0) return true;
    return isMailFileName(name);
}

bool isRunFileName(const std::string& name) {
    if (isNightFileName(name)) return true;
    for (const char* fixed : {"brevock.cfg", "time.dat", "lenemy.dat", "normsay.dat", "goodsay.dat",
                              "badsay.dat", nightRecordFile, saveRecordFile})
        if (::strcasecmp(name.c_str(), fixed) == 0) return true;
    for (const ShippedFile& file : shippedFiles())
        if (::strcasecmp(name.c_str(), file.name.c_str()) == 0) return true;
    return false;
}

void refuseForeignLinks(EngineRun& run) {
    for (const std::string& directory : {run.engineDirectory, run.hostDirectory()})
        for (const std::string& link : foreignLinksIn(run.backEnd(), directory, isRunFileName))
            refuseForeignLink(run.backEnd(), "open", link);
}

void refuseReadOnlyNightFiles(EngineRun& run) {
    for (const std::string& directory : {run.engineDirectory, run.hostDirectory()})
        for (const std::string& file : readOnlyFilesIn(run.backEnd(), directory, isNightFileName))
            refuseReadOnlyFile(run.backEnd(), file);
}

namespace {

// The record, read and held to the engine's and the game's directories of brevock.cfg.
NightLog readConfinedLog(EngineRun& run, const std::string& path) {
    NightLog log = readNightLog(run.fs(), path);
    requireConfined(run.fs(), log, path, run.engineDirectory, run.hostDirectory());
    return log;
}

// The files changed since the night stopped. A deleted npctime.dat is the documented way
// to run again today, not a change.
std::vector<std::string> changedFiles(FileSystem& fs, const NightLog& log) {
    std::vector<std::string> changed;
    for (const std::string& path : filesChangedSince(fs, log)) {
        std::string name = nameOf(path);
        if (::strcasecmp(name.c_str(), "npctime.dat") == 0 && !fileExists(fs, path)) continue;
        changed.push_back(path);
    }
    return changed;
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Puts the files back, clears our temporaries and removes the record.
void takeBack(EngineRun& run, const NightLog& log, const std::string& path) {
    takeBackNight(run.journalDisk(), log, path, {run.engineDirectory, run.hostDirectory()},
                  isNightFileName);
}

// What becomes of tonight once a stopped night's files stay: its guard stamp stays too, so a
// night stopped today is not run again until npctime.dat goes.
std::string whatIsLeftToday(EngineRun& run, const NightLog& log) {
    if (!alreadyRunToday(run.fs(), run.date, run.enginePath("npctime.dat"))) return "";
    std::string stamped =
        "; npctime.dat is stamped with today, so this run stops as already run today";
    if (log.npcRecord == 0)
        return stamped + " and no NPC has had tonight's day: delete npctime.dat and run brevock "
                         "again to run the night";
    return stamped + ": NPC " + std::to_string(log.npcRecord) +
           " and those after it get their day with the next night, or delete npctime.dat and "
           "run brevock again to run the whole night now (the NPCs before it then have a "
           "second day)";
}

} // namespace

bool settleStoppedNight(EngineRun& run) {
    // brevedit's save, stopped between player.dat and the mail it moves, is finished first: the
    // stopped night (if any) then finds player.dat as that save left it.
    bool saveFinished = fileExists(run.fs(), run.enginePath(saveRecordFile));
    if (saveFinished) {
        for (const std::string& file :
             finishStoppedSave(run.journalDisk(), run.enginePath(saveRecordFile),
                               run.engineDirectory, run.hostDirectory()))
            reportNotice(run, file + " was changed after brevedit's save stopped; its mail and "
                                     "player numbers were left as they are");
        reportNotice(run, "brevedit's save stopped part way; finished, the mail with its players");
    }
    std::string path = run.enginePath(nightRecordFile);
    if (!fileExists(run.fs(), path)) return saveFinished;
    NightLog log = readConfinedLog(run, path);
    std::vector<std::string> changed = changedFiles(run.fs(), log);
    if (changed.empty()) {
        takeBack(run, log, path);
        reportNotice(run, whereItStopped(log) + "; taken back, every file as it found them, "
                                                "and run again in full");
        return true;
    }
    // Half-done work of the stopped night, finished on what is there now.
    FinishedNight finished =
        finishStoppedNight(run.journalDisk(), log, path, run.engineDirectory, run.hostDirectory());
    run.arrivalsMadeOn = finished.arrivalsMadeOn;
    for (const std::string& file : finished.leftAlone)
        reportNotice(run, file + " was changed after the stopped night left it; its mail and "
                                 "player numbers were left as they are");
    reportNotice(run, whereItStopped(log) + "; files changed since (" + listed(changed) +
                          "), so what it wrote stays and its record is dropped" +
                          whatIsLeftToday(run, log));
    return true;
}

void rollBackNight(EngineRun& run) {
    std::string path = run.enginePath(nightRecordFile);
    if (!fileExists(run.fs(), path)) {
        // A kill at the night's very first change leaves no record, only a temporary file;
        // one after its end, while it removed the files it kept, leaves some of them.
        removeLeftoverTemporaries(run.fs(), run.engineDirectory, isNightFileName);
        dropKeptFiles(run.journalDisk(), path);
        run.console.writeLine("There is no stopped night to take back.");
        return;
    }
    run.config = loadEngineConfig(run.fs(), run.enginePath("brevock.cfg"));
    if (run.runLock != nullptr) lockGameDirectory(*run.runLock, run.hostDirectory());
    refuseForeignLinks(run);
    NightLog log = readConfinedLog(run, path);
    std::vector<std::string> changed = changedFiles(run.fs(), log);
    if (!changed.empty())
        throw ProgramExit{exitRollbackRefused, whereItStopped(log) +
                                                   ", but cannot be taken back: changed since: " +
                                                   listed(changed) + "; nothing was changed"};
    takeBack(run, log, path);
    run.console.writeLine("Taken back: " + whereItStopped(log) + "; " +
                          std::to_string(log.files.size()) + " files are as it found them.");
}
