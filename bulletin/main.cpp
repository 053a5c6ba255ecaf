// brevbull: writes the NPC and player rankings bulletins from player.dat, or the board's
// web site with --html.

#include "command_line.h"
#include "console.h"
#include "player_record.h"
#include "program_main.h"
#include "rankings.h"
#include "real_file_system.h"
#include "web/archive.h"
#include "web/site.h"

#include <cstdio>
#include <optional>

namespace {

// Turns the command line into one of two runs: with no arguments makeBulletins works on a terminal
// console, and with --html writeSite works on a quiet one. answerCommandLine sees the arguments
// first, then main checks the rest, so a refused command line ends before either run starts. Both
// runs go through runProgram, whose result is the exit code.
const ProgramHelp brevbullHelp = {
    "brevbull",
    "brevbull [--html DIR [--keep-nights N] | --help | --version]",
    {"Writes the NPC and the player rankings of Wyrmhold's player.dat as ANSI and",
     "plain-text bulletins, where npcbull.cfg in the current directory says.",
     "  --html DIR  write the board's web site into DIR instead: the rankings,",
     "              today's news, the bars and a page for every NPC, with its",
     "              history of the nights; JSON of them, an Atom feed of the",
     "              news, fragments for a BBS's web pages, and the archive of",
     "              past nights with a hall of fame; files in DIR that brevbull",
     "              did not write are never replaced",
     "  --keep-nights N  with --html: the archive and the history keep the last",
     "              N nights (1 to 36500; 365 when not given)",
     "Exit codes: 0 done (also after a fixed message such as a missing player.dat);",
     "64 a wrong argument; any other number is the system's error number of a file",
     "that could not be read or written (17 when DIR holds a page brevbull did not", "write)."},
    true};

// The nights to keep, from the text after --keep-nights; none when it is not a count.
std::optional<int> nightsToKeep(const std::string& text) {
    // Digits only and at most five of them, so stoi below can neither throw nor overflow an int:
    // "-5" and "000365" stop here, while "00365" passes as 365 and "99999" is left to the range
    // check.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int nights = std::stoi(text);
    if (nights < 1 || nights > 36500) return std::nullopt;
    return nights;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments = commandArguments(argc, argv);
    // The test is whether a code is present, not its value, so a code of 0 ends the program here
    // too.
    if (std::optional<int> code = answerCommandLine(arguments, brevbullHelp)) return *code;
    RealFileSystem disk(true, playerFileName);
    if (!arguments.empty()) {
        if (arguments[0] != "--html")
            return refuseArguments(brevbullHelp, unknownArgument(arguments[0]));
        if (arguments.size() < 2 || arguments[1].empty())
            return refuseArguments(brevbullHelp, "--html takes one folder");
        int keepNights = defaultKeepNights;
        if (arguments.size() > 2) {
            // Exactly four arguments or none of this: a lone --keep-nights or a word after N
            // leaves nights empty and gets the same refusal as a bad number.
            std::optional<int> nights = arguments.size() == 4 && arguments[2] == "--keep-nights"
                                            ? nightsToKeep(arguments[3])
                                            : std::nullopt;
            if (!nights)
                return refuseArguments(brevbullHelp,
                                       "after --html DIR only --keep-nights N (1 to 36500) may "
                                       "follow");
            keepNights = *nights;
        }
        // The site is made for cron: nothing on the screen, warnings on standard error.
        ScreenConsole quiet;
        // The system time is read once, before the run starts.
        FixedClock clock(SystemClock().now());
        return runProgram("brevbull", quiet, [&] {
            // The loop binds to a data member of the returned temporary, which keeps the whole
            // result alive until the last warning is printed.
            for (const std::string& warning :
                 writeSite(disk, clock, arguments[1], keepNights).warnings)
                std::fprintf(stderr, "brevbull: %s\n", warning.c_str());
        });
    }
    std::unique_ptr<Console> console = makeTerminalConsole();
    return runProgram("brevbull", *console, [&] { makeBulletins(disk, *console); });
}
