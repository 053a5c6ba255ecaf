#include "monster_file.h"

#include <algorithm>
#include <cstring>

namespace {

std::int32_t readInt32(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return static_cast<std::int32_t>(value);
}

void putInt32(std::uint8_t* bytes, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

} // namespace

Monster decodeMonster(const std::uint8_t* record) {
    using namespace monsterLayout;
    Monster monster;
    std::size_t length = std::min<std::size_t>(record[name], nameMax);
    monster.name.assign(reinterpret_cast<const char*>(record + name + 1), length);
    monster.strength = readInt32(record + strength);
    monster.gold = readInt32(record + gold);
    monster.experience = readInt32(record + experience);
    monster.hitPoints = readInt32(record + hitPoints);
    return monster;
}

void encodeMonster(const Monster& monster, std::uint8_t* record) {
    using namespace monsterLayout;
    std::size_t length = std::min(monster.name.size(), nameMax);
    record[name] = static_cast<std::uint8_t>(length);
    std::memcpy(record + name + 1, monster.name.data(), length);
    putInt32(record + strength, monster.strength);
    putInt32(record + gold, monster.gold);
    putInt32(record + experience, monster.experience);
    putInt32(record + hitPoints, monster.hitPoints);
}
