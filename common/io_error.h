#pragma once
// The one error type of the file layer, and the program stops every main catches.

#include <string>
#include <string_view>

// A failed file operation: what was tried, on which file, and the system's error number.
struct IoError {
    std::string operation; // "open", "read", "write", "rename", ...
    std::string file;
    int code = 0;       // errno value, used as the exit code
    std::string detail; // the system's error text, or our own when no errno applies
};

// An expected end of the program (a fixed message has already been shown). The reason,
// when there is one, goes to standard error as one line, for cron's mail and the log.
struct ProgramExit {
    int code = 0;
    std::string reason;
};

// Standard input ended while an interactive program waited for a key or a line.
struct EndOfInput {};

// Throws IoError for the current errno.
[[noreturn]] void throwIoError(const std::string& operation, const std::string& file);
// Throws IoError with a code and a text of our own (a damaged file, a bad number).
[[noreturn]] void throwIoError(const std::string& operation, const std::string& file, int code,
                               const std::string& detail);

// The error as one line of text: "<operation> <file>: <detail>".
std::string ioErrorText(const IoError& error);
// The exit code of a failed file operation: its error number.
int ioErrorExit(const IoError& error);
// One line on stderr: "<program>: <operation> <file>: <detail>"; returns the exit code.
int reportIoError(const std::string& program, const IoError& error);

// Text fit for a terminal: every control character (a name typed with escape codes could
// retitle or clear the sysop's terminal) shown as "?".
std::string printableText(std::string_view text);
// One line on standard error, "<program>: <text>", control characters shown as "?".
void reportLine(const std::string& program, const std::string& text);
