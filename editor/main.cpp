// brevedit: the sysop's configuration editor.

#include "command_line.h"
#include "console.h"
#include "editor_run.h"
#include "player_record.h"
#include "program_main.h"
#include "real_file_system.h"

#include <memory>

namespace {

const ProgramHelp brevEditHelp = {
    "brevedit",
    "brevedit [--help | --version]",
    {"The sysop's full-screen editor of the engine's settings, its NPCs in player.dat",
     "and the texts NPCs use; run it in the engine's directory.",
     "Exit codes: 0 done (Q on the main menu); 64 an unknown argument; 3 the input",
     "ended while a key was awaited; any other number is the system's error number of",
     "a file that could not be read or written."}};

} // namespace

int main(int argc, char** argv) {
    // A command line that is answered in full ends the program here, before a console is made.
    if (std::optional<int> code = answerCommandLine(commandArguments(argc, argv), brevEditHelp))
        return *code;
    std::unique_ptr<Console> console = makeTerminalConsole();
    RealFileSystem disk(true, playerFileName);
    // The run holds references to the console and the disk, so both must be declared before it and
    // outlive it. The empty directory means the current one.
    EditorRun run{*console, disk, EngineConfig(), std::string()};
    return runProgram("brevedit", *console, [&] {
        // Made inside the function so that the session ends before runProgram regains control,
        // also when runEditor throws.
        FullScreenSession session(*console);
        runEditor(run);
    });
}
