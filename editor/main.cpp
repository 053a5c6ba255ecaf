// brevedit: the sysop's configuration editor.

#include "console.h"
#include "editor_run.h"
#include "program_main.h"

#include <memory>

int main() {
    std::unique_ptr<Console> console = makeTerminalConsole();
    EditorRun run{*console, {}, ""};
    return runProgram("brevedit", *console, [&] {
        FullScreenSession session(*console);
        runEditor(run);
    });
}
