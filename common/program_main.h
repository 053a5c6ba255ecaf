#pragma once
// The one way every program ends. The body's fixed stops, failed file operations, the end
// of input and anything unexpected each become an exit code, after what the console holds
// has been written out; the console itself is destroyed by the caller afterwards, which
// hands the terminal back as it was found.

#include <functional>
#include <string>

class Console;

// Exit code of an error nobody expected (an internal fault, not a file's).
constexpr int internalErrorExit = 70;

int runProgram(const std::string& program, Console& console, const std::function<void()>& body);
