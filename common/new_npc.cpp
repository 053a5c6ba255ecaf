/*
 * Turns a record buffer, which may still hold another player, into a level 1 NPC. The gear is
 * loaded beforehand and passed in, so one load can serve many newcomers. The random values come
 * from the caller's generator, so the order of the draws decides which NPC a given sequence
 * yields.
 */
#include "new_npc.h"

#include "config_files.h"
#include "game_rules.h"
#include "random.h"
#include "text_file.h"

namespace {

// Both ends of the range can come up: for 3 to 7, draw(5) gives 0 to 4 and the result is 3 to 7.
std::int8_t drawMeter(Random& random, MeterRange range) {
    return static_cast<std::int8_t>(range.lowest + random.draw(range.highest - range.lowest + 1));
}

} // namespace

NewNpcGear loadNewNpcGear(FileSystem& fs, const std::string& directory) {
    NewNpcGear gear;
    gear.weaponName = itemName(loadItemNames(fs, directory + "weapons.txt"), 1);
    gear.armorName = itemName(loadItemNames(fs, directory + "armor.txt"), 1);
    return gear;
}

std::uint8_t sexFromLine(const std::string& line) {
    return !line.empty() && (line[0] == 'F' || line[0] == 'f') ? femaleSex : maleSex;
}

void setNewNpcFields(PlayerRecord& r, const std::string& name, std::uint8_t sex,
                     std::int16_t dayNumber, const NewNpcGear& gear, Random& random) {
    r.name = cutText(name, recordLayout::nameMax);
    r.realName = npcMarker;
    r.hitPoints = 20;
    r.hitPointsMax = 20;
    r.weaponNumber = 1;
    r.weaponName = gear.weaponName;
    r.gold = 500;
    r.bank = 0;
    r.defense = 1;
    r.strength = 10;
    r.charm = 1;
    r.protectionFlag = 0;
    r.level = 1;
    r.lastDayPlayed = dayNumber;
    r.startDay = dayNumber;
    r.joinDay = dayNumber;
    r.armorName = gear.armorName;
    r.armorNumber = 2;
    r.dead = 0;
    r.statPoints = 0;
    r.experience = 2;
    r.laidCount = 0;
    r.hostLinkA = -1;
    r.kids = 0;
    r.hostLinkB = 0;
    r.playerKills = 0;
    r.sex = sex;

    // The draw is 0 to 2, while classes are stored as 1 to 3. A draw of 1 gives class 2 and the
    // skills 0, 1, 0, which also clears the former skills from the buffer.
    int drawnClass = random.draw(3);
    r.charClass = static_cast<std::uint8_t>(drawnClass + 1);
    for (int c = 0; c < 3; ++c)
        r.classSkill[c] = c == drawnClass ? 1 : 0;

    // Left over from the record the buffer held before, these would make a newcomer look
    // on-line (the engine would refuse every night), in love, or a copy of its neighbour.
    r.onlineNow = 0;
    r.admiredName.clear();
    r.loverNumber = 0;
    r.romanceMark = 0;
    r.bloodLevel = drawMeter(random, bloodRange);
    r.talkativeLevel = drawMeter(random, talkativeRange);
    r.romanceLevel = drawMeter(random, romanceRange);
}
