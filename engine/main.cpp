// brevock: the nightly run that gives every NPC its day.

#include "command_line.h"
#include "engine_run.h"
#include "night.h"
#include "program_main.h"
#include "simulate.h"
#include "text_file.h"

#include <cstdio>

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

// The engine's own arguments; none when they are not understood.
std::optional<EngineOptions> parseEngineArguments(const std::vector<std::string>& arguments,
                                                  std::string& wrong) {
    EngineOptions options;
    bool keepOrCsv = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool hasValue = i + 1 < arguments.size();
        wrong = argument;
        if (argument == "--rollback" && arguments.size() == 1) {
            options.rollback = true;
        } else if (argument == "--simulate" && hasValue && !options.simulate) {
            std::optional<long long> nights = leadingNumber(arguments[++i]);
            if (!nights || std::to_string(*nights) != arguments[i] || *nights < 1 ||
                *nights > 3650) {
                wrong = argument + " " + arguments[i];
                return std::nullopt;
            }
            options.simulate = true;
            options.simulation.nights = static_cast<int>(*nights);
        } else if (argument == "--keep" && hasValue && options.simulation.keepDirectory.empty()) {
            options.simulation.keepDirectory = arguments[++i];
            keepOrCsv = true;
        } else if (argument == "--csv" && hasValue && options.simulation.csvFile.empty()) {
            options.simulation.csvFile = arguments[++i];
            keepOrCsv = true;
        } else {
            return std::nullopt;
        }
    }
    if (keepOrCsv && !options.simulate) {
        wrong = "--keep and --csv belong to --simulate";
        return std::nullopt;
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
    if (!options) return refuseArgument(brevockHelp, wrong);
    if (options->rollback) {
        std::fprintf(stderr, "brevock: --rollback is not in this build\n");
        return 2;
    }

    std::unique_ptr<Console> console = makeTerminalConsole();
    if (options->simulate)
        return runProgram("brevock", *console, [&] { simulate(options->simulation); });
    SeededRandom random;
    EngineRun run(*console, random);
    return runProgram("brevock", *console, [&] { runNight(run); });
}
