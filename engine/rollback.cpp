#include "rollback.h"

#include "engine_run.h"
#include "io_error.h"
#include "night_record.h"
#include "text_file.h"

#include <cstdio>
#include <set>
#include <strings.h>

namespace {

// Refused because the host game (or the sysop) changed a file after the night stopped.
constexpr int filesChangedExit = 1;

} // namespace

std::string whereItStopped(const NightLog& log) {
    std::string night =
        "the night of " + log.night + " (day " + std::to_string(log.dayNumber) + ")";
    if (log.npcRecord == 0) return night + " stopped before the first NPC's day";
    return night + " stopped in the day of NPC " + std::to_string(log.npcRecord) + ", " +
           log.npcName;
}

namespace {

std::string directoryOf(const std::string& path) {
    return path.substr(0, path.find_last_of('/') + 1);
}

} // namespace

bool isNightFileName(const std::string& name) {
    for (const char* fixed : {"player.dat", "marrage.dat", "lognow.txt", "bar.txt", "darkbar.txt",
                              "npctime.dat", "stagger.dat", "temp.fil"})
        if (::strcasecmp(name.c_str(), fixed) == 0) return true;
    // mail<number>.dat
    if (name.size() < 9 || ::strncasecmp(name.c_str(), "mail", 4) != 0 ||
        ::strcasecmp(name.c_str() + name.size() - 4, ".dat") != 0)
        return false;
    std::string digits = name.substr(4, name.size() - 8);
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

void reportStoppedNight(const EngineRun& run) {
    std::string path = run.enginePath(nightRecordFile);
    if (!fileExists(path)) return;
    NightLog log = readNightLog(path);
    std::fprintf(stderr,
                 "brevock: %s; \"brevock --rollback\" puts its files back as it found them\n",
                 whereItStopped(log).c_str());
    std::fflush(stderr);
}

void rollBackNight(EngineRun& run) {
    std::string path = run.enginePath(nightRecordFile);
    if (!fileExists(path)) {
        // A kill at the night's very first change leaves no record, only a temporary file.
        removeLeftoverTemporaries(run.engineDirectory, isNightFileName);
        run.console.writeLine("There is no stopped night to take back.");
        return;
    }
    NightLog log = readNightLog(path);
    std::vector<std::string> changed = filesChangedSince(log);
    if (!changed.empty()) {
        std::string names;
        for (const std::string& file : changed)
            names += (names.empty() ? "" : ", ") + file;
        std::fprintf(stderr,
                     "brevock: %s, but cannot be taken back: changed since: %s; nothing was "
                     "changed\n",
                     whereItStopped(log).c_str(), names.c_str());
        std::fflush(stderr);
        throw ProgramExit{filesChangedExit};
    }
    restoreFiles(log);
    std::set<std::string> directories = {run.engineDirectory, log.hostDirectory};
    for (const NightLog::File& file : log.files)
        directories.insert(directoryOf(file.path));
    for (const std::string& directory : directories)
        removeLeftoverTemporaries(directory, isNightFileName);
    removeFile(path);
    run.console.writeLine("Taken back: " + whereItStopped(log) + "; " +
                          std::to_string(log.files.size()) + " files are as it found them.");
}
