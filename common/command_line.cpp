/*
 * Handles the arguments the programs share before their own work starts: a returned exit code ends
 * the run, an empty result lets it go on.
 */
#include "command_line.h"

#include "console.h"
#include "exit_codes.h"
#include "io_error.h"
#include "program_main.h"

#include <cstdio>

const char* const brevockVersion = BREVOCK_VERSION; // the project's version in CMake

std::vector<std::string> commandArguments(int argc, char** argv) {
    // With argc 0 the range from argv + 1 to argv would run backwards.
    if (argc < 2) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<int> answerCommandLine(const std::vector<std::string>& arguments,
                                     const ProgramHelp& help) {
    // The whole list is searched before anything is refused, so --help works even behind an
    // unknown argument; of --help and --version the first given wins.
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
            std::printf("usage: %s\n", help.usage.c_str());
            for (const std::string& line : help.details)
                std::printf("%s\n", line.c_str());
            return 0;
        }
        if (argument == "--version") {
            std::printf("%s (Brevock) %s\n", help.program.c_str(), brevockVersion);
            return 0;
        }
    }
    if (!help.ownArguments && !arguments.empty())
        return refuseArguments(help, unknownArgument(arguments.front()));
    return std::nullopt;
}

std::string unknownArgument(const std::string& argument) {
    return "unknown argument \"" + argument + "\"";
}

int refuseArguments(const ProgramHelp& help, const std::string& reason) {
    // Nothing is on a screen yet: the refusal ends a run of its own, the one place that prints.
    ScreenConsole none;
    // Thrown inside the callback so that runProgram turns it into the exit code.
    return runProgram(help.program, none,
                      [&] { throw ProgramExit(exitUsage, reason + "; usage: " + help.usage); });
}
