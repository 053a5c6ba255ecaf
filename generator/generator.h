#pragma once
// orvane: makes new NPCs, either appended to player.dat at once or written to stagger.dat
// for the engine to bring in over the next nights.

#include "console.h"
#include "file_system.h"
#include "player_record.h"
#include "random.h"

#include <string>
#include <vector>

struct GeneratorRun {
    GeneratorRun(Console& screen, Random& draws, FileSystem& files,
                 std::vector<std::string> commandLine)
        : console(screen), random(draws), fs(files), arguments(std::move(commandLine)) {}

    Console& console;
    Random& random;
    FileSystem& fs;
    std::vector<std::string> arguments; // the command line without the program's name
    std::string engineDirectory;        // "" for the current one, else ending in "/"
    std::string wyrmholdPath;
    int recordCount = 0;
    long long npcCount = 0;
    bool autoAdd = false;
    bool staggered = false;
    PlayerRecord buffer;            // the last record read, then each new NPC in turn
    std::vector<std::string> added; // the NPCs appended or listed so far, by name
    // What the run has made but not yet written: the new records, appended to player.dat
    // with one write (a typed one at once), and names.txt as read once, whose first
    // namesTaken lines then move to names.old.
    std::vector<PlayerRecord> newNpcs;
    std::vector<std::string> pool;
    bool poolRead = false;
    std::size_t namesTaken = 0;
    std::vector<std::string> unread;     // what the arguments held that orvane passed over
    std::vector<std::string> standing;   // the names of player.dat's records before the run
    std::vector<std::string> doubled;    // notes of pool names that such a record already had
    std::vector<std::string> passedOver; // those names, taken out of the pool unused
};

// One run of orvane with its command line. It ends with ProgramExit, whose line for
// standard error says what was added and which arguments were passed over.
[[noreturn]] void generate(GeneratorRun& run);
