#pragma once
// brevock --simulate: the nights to come, run on a copy of the board, and what they did.

#include "console.h"
#include "file_system.h"
#include "io_error.h"
#include "player_record.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Random;

// A console nobody watches (a simulated night, a --quiet run): no screen, no keyboard; it
// keeps what was written since the last clear, for a stop's message.
class QuietConsole : public Console {
  public:
    void clearScreen() override { kept_.clear(); }
    void gotoXY(int, int) override {}
    void setTextColour(int) override {}
    void setBackground(int) override {}
    void write(std::string_view text) override {
        if (kept_.size() < keptMax) kept_.append(text.substr(0, keptMax - kept_.size()));
    }
    // Nobody is at the keyboard of a simulation.
    int readKey() override { throw EndOfInput{}; }
    bool keyPressed() override { return false; }
    std::string readLine(std::size_t, std::string_view) override { throw EndOfInput{}; }
    void flushKeyboard() override {}
    const std::string& kept() const { return kept_; }

  private:
    static constexpr std::size_t keptMax = 4096;
    std::string kept_;
};

struct SimulateOptions {
    int nights = 0;
    std::string keepDirectory; // empty: the copy is removed afterwards
    std::string csvFile;       // empty: no spreadsheet file
};

// The host files a night changes, as they stand at one moment.
struct WorldSnapshot {
    std::vector<PlayerRecord> records;
    std::int16_t dayNumber = 0;
    std::vector<std::string> news;              // lognow.txt
    std::vector<std::string> bar, darkBar;      // bar.txt, darkbar.txt
    std::map<std::string, std::string> mailbox; // mail file name -> its bytes
};

WorldSnapshot takeSnapshot(FileSystem& disk, const std::string& hostDirectory);

struct NightFigures {
    int night = 0;
    int dayNumber = 0;
    int npcsTookPart = 0;
    int forestDeaths = 0; // NPCs killed by a monster or the dragon
    int fightDeaths = 0;  // NPCs killed in a player fight
    int levelsGained = 0;
    int dragonKills = 0;
    int newsEntries = 0;
    int barEntries = 0;
    bool barOverflowed = false; // a bar window was replaced whole: at least barEntries
    int mailSent = 0;
    int mailAnswered = 0; // of mailSent: replies to notes and answers to romantic requests
    long long goldBanked = 0;
    double averageLevel = 0;
    int highestLevel = 0;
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
    bool deathsLeftOutOfNews = false;
    std::vector<NightFigures> nights;
    std::vector<NpcHistory> npcs;
};

// What the night between two snapshots did; brings the NPCs' histories up to date.
// npcsTookPart is not in the files: the caller fills it in.
NightFigures compareNight(const WorldSnapshot& before, const WorldSnapshot& after,
                          std::vector<NpcHistory>& npcs);

// Entries added to a bar between two looks at it. Only the last nine stay in the file, so
// when none of the old window is left the count is a lower bound (overflowed is set).
struct BarCount {
    int entries = 0;
    bool overflowed = false;
};
BarCount barEntriesAdded(const std::vector<std::string>& before,
                         const std::vector<std::string>& after);

// Runs the nights on a copy of the engine directory (engineDirectory: "" for the current
// one, else ending in "/") and of the host directory its brevock.cfg names. The real files
// are only read. A night's fixed stop (a player on-line, no player file) ends the
// simulation with the night's own message on standard output.
SimulationReport simulateNights(FileSystem& disk, const std::string& engineDirectory,
                                const SimulateOptions& options, Random& random, std::uint64_t seed);

std::vector<std::string> reportLines(const SimulationReport& report);
std::vector<std::string> csvLines(const SimulationReport& report);
