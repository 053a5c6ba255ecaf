/*
 * Translates one forest monster between its fixed-offset byte record and a Monster value, with the
 * same offsets in both directions.
 */
#include "monster_file.h"

#include "byte_codec.h"

Monster decodeMonster(const std::uint8_t* record) {
    using namespace monsterLayout;
    Monster monster;
    monster.name = getText(record, name, nameMax);
    monster.strength = getNumber<std::int32_t>(record, strength);
    monster.gold = getNumber<std::int32_t>(record, gold);
    monster.experience = getNumber<std::int32_t>(record, experience);
    monster.hitPoints = getNumber<std::int32_t>(record, hitPoints);
    return monster;
}

void encodeMonster(const Monster& monster, std::uint8_t* record) {
    using namespace monsterLayout;
    // Only the five fields are written. Bytes 69 to 129 and those from 138 on stay as the caller
    // passed them.
    putText(record, name, nameMax, monster.name);
    putNumber<std::int32_t>(record, strength, monster.strength);
    putNumber<std::int32_t>(record, gold, monster.gold);
    putNumber<std::int32_t>(record, experience, monster.experience);
    putNumber<std::int32_t>(record, hitPoints, monster.hitPoints);
}
