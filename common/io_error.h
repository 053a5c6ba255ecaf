#pragma once
// The one error type of the file layer, and the program stops every main catches.

#include <string>

// A failed file operation: what was tried, on which file, and the system's error number.
struct IoError {
    std::string operation; // "open", "read", "write", "rename", ...
    std::string file;
    int code = 0;       // errno value, used as the exit code
    std::string detail; // the system's error text, or our own when no errno applies
};

// An expected end of the program (a fixed message has already been shown).
struct ProgramExit {
    int code = 0;
};

// Standard input ended while an interactive program waited for a key or a line.
struct EndOfInput {};

// Throws IoError for the current errno.
[[noreturn]] void throwIoError(const std::string& operation, const std::string& file);
// Throws IoError with a code and a text of our own (a damaged file, a bad number).
[[noreturn]] void throwIoError(const std::string& operation, const std::string& file, int code,
                               const std::string& detail);

// One line on stderr: "<program>: <operation> <file>: <detail>"; returns the exit code.
int reportIoError(const std::string& program, const IoError& error);
// The message for an interactive program whose input ended; returns exit code 3.
int reportEndOfInput(const std::string& program);
