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

int runProgram(const std::string& program, Console& console, const std::function<void()>& body);
