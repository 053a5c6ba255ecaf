#pragma once
// The run-wide state of one engine night, owned by main and passed to every step.

#include "config_files.h"
#include "console.h"
#include "player_record.h"
#include "random.h"

#include <cstdint>
#include <string>

struct EngineRun {
    EngineRun(Console& console, Random& random) : console(console), random(random) {}

    Console& console;
    Random& random;
    EngineConfig config;
    LogSwitches logSwitches;
    PopupTexts popupTexts;
    PlayerTable table;
    int currentIndex = 0;        // record number of the NPC whose day is being played
    std::int16_t dayNumber = 0;  // the host game's day, from time.dat
    bool barmaidTaken = false;
    bool npcAlive = false;          // false once the current NPC has died today
    bool swapPhraseColours = false; // set around the self-defence phrase of a lost fight

    int playerCount() const { return table.count(); }
    PlayerRecord& npc() { return table[currentIndex]; }
    const std::string& hostDirectory() const { return config.wyrmholdPath; }
};
