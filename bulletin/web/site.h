#pragma once
// brevbull --html DIR: the board's web site, written from the files the bulletins read.

#include "clock.h"
#include "journal_disk.h"

#include <string>
#include <vector>

struct SiteReport {
    std::string indexPath;
    std::vector<std::string> warnings; // for standard error, one line each
};

// Reads npcbull.cfg (configPath), player.dat, the news and the bars, adds the night to the
// history in directory and writes the pages there. The night's date is the one the engine
// stamped in guardPath (npctime.dat), else the clock's day. Files in directory that the site did
// not write are never replaced: finding one stops the run before anything is written. Throws
// IoError when a file cannot be read or written.
// The archive's news pages and the history keep the last keepNights nights.
SiteReport writeSite(JournalDisk& fs, Clock& clock, const std::string& directory, int keepNights,
                     const std::string& configPath = "npcbull.cfg",
                     const std::string& guardPath = "npctime.dat");
