#pragma once
// A tiny host-game directory and an engine run around it, for the tests of one NPC's day.

#include "console.h"
#include "engine_run.h"
#include "memory_file_system.h"
#include "random.h"
#include "status_screen.h"
#include "test_support.h"

#include <string>
#include <vector>

// Writes lenemy.dat in directory: the monsters in record order, 239 bytes each.
void writeMonsterFile(FileSystem& fs, const std::string& directory,
                      const std::vector<Monster>& monsters);

// A run whose current NPC is record 1 ("Aldric", level 1, 20 hit points) among
// playerCount records; the host directory holds an empty news file and both bars.
struct NpcDay {
    explicit NpcDay(int playerCount = 3);
    PlayerRecord& npc() { return run.npc(); }
    // The lines of lognow.txt after the one title line it starts with.
    std::vector<std::string> news() const;
    void writeHostFile(const std::string& name, const std::vector<std::string>& lines) const;

    MemoryFolder folder;
    mutable MemoryFileSystem disk; // the test's files, read from const helpers too
    std::string host;
    ScreenConsole console;
    ScriptedRandom random;
    StatusScreen screen{console};
    FixedClock clock{testMoment};
    EngineRun run{console, random, disk, screen, clock};
};
