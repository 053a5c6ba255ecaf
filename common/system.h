#pragma once
// What the programs ask of the operating system beyond their files and the console: one
// back-end per system (posix_system.cpp, windows_system.cpp).

#include <optional>
#include <string>

// The separator a path is written with, and whether a character separates folders in a
// path read ("/" everywhere; on Windows "\" too).
extern const char folderSeparator;
bool isFolderSeparator(char c);

// Signals that would end a program silently where a failed write should be reported
// instead: a file-size limit passed, and for the engine a closed standard output. Windows
// has neither.
void ignoreFileSizeSignal();
void ignoreBrokenPipeSignal();

// True when standard error is a terminal (a progress line is shown there only).
bool errorsGoToTerminal();

// Who runs the program, for the schedule examples: the program's own path ("" when it
// cannot be had), the user's name and the group's (their numbers where they have none).
std::string runningProgramPath();
std::string runningUserName();
std::string runningGroupName();

// True when we may make files in directory.
bool mayCreateFilesIn(const std::string& directory);

// Whether the night could write an existing file: in place, or by a new file in its
// directory that keeps what the file is. none when the file is missing.
struct WriteAccess {
    bool mayWrite = false;        // in place
    bool mayCreateBeside = false; // a new file in its directory
    bool keptByNewFile = false;   // a new file would keep its owner, group and mode
    std::string whose;            // " (owner 1000, group 1000, mode 0644)"; "" where none
};
std::optional<WriteAccess> writeAccessOf(const std::string& path, const std::string& directory);
