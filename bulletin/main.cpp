// brevbull: writes the NPC and player rankings bulletins from player.dat, or the board's
// web site with --html.

#include "command_line.h"
#include "console.h"
#include "program_main.h"
#include "rankings.h"
#include "web/site.h"

#include <cstdio>

namespace {

const ProgramHelp brevbullHelp = {
    "brevbull",
    "brevbull [--html DIR | --help | --version]",
    {"Writes the NPC and the player rankings of Wyrmhold's player.dat as ANSI and",
     "plain-text bulletins, where npcbull.cfg in the current directory says.",
     "  --html DIR  write the board's web site into DIR instead: the rankings,",
     "              today's news, the bars and a page for every NPC, with its",
     "              history of the nights; files in DIR that brevbull did not",
     "              write are never replaced",
     "Exit codes: 0 done (also after a fixed message such as a missing player.dat);",
     "64 a wrong argument; any other number is the system's error number of a file",
     "that could not be read or written (17 when DIR holds a page brevbull did not",
     "write)."},
    true};

} // namespace

// With no arguments the run makes the bulletins on the terminal; with --html it writes the web
// site instead. Each job runs inside runProgram, whose result becomes the exit code.
int main(int argc, char** argv) {
    std::vector<std::string> arguments = commandArguments(argc, argv);
    // A returned code ends the run at once, before a file or console object exists. An empty
    // result leaves the arguments for the checks below.
    if (std::optional<int> code = answerCommandLine(arguments, brevbullHelp)) return *code;
    RealFileSystem disk;
    if (!arguments.empty()) {
        if (arguments[0] != "--html")
            return refuseArguments(brevbullHelp, unknownArgument(arguments[0]));
        // Exactly two arguments pass, so "--html" alone, "--html DIR extra" and an empty folder
        // name are refused alike.
        if (arguments.size() != 2 || arguments[1].empty())
            return refuseArguments(brevbullHelp, "--html takes one folder, and goes alone");
        // The site is made for cron: nothing on the screen, warnings on standard error.
        ScreenConsole quiet;
        // The system time is read once and handed on as one moment, so a run that crosses midnight
        // does not see two dates.
        FixedClock clock(SystemClock().now());
        return runProgram("brevbull", quiet, [&] {
            // The loop holds on to a member of the temporary result, which keeps that result alive
            // until the last warning is printed.
            for (const std::string& warning : writeSite(disk, clock, arguments[1]).warnings)
                std::fprintf(stderr, "brevbull: %s\n", warning.c_str());
        });
    }
    std::unique_ptr<Console> console = makeTerminalConsole();
    return runProgram("brevbull", *console, [&] { makeBulletins(disk, *console); });
}
