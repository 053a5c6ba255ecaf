// Settling a stopped night: taken back whole when no file changed since, otherwise what it
// wrote stays and the work it had begun is finished on the files as they are now.

#include "journal.h"
#include "mailbox_progress.h"

#include "paths.h"

#include <set>

void takeBackNight(JournalDisk& disk, const NightLog& log, const std::string& recordPath,
                   const std::vector<std::string>& directories,
                   const std::function<bool(const std::string& name)>& ours) {
    restoreFiles(disk, log);
    // The record was confined to these directories: those, however a file names them.
    std::set<std::string> folders(directories.begin(), directories.end());
    for (const NightLog::File& file : log.files)
        folders.insert(directoryOf(file.path));
    for (const std::string& folder : folders)
        removeLeftoverTemporaries(disk, folder, ours);
    removeNightRecord(disk, recordPath);
}

FinishedNight finishStoppedNight(JournalDisk& disk, const NightLog& log,
                                 const std::string& recordPath, const std::string& engineDirectory,
                                 const std::string& hostDirectory) {
    FinishedNight finished;
    finished.arrivalsMadeOn = finishStoppedArrivals(disk, log);
    // A compaction's mail moves and renumbering, so no mailbox stays with the wrong player.
    finished.leftAlone = finishStoppedDueWrites(disk, log);
    recoverMailboxProgress(disk, engineDirectory, hostDirectory);
    removeNightRecord(disk, recordPath);
    return finished;
}
