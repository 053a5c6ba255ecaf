// brevbull: writes the NPC and player rankings bulletins from player.dat.

#include "command_line.h"
#include "console.h"
#include "program_main.h"
#include "rankings.h"

namespace {

const ProgramHelp brevbullHelp = {
    "brevbull",
    "brevbull [--help | --version]",
    {"Writes the NPC and the player rankings of Wyrmhold's player.dat as ANSI and plain-text",
     "bulletins, where npcbull.cfg in the current directory says.",
     "Exit codes: 0 done (also after a fixed message such as a missing player.dat);",
     "64 an unknown argument; any other number is the system's error number of a file that",
     "could not be read or written."}};

} // namespace

int main(int argc, char** argv) {
    if (std::optional<int> code = answerCommandLine(commandArguments(argc, argv), brevbullHelp))
        return *code;
    std::unique_ptr<Console> console = makeTerminalConsole();
    return runProgram("brevbull", *console, [&] { makeBulletins(*console); });
}
