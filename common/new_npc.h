#pragma once
// The fields of a newly made NPC, the same whether orvane builds it at once or it arrives
// later from the stagger list.

#include "file_system.h"
#include "player_record.h"
#include "random.h"

#include <cstdint>
#include <string>

// New NPCs never take player.dat past this many records: the rest of the engine's 151
// places are kept for the host game's own new players.
constexpr int newNpcRecordLimit = 148;

// The first lines of weapons.txt and armor.txt, the gear every new NPC starts with.
struct NewNpcGear {
    std::string weaponName;
    std::string armorName;
};

// Reads weapons.txt and armor.txt from the directory ("" for the current one); throws
// IoError when one is missing, before any record or name list has been touched.
NewNpcGear loadNewNpcGear(FileSystem& fs, const std::string& directory = "");

// A sex answer or sex line: female when its first character is "F" or "f", else male.
std::uint8_t sexFromLine(const std::string& line);

// Turns the building buffer into a new NPC named name (cut to 20 characters). The class and
// the three temperament meters are drawn, in that order. The host game's reserved ranges
// and the bytes behind the texts keep what the buffer held.
void setNewNpcFields(PlayerRecord& buffer, const std::string& name, std::uint8_t sex,
                     std::int16_t dayNumber, const NewNpcGear& gear, Random& random);
