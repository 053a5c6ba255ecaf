// brevock: the nightly run that gives every NPC its day.

#include "check.h"
#include "command_line.h"
#include "engine_run.h"
#include "init.h"
#include "night.h"
#include "program_main.h"
#include "rollback.h"
#include "simulate.h"
#include "text_file.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

const ProgramHelp brevockHelp = {
    "brevock",
    "brevock [--init DIR | --check | --simulate NIGHTS [OPTIONS] | --rollback]",
    {"Gives every NPC of Wyrmhold its day; run once a night in the engine's directory.",
     "  --init DIR         write what a night needs here (brevock.cfg pointing at the",
     "                     Wyrmhold directory DIR, the shipped texts), never over a",
     "                     file, then check as --check does",
     "  --check            read what a night would read and report what would stop",
     "                     or spoil it; changes no file",
     "  --simulate NIGHTS  run NIGHTS nights on a copy of the board and report what",
     "                     the NPCs did; the real files are only read (BREVOCK_SEED",
     "                     repeats a run); its OPTIONS:",
     "  --keep DIR         keep the simulated board in DIR (a new or empty folder)",
     "  --csv FILE         write the simulation's figures night by night to FILE",
     "  --rollback         take back a night that was interrupted",
     "  --help, --version  this text; the version",
     "Exit codes: 0 done, also after a fixed message (a player on-line, already run",
     "today, no player file); 2 a wrong argument; 78 --check or --init found an error;",
     "any other number is the system's error number of a file that could not be read",
     "or written."},
    true};

struct EngineOptions {
    bool simulate = false;
    bool rollback = false;
    bool check = false;
    std::string initDirectory;
    SimulateOptions simulation;
};

// The engine's own arguments; none, and what is wrong, when they are not understood.
std::optional<EngineOptions> parseEngineArguments(const std::vector<std::string>& arguments,
                                                  std::string& wrong) {
    EngineOptions options;
    std::string nights;
    std::string* valueOf[] = {&nights, &options.simulation.keepDirectory,
                              &options.simulation.csvFile};
    const char* const valueOptions[] = {"--simulate", "--keep", "--csv"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--rollback" || argument == "--check") {
            if (arguments.size() > 1) {
                wrong = argument + " goes alone";
                return std::nullopt;
            }
            (argument == "--check" ? options.check : options.rollback) = true;
            continue;
        }
        if (argument == "--init") {
            if (arguments.size() != 2 || arguments[1].empty()) {
                wrong = "--init takes the Wyrmhold directory, and goes alone";
                return std::nullopt;
            }
            options.initDirectory = arguments[++i];
            continue;
        }
        auto named = std::find(std::begin(valueOptions), std::end(valueOptions), argument);
        if (named == std::end(valueOptions)) {
            wrong = unknownArgument(argument);
            return std::nullopt;
        }
        std::string& value = *valueOf[named - std::begin(valueOptions)];
        if (!value.empty() || i + 1 == arguments.size() || arguments[i + 1].empty() ||
            arguments[i + 1].rfind("--", 0) == 0) {
            wrong = argument + " takes one value, once";
            return std::nullopt;
        }
        value = arguments[++i];
    }
    if (arguments.size() > 1 && nights.empty() && options.initDirectory.empty()) {
        wrong = "--keep and --csv go with --simulate";
        return std::nullopt;
    }
    if (!nights.empty()) {
        std::optional<long long> count = leadingNumber(nights);
        if (!count || std::to_string(*count) != nights || *count < 1 || *count > 3650) {
            wrong = "NIGHTS is a whole number from 1 to 3650, not \"" + nights + "\"";
            return std::nullopt;
        }
        options.simulate = true;
        options.simulation.nights = static_cast<int>(*count);
    }
    return options;
}

void simulate(const SimulateOptions& options) {
    std::uint64_t seed = runSeed();
    SeededRandom random(seed);
    SimulationReport report = simulateNights("", options, random, seed);
    for (const std::string& line : reportLines(report))
        std::printf("%s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments = commandArguments(argc, argv);
    if (std::optional<int> code = answerCommandLine(arguments, brevockHelp)) return *code;
    std::string wrong;
    std::optional<EngineOptions> options = parseEngineArguments(arguments, wrong);
    if (!options) return refuseArguments(brevockHelp, wrong);
    // Plain lines on standard output, no screen: --check only reads, --init writes only
    // files that are missing.
    if (options->check || !options->initDirectory.empty()) {
        ScreenConsole quiet;
        int code = exitOk;
        int ended = runProgram("brevock", quiet, [&] {
            code = options->check ? printCheck("", today())
                                  : printInit("", options->initDirectory, today());
        });
        return ended != exitOk ? ended : code;
    }
    std::unique_ptr<Console> console = makeTerminalConsole();
    if (options->rollback) {
        SeededRandom random;
        EngineRun run(*console, random);
        return runProgram("brevock", *console, [&] { rollBackNight(run); });
    }
    if (options->simulate)
        return runProgram("brevock", *console, [&] { simulate(options->simulation); });
    SeededRandom random;
    EngineRun run(*console, random);
    return runProgram("brevock", *console, [&] { runNight(run); });
}
