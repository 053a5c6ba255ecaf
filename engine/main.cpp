// brevock: the nightly run that gives every NPC its day.

#include "command_line.h"
#include "engine_run.h"
#include "night.h"
#include "program_main.h"
#include "rollback.h"
#include "run_lock.h"
#include "simulate.h"
#include "text_file.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

const ProgramHelp brevockHelp = {
    "brevock",
    "brevock [--simulate NIGHTS [--keep DIR] [--csv FILE] | --rollback | --help | --version]",
    {"Gives every NPC of Wyrmhold its day; run once a night in the engine's directory.",
     "  --simulate NIGHTS  run NIGHTS nights on a copy of the board and report what the NPCs",
     "                     did; the real files are only read (BREVOCK_SEED repeats a run)",
     "  --keep DIR         keep the simulated board in DIR (a new or empty folder)",
     "  --csv FILE         write the simulation's figures night by night to FILE",
     "  --rollback         take back a night that was interrupted",
     "Exit codes: 0 done, also after a fixed message (a player on-line, already run today,",
     "no player file); 2 a wrong argument; any other number is the system's error number",
     "of a file that could not be read or written."},
    true};

struct EngineOptions {
    bool simulate = false;
    bool rollback = false;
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
        if (argument == "--rollback") {
            if (arguments.size() > 1) {
                wrong = "--rollback goes alone";
                return std::nullopt;
            }
            options.rollback = true;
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
    if (arguments.size() > 1 && nights.empty()) {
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
    std::unique_ptr<Console> console = makeTerminalConsole();
    if (options->simulate)
        return runProgram("brevock", *console, [&] { simulate(options->simulation); });
    SeededRandom random;
    EngineRun run(*console, random);
    return runProgram("brevock", *console, [&] {
        // A second night, or a rollback during a night, would mix two states of the files.
        RunLock lock = takeRunLock(run.engineDirectory, "brevock");
        if (options->rollback)
            rollBackNight(run);
        else
            runNight(run);
    });
}
