#pragma once
// The one error type of the file layer, and the program stops every main catches.

#include "exit_codes.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A failed file operation: what was tried, on which file, and the system's error number.
struct IoError {
    std::string operation; // "open", "read", "write", "rename", ...
    std::string file;
    int code = 0;       // errno value, used as the exit code (a ParseError's is the table's)
    std::string detail; // the system's error text, or our own when no errno applies
};

// A file that was read but holds what the program cannot use: a line missing, a word where
// a number belongs, a damaged record. Its code is an exit code of the table, no errno.
struct ParseError : IoError {};
// A file that holds more than the program can take.
struct CapacityError : IoError {};
// A file the program will not use or write as it stands (missing, a link, not its own);
// nothing failed in the system, so its code is an exit code of the table, like a
// ParseError's.
struct RefusedFile : IoError {};

// A line of a fixed message, in its colour (keepColour: the one the screen has).
struct ShownLine {
    static constexpr int keepColour = -1;
    std::string text;
    int colour = keepColour;
};

// An expected end of the program. Its fixed message ends the screen; the reason, when there
// is one, goes to standard error as one line, for cron's mail and the log.
// strictCode is the exit code of an expected stop under brevock --strict (0: the same).
struct ProgramExit {
    ProgramExit(int exitCode, std::string why, std::vector<ShownLine> lines = {},
                int codeWhenStrict = 0)
        : code(exitCode), reason(std::move(why)), shown(std::move(lines)),
          strictCode(codeWhenStrict) {}
    int code = 0;
    std::string reason;
    std::vector<ShownLine> shown;
    int strictCode = 0;
};

// Standard input ended while an interactive program waited for a key or a line.
struct EndOfInput {};

// Throws IoError for the current errno.
[[noreturn]] void throwIoError(const std::string& operation, const std::string& file);
// Throws IoError with a code and a text of our own.
[[noreturn]] void throwIoError(const std::string& operation, const std::string& file, int code,
                               const std::string& detail);
// The file's content cannot be used; exitCode is one of the table's.
[[noreturn]] void throwParseError(const std::string& operation, const std::string& file,
                                  const std::string& detail, int exitCode = exitDamagedFile);
[[noreturn]] void throwCapacityError(const std::string& operation, const std::string& file,
                                     const std::string& detail);
[[noreturn]] void throwRefusedFile(const std::string& operation, const std::string& file,
                                   const std::string& detail, int exitCode);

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
