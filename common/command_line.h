#pragma once
// The command-line courtesies every program offers: --help, --version and a short refusal
// of an argument the program does not know.

#include <optional>
#include <string>
#include <vector>

extern const char* const brevockVersion;

struct ProgramHelp {
    std::string program;              // "brevbull"
    std::string usage;                // the one-line synopsis, without "usage: "
    std::vector<std::string> details; // what --help prints under the synopsis
    bool ownArguments = false;        // the program reads further arguments itself
};

// The arguments after the program name.
std::vector<std::string> commandArguments(int argc, char** argv);

// Answers --help and --version (on standard output, exit code 0) and, for a program without
// arguments of its own, refuses any other argument. Returns the exit code when the program
// is to end here, none when it goes on with its own work.
std::optional<int> answerCommandLine(const std::vector<std::string>& arguments,
                                     const ProgramHelp& help);

// Ends the run with exitUsage and one line on standard error, what is wrong and the usage;
// returns exitUsage.
int refuseArguments(const ProgramHelp& help, const std::string& reason);
// The reason for an argument the program does not know.
std::string unknownArgument(const std::string& argument);
