#pragma once
// lenemy.dat: the host game's forest monsters, fixed 239-byte records without a header,
// grouped by level in blocks of eleven.

#include <cstdint>
#include <string>

namespace monsterLayout {
constexpr std::size_t recordSize = 239;
constexpr std::size_t nameMax = 60; // the name is a length byte and up to 60 characters
constexpr std::size_t name = 0, strength = 61, gold = 65, experience = 130, hitPoints = 134;
constexpr int perLevel = 11;
} // namespace monsterLayout

// A forest monster, with the fields the fights use.
struct Monster {
    std::string name; // at most 60
    std::int32_t strength = 0;
    std::int32_t gold = 0;
    std::int32_t experience = 0;
    std::int32_t hitPoints = 0;
};

Monster decodeMonster(const std::uint8_t* record);
// Writes the monster into a zeroed record of recordSize bytes; the name is cut to 60.
void encodeMonster(const Monster& monster, std::uint8_t* record);
