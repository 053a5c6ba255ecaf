// brevock: the nightly run that gives every NPC its day.

#include "check.h"
#include "command_line.h"
#include "config_files.h"
#include "engine_run.h"
#include "init.h"
#include "io_error.h"
#include "night.h"
#include "night_counts.h"
#include "player_record.h"
#include "program_main.h"
#include "real_file_system.h"
#include "rollback.h"
#include "run_lock.h"
#include "schedule.h"
#include "simulate.h"
#include "status_screen.h"
#include "system.h"
#include "text_file.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const ProgramHelp brevockHelp = {
    "brevock",
    "brevock [--init DIR|--check|--schedule KIND|--simulate NIGHTS|--rollback]",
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
     "  --schedule KIND    print the night's schedule for this installation, KIND one",
     "                     of cron, enigma, logrotate, mystic, synchronet, systemd,",
     "                     windows; writes nothing",
     "  --rollback         take back a night that was interrupted",
     "  --strict           a night's fixed stops exit non-zero: 90 a player on-line,",
     "                     91 no player file, 92 already run today",
     "  --log FILE         add a line to FILE for the run and one for each stop or",
     "                     warning",
     "  --quiet            leave the status screen out (for cron)",
     "  --help, --version  this text; the version",
     "Exit codes: 0 done, also after a fixed message (a player on-line, already run",
     "today, no player file: standard error names it); 64 a wrong argument; 75",
     "another run holds brevock.lck; 78 --check or --init found an error; 79",
     "--rollback refused, files changed since the night; any other number is the",
     "system's error number of a file that could not be read or written."},
    true};

struct EngineOptions {
    bool simulate = false;
    bool rollback = false;
    bool quiet = false;
    bool check = false;
    bool strict = false;
    std::string initDirectory;
    std::string scheduleKind;
    std::string logFile;
    SimulateOptions simulation;
};

// The engine's own arguments; none, and what is wrong, when they are not understood.
std::optional<EngineOptions> parseEngineArguments(const std::vector<std::string>& arguments,
                                                  std::string& wrong) {
    EngineOptions options;
    std::string nights;
    std::string* valueOf[] = {&nights, &options.simulation.keepDirectory,
                              &options.simulation.csvFile, &options.logFile};
    const char* const valueOptions[] = {"--simulate", "--keep", "--csv", "--log"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--check") {
            if (arguments.size() > 1) {
                wrong = argument + " goes alone";
                return std::nullopt;
            }
            options.check = true;
            continue;
        }
        if (argument == "--schedule") {
            std::vector<std::string> kinds = scheduleKinds();
            if (arguments.size() != 2 ||
                std::find(kinds.begin(), kinds.end(), arguments[1]) == kinds.end()) {
                std::string list;
                for (const std::string& kind : kinds)
                    list += (list.empty() ? "" : ", ") + kind;
                wrong = "--schedule takes one KIND of " + list + ", and goes alone";
                return std::nullopt;
            }
            options.scheduleKind = arguments[++i];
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
        bool* flag = argument == "--rollback" ? &options.rollback
                     : argument == "--quiet"  ? &options.quiet
                     : argument == "--strict" ? &options.strict
                                              : nullptr;
        if (flag != nullptr) {
            if (*flag) {
                wrong = argument + " goes once";
                return std::nullopt;
            }
            *flag = true;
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
    bool simulationParts =
        !options.simulation.keepDirectory.empty() || !options.simulation.csvFile.empty();
    if (options.rollback && (!nights.empty() || simulationParts || options.strict)) {
        wrong = "--rollback goes alone";
        return std::nullopt;
    }
    if (options.strict && !nights.empty()) {
        wrong = "--strict goes with a night, not with --simulate";
        return std::nullopt;
    }
    if (simulationParts && nights.empty()) {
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

void simulate(FileSystem& disk, const SimulateOptions& options, Clock& clock, std::uint64_t seed) {
    SeededRandom random(seed);
    SimulationReport report = simulateNights(disk, "", options, random, clock, seed);
    for (const std::string& line : reportLines(report))
        std::printf("%s\n", line.c_str());
}

// The run's lines for --log: "<date> <time> brevock seed <seed>: <what>", plain text.
void writeRunLog(FileSystem& disk, const std::string& path, std::time_t started, std::uint64_t seed,
                 const std::vector<std::string>& entries) {
    // localtime_r fills this local struct instead of a shared static one. The stamp takes 19
    // characters and its terminator, well within the 32, and every entry of the run carries the
    // same starting time.
    std::tm local{};
    localtime_r(&started, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string text;
    for (const std::string& entry : entries)
        text += std::string(stamp) + " brevock seed " + std::to_string(seed) + ": " +
                printableText(entry) + "\n";
    // The log is written when the run is already over, so an IoError here ends as a warning and
    // leaves the exit code of the night as it was.
    try {
        appendToFile(disk, path, text, true);
    } catch (const IoError& error) {
        reportLine("brevock", "warning: the log was not written: " + ioErrorText(error));
    }
}

} // namespace

int main(int argc, char** argv) {
    // A closed standard output must not end a night half-way: its writes fail instead (EPIPE),
    // and the night goes on without its screen.
    ignoreBrokenPipeSignal();
#ifdef __GLIBC__
    // A long file's bytes go back to the system when they are freed. Left to itself, glibc
    // raises its threshold for that to the size of the first long block freed and keeps the
    // next ones on its heap, so two long bars read in turn stay resident side by side.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Fixing that threshold also fixes the heap's trim at 128 KB: a year's simulation would
    // hand each NPC's mailbox back and fault it in again a million times. Up to 4 MB of free
    // heap stays put instead.
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#endif
    std::vector<std::string> arguments = commandArguments(argc, argv);
    if (std::optional<int> code = answerCommandLine(arguments, brevockHelp)) return *code;
    std::string wrong;
    std::optional<EngineOptions> options = parseEngineArguments(arguments, wrong);
    if (!options) return refuseArguments(brevockHelp, wrong);
    // The one reading of the clock and of the seed for the whole run.
    FixedClock clock(SystemClock().now());
    const std::time_t started = clock.now();
    RealFileSystem disk(true, playerFileName);
    if (!options->scheduleKind.empty()) {
        ScreenConsole quiet;
        return runProgram("brevock", quiet, [&] {
            std::fputs(scheduleText(options->scheduleKind, currentScheduleSite(disk, "")).c_str(),
                       stdout);
        });
    }
    // Plain lines on standard output, no screen: --check only reads, --init writes only
    // files that are missing.
    if (options->check || !options->initDirectory.empty()) {
        ScreenConsole quiet;
        int code = exitOk;
        int ended = runProgram("brevock", quiet, [&] {
            code = options->check ? printCheck(disk, "", clock)
                                  : printInit(disk, "", options->initDirectory, clock);
        });
        return ended != exitOk ? ended : code;
    }
    const std::uint64_t seed = runSeed();
    std::unique_ptr<Console> console;
    if (options->quiet)
        console = std::make_unique<QuietConsole>();
    else
        console = makeTerminalConsole();
    ProgramOutcome outcome;
    std::vector<std::string> entries;
    if (options->simulate) {
        runProgram(
            "brevock", *console, [&] { simulate(disk, options->simulation, clock, seed); },
            &outcome);
        entries.push_back(outcome.line.empty()
                              ? "simulation of " + std::to_string(options->simulation.nights) +
                                    " nights done"
                              : "simulation stopped (exit " + std::to_string(outcome.code) +
                                    "): " + outcome.line);
    } else {
        // The night and the rollback hold the lock and run while nobody plays: no name is made
        // in their directories but by them, so each is listed once.
        disk.rememberListings();
        SeededRandom random(seed);
        StatusScreen screen(*console);
        NightCounts counts;
        NightEventsFanOut events({&screen, &counts});
        NightStack night(disk);
        EngineRun run(*console, random, night, events, clock);
        bool nightRan = false;
        const char* what = options->rollback ? "rollback" : "night";
        runProgram(
            "brevock", *console,
            [&] {
                // A second night, or a rollback during a night, would mix two states of the
                // files.
                RunLock lock = takeRunLock(run.engineDirectory, "brevock");
                run.runLock = &lock;
                if (options->rollback) {
                    rollBackNight(run);
                    return;
                }
                runNight(run);
                nightRan = true;
            },
            &outcome);
        // For a scheduler that alerts on failure, a fixed stop is one.
        if (options->strict && outcome.strictCode != 0) outcome.code = outcome.strictCode;
        for (const std::string& notice : run.notices)
            entries.push_back(notice);
        if (outcome.line.empty())
            entries.push_back(std::string(what) + " done" +
                              (nightRan ? ": " + nightFiguresText(counts.figures()) : ""));
        else
            entries.push_back(std::string(what) + " stopped (exit " + std::to_string(outcome.code) +
                              "): " + outcome.line);
    }
    if (!options->logFile.empty()) writeRunLog(disk, options->logFile, started, seed, entries);
    return outcome.code;
}
