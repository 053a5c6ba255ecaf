#pragma once
// brevock --simulate: the nights to come, run on a copy of the board, and what they did.

#include "console.h"
#include "file_system.h"
#include "io_error.h"
#include "night_counts.h"
#include "player_record.h"

#include <cstdint>
#include <string>
#include <vector>

class Clock;
class Random;

// A console nobody watches (a simulated night, a --quiet run): no screen, no keyboard.
class QuietConsole : public Console {
  public:
    void clearScreen() override {}
    void gotoXY(int, int) override {}
    void setTextColour(int) override {}
    void setBackground(int) override {}
    void write(std::string_view) override {}
    // Nobody is at the keyboard of a simulation.
    int readKey() override { throw EndOfInput{}; }
    bool keyPressed() override { return false; }
    std::string readLine(std::size_t, std::string_view) override { throw EndOfInput{}; }
    void flushKeyboard() override {}
};

struct SimulateOptions {
    int nights = 0;
    std::string keepDirectory; // empty: the copy is removed afterwards
    std::string csvFile;       // empty: no spreadsheet file
};

// One NPC over the whole simulation.
struct NpcHistory {
    std::string name;
    int startLevel = 1; // an NPC that arrives during the simulation comes in at level 1
    int level = 0;
    std::int32_t experience = 0;
    bool alive = true;
    int startKills = 0;
    int kills = 0;
    int deaths = 0;
    std::int32_t gold = 0;
    std::int32_t bank = 0;
};

struct SimulationReport {
    int nightsAsked = 0;
    std::uint64_t seed = 0;
    std::string keptIn; // the folder of the kept copy, empty when it was removed
    std::vector<NightFigures> nights;
    std::vector<NpcHistory> npcs;
};

// Brings the histories up to the records a night left (after), from the records it started
// with (before) and the NPCs that died in it, one name per death; an NPC first seen adds
// its history. The night's average and highest NPC level go into night.
void followNpcs(std::vector<NpcHistory>& npcs, const std::vector<PlayerRecord>& before,
                const std::vector<PlayerRecord>& after, const std::vector<std::string>& deaths,
                NightFigures& night);

// Runs the nights on a copy of the engine directory (engineDirectory: "" for the current
// one, else ending in "/") and of the host directory its brevock.cfg names. The real files
// are only read. A night's fixed stop (a player on-line, no player file) ends the
// simulation with the night's own message on standard output.
SimulationReport simulateNights(FileSystem& disk, const std::string& engineDirectory,
                                const SimulateOptions& options, Random& random, Clock& clock,
                                std::uint64_t seed);

std::vector<std::string> reportLines(const SimulationReport& report);
std::vector<std::string> csvLines(const SimulationReport& report);
