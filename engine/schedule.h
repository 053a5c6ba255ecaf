#pragma once
// brevock --schedule KIND: the night's schedule for this installation, ready to copy into
// cron, systemd, a BBS's event list or the Windows Task Scheduler. It writes nothing.

#include "file_system.h"

#include <string>
#include <vector>

// What a schedule names, each filled in for the installation.
struct ScheduleSite {
    std::string program;           // the engine's program, absolute
    std::string engineDirectory;   // absolute, where brevock.cfg lives
    std::string wyrmholdDirectory; // as brevock.cfg names it
    std::string user;              // who runs the night: the user running this command
    std::string group;             // that user's group
    std::string logFile;           // the night's --log
};

// The kinds of schedule, as --schedule takes them, in alphabetical order.
std::vector<std::string> scheduleKinds();

// The installation as the engine's directory ("" for the current one) shows it: brevock.cfg's
// Wyrmhold directory, the running program and user, the log beside brevock.cfg. A path that
// no schedule could name (a line break in it) is refused.
ScheduleSite currentScheduleSite(FileSystem& fs, const std::string& engineDirectory);

// The schedule of one kind for the site, as printed. Every path is quoted as that format
// wants, so no character of it changes what the schedule runs.
std::string scheduleText(const std::string& kind, const ScheduleSite& site);

// The words of a path in a POSIX shell command: single-quoted where it needs it.
std::string shellWord(const std::string& text);
