// brevbull: writes the NPC and player rankings bulletins from player.dat.

#include "console.h"
#include "io_error.h"
#include "rankings.h"

int main() {
    std::unique_ptr<Console> console = makeTerminalConsole();
    try {
        makeBulletins(*console);
    } catch (const ProgramExit& stop) {
        return stop.code;
    } catch (const IoError& error) {
        console->flush();
        return reportIoError("brevbull", error);
    }
    return 0;
}
