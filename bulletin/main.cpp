// brevbull: writes the NPC and player rankings bulletins from player.dat.

#include "console.h"
#include "program_main.h"
#include "rankings.h"

int main() {
    std::unique_ptr<Console> console = makeTerminalConsole();
    return runProgram("brevbull", *console, [&] { makeBulletins(*console); });
}
