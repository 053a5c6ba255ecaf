#pragma once
// The game's rules that the engine, the editor, the generator and the sample world share:
// levels and what each one adds, the meters' ranges, the items, the sexes, the line widths.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int highestLevel = 12;

// The host game marks dead, female and protected players with the same number 5.
constexpr std::uint8_t maleSex = 0;   // sex
constexpr std::uint8_t femaleSex = 5; // sex

// What the masters add on the way from level L to L + 1 (index L - 1).
struct LevelGain {
    std::int16_t hitPointsMax, strength, defense;
};
constexpr std::array<LevelGain, highestLevel - 1> levelGains = {{
    {10, 5, 2},
    {15, 7, 3},
    {20, 10, 5},
    {30, 12, 10},
    {50, 20, 15},
    {75, 35, 22},
    {100, 50, 37},
    {185, 75, 60},
    {250, 110, 80},
    {350, 150, 120},
    {550, 200, 150},
}};

// Weapons and armour are numbered 1 to bestItem; item n adds gearBonus[n] to strength or
// defence (0: bare hands).
constexpr int bestItem = 15;
constexpr std::array<std::int32_t, bestItem + 1> gearBonus = {
    0, 1, 3, 10, 15, 25, 35, 50, 75, 100, 150, 225, 300, 400, 600, 1000};

// The three meters of an NPC's character; a value outside its range is a damaged record.
struct MeterRange {
    int lowest, highest;
};
constexpr MeterRange bloodRange = {1, 5};
constexpr MeterRange talkativeRange = {1, 5};
constexpr MeterRange romanceRange = {5, 10};

// A meter out of its range holds, from now on, its lowest value.
inline void repairMeter(std::int8_t& meter, MeterRange range) {
    if (meter < range.lowest || meter > range.highest)
        meter = static_cast<std::int8_t>(range.lowest);
}

// A news headline and a bar line are cut to the host game's 80 columns.
constexpr std::size_t newsWidth = 80;
constexpr std::size_t barWidth = 80;
