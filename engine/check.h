#pragma once
// brevock --check: reads everything a night would read and says, one line each, what would
// stop or spoil it. It only reads: no file is created, changed or locked.

#include "clock.h"
#include "config_files.h"
#include "file_system.h"

#include <string>
#include <vector>

struct CheckFinding {
    bool error = false; // an error stops or damages a night; a warning only spoils its words
    std::string where;  // the file, and the line where there is one
    std::string what;
};

struct CheckReport {
    std::vector<CheckFinding> findings;
    int errors() const;
    int warnings() const;
};

// Checks the engine's directory ("" for the current one, else ending in "/") and the
// Wyrmhold directory its brevock.cfg names, as a night run now would find them.
CheckReport checkInstallation(FileSystem& fs, const std::string& engineDirectory, Clock& clock);

// The report as printed: one line a finding, then the verdict.
std::vector<std::string> checkReportLines(const CheckReport& report);

// Prints the report; exitOk when a night would run, exitCheckFailed when it would not.
int printCheck(FileSystem& fs, const std::string& engineDirectory, Clock& clock);
