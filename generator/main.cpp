// orvane: makes new NPCs for the engine.

#include "command_line.h"
#include "generator.h"
#include "program_main.h"

#include <memory>

namespace {

// orvane's own arguments keep their syntax screen; only --help and --version are answered
// here.
const ProgramHelp orvaneHelp = {
    "orvane",
    "orvane COUNT [-a] [-s] | --help | --version",
    {"Makes COUNT new NPCs, run in the engine's directory. -a takes their names from",
     "names.txt (else it asks for each name and sex); -s writes stagger.dat, so the",
     "engine brings them in over the days you give, instead of adding them now.",
     "Exit codes: 0 done (also after its fixed refusals and its syntax screen); 64 an",
     "unknown option; 3 standard input ended while it waited for an answer; 75 a night",
     "holds brevock.lck; any other number is the system's error number of a file that",
     "could not be read or written."},
    true};

// Only -a and -s (either case) may follow the count, at most both; an option in the count's
// place is refused too, while a count that is no number keeps orvane's own message.
std::string wrongArgument(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments[0].rfind("--", 0) == 0)
        return unknownArgument(arguments[0]);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& given = arguments[i];
        bool isSwitch = given.size() == 2 && given[0] == '-' &&
                        std::string("aAsS").find(given[1]) != std::string::npos;
        if (!isSwitch) return unknownArgument(given);
    }
    if (arguments.size() > 3) return "more arguments than COUNT, -a and -s";
    return "";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments = commandArguments(argc, argv);
    if (std::optional<int> code = answerCommandLine(arguments, orvaneHelp)) return *code;
    if (std::string wrong = wrongArgument(arguments); !wrong.empty())
        return refuseArguments(orvaneHelp, wrong);
    SeededRandom random;
    std::unique_ptr<Console> console = makeTerminalConsole();
    RealFileSystem disk;
    GeneratorRun run(*console, random, disk, arguments);
    return runProgram("orvane", *console, [&] { generate(run); });
}
