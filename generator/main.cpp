// orvane: makes new NPCs for the engine.

#include "command_line.h"
#include "generator.h"
#include "player_record.h"
#include "program_main.h"
#include "real_file_system.h"

#include <memory>

namespace {

// orvane's own arguments keep their syntax screen; only --help and --version are answered
// here.
const ProgramHelp orvaneHelp = {
    "orvane",
    "orvane COUNT [-a] [-s] | --help | --version",
    {"Makes COUNT new NPCs, run in the engine's directory. -a takes their names from",
     "names.txt (else it asks for each name and sex); -s writes stagger.dat, so the",
     "engine brings them in over the days you give, instead of adding them now. Other",
     "arguments are passed over; standard error names them and what was added.",
     "Exit codes: 0 done (also after its fixed refusals and its syntax screen); 3",
     "standard input ended while it waited for an answer; 75 a night holds",
     "brevock.lck; any other number is the system's error number of a file that could",
     "not be read or written."},
    true};

} // namespace

// The help text is answered first, then the run's parts are made and handed to generate, whose end
// runProgram turns into the exit code.
int main(int argc, char** argv) {
    std::vector<std::string> arguments = commandArguments(argc, argv);
    // A code comes back only when the arguments asked for help or the version; main then leaves
    // before it makes a console or opens the disk.
    if (std::optional<int> code = answerCommandLine(arguments, orvaneHelp)) return *code;
    SeededRandom random;
    std::unique_ptr<Console> console = makeTerminalConsole();
    RealFileSystem disk(true, playerFileName);
    // The run keeps references to the console, the random source and the disk, so they are
    // declared before it and destroyed after it.
    GeneratorRun run(*console, random, disk, arguments);
    return runProgram("orvane", *console, [&] { generate(run); });
}
