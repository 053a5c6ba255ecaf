#pragma once
// The one way every program ends. The body's fixed stops, failed file operations, the end
// of input and anything unexpected each become an exit code, after what the console holds
// has been written out; the console itself is destroyed by the caller afterwards, which
// hands the terminal back as it was found.

#include "exit_codes.h"

#include <functional>
#include <string>

class Console;

constexpr int internalErrorExit = exitInternal;

// How a run ended, for a log: the exit code and the line it wrote on standard error (empty
// when there was none).
struct ProgramOutcome {
    int code = 0;
    std::string line;
    int strictCode = 0; // an expected stop's code under --strict, else 0
};

// A fixed stop's reason goes to standard error as one line, as does any error.
int runProgram(const std::string& program, Console& console, const std::function<void()>& body,
               ProgramOutcome* outcome = nullptr);
