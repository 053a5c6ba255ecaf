// make_sample_world: writes a sample installation for trying Brevock.
//   make_sample_world FOLDER [--npcs N] [--humans N] [--eager] [--mail N]

#include "command_line.h"
#include "io_error.h"
#include "sample_world.h"
#include "text_file.h"

#include <cstdio>
#include <string>

namespace {

const ProgramHelp sampleWorldHelp = {
    "make_sample_world",
    "make_sample_world FOLDER [--humans N] [--npcs N] [--eager] [--mail N]",
    {"Writes a sample installation into FOLDER: a Wyrmhold directory FOLDER/wyrmhold/",
     "and an engine directory FOLDER/brevock/ whose brevock.cfg points at it.",
     "  --humans N  human players in player.dat (5)",
     "  --npcs N    NPCs already in player.dat (0)",
     "  --eager     NPCs with the highest temperament meters",
     "  --mail N    letters from the players in each NPC's mailbox",
     "Exit codes: 0 done; 2 a wrong argument; any other number is the system's error",
     "number of a file that could not be written."},
    true};

// A count from 0 to 10000, the whole argument.
bool readCount(const std::string& text, int& count) {
    // leadingNumber accepts blanks before the number and text after it. Turning the value back
    // into text and comparing refuses both, so "12x", " 40" and "007" fail. On failure count is
    // left as it was.
    std::optional<long long> value = leadingNumber(text);
    if (!value || std::to_string(*value) != text || *value < 0 || *value > 10000) return false;
    count = static_cast<int>(*value);
    return true;
}

} // namespace

// The whole command line is read before the first file is written, so a wrong argument leaves the
// disk untouched.
int main(int argc, char** argv) {
    std::vector<std::string> arguments = commandArguments(argc, argv);
    if (std::optional<int> code = answerCommandLine(arguments, sampleWorldHelp)) return *code;
    // A flag in first place means that the folder was left out.
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] == '-')
        return refuseArguments(sampleWorldHelp, arguments.empty() ? "FOLDER is missing"
                                                                  : unknownArgument(arguments[0]));
    SampleWorldOptions options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Points at the option the flag sets, so one branch reads all three counts. It is null for
        // --eager too, which is why --eager is tested first. The last branch checks for the end of
        // the list before ++i, which steps onto the value so that the loop does not take it for a
        // flag.
        int* count = flag == "--npcs"     ? &options.npcs
                     : flag == "--humans" ? &options.humans
                     : flag == "--mail"   ? &options.mailPerNpc
                                          : nullptr;
        if (flag == "--eager") {
            options.eagerNpcs = true;
        } else if (count == nullptr) {
            return refuseArguments(sampleWorldHelp, unknownArgument(flag));
        } else if (i + 1 == arguments.size() || !readCount(arguments[++i], *count)) {
            // flag still refers to the option here and not to its value, because it was bound
            // before ++i.
            return refuseArguments(sampleWorldHelp, flag + " takes a number from 0 to 10000");
        }
    }
    try {
        SampleWorld world = makeSampleWorld(arguments[0], options);
        std::printf("host game: %s\nengine:    %s\n", world.hostDirectory.c_str(),
                    world.engineDirectory.c_str());
    } catch (const IoError& error) {
        return reportIoError("make_sample_world", error);
    }
    return 0;
}
