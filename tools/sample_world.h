#pragma once
// A complete sample installation for trying the programs and for tests: a host-game
// directory and an engine directory that points at it.

#include "file_system.h"
#include "player_record.h"

#include <cstdint>
#include <string>

struct SampleWorldOptions {
    int humans = 5;         // human players in player.dat
    int npcs = 0;           // NPCs already in player.dat
    bool eagerNpcs = false; // NPCs with the highest temperament meters
    int mailPerNpc = 0;     // letters (notes and romantic requests) in each NPC's mailbox
    // Mailboxes after the humans that hold two letters each when the world has no NPCs with
    // mailPerNpc: the NPCs orvane adds next find them.
    int lettersForNewNpcs = 8;
    std::int16_t dayNumber = 42;
};

struct SampleWorld {
    std::string root;
    std::string hostDirectory;   // ends in "/"
    std::string engineDirectory; // ends in "/"
};

// Writes the world into folder (created when missing; files in it are replaced).
SampleWorld makeSampleWorld(const std::string& folder, const SampleWorldOptions& options = {});
// The same through fs (a test's in-memory files).
SampleWorld makeSampleWorld(FileSystem& fs, const std::string& folder,
                            const SampleWorldOptions& options = {});

// A fresh record of a human player or an NPC, as the sample world makes them.
PlayerRecord sampleHuman(const std::string& name, int level);
PlayerRecord sampleNpc(const std::string& name, int level, bool eager);

// Writes records as player.dat in directory.
void writePlayerFile(FileSystem& fs, const std::string& directory,
                     const std::vector<PlayerRecord>& records);
