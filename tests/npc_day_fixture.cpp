/*
 * Builds the small in-memory host directory and player table that an NPC's day is tested against.
 * The constructor writes the news and bar files, fills the table and points the turn at record 1;
 * reading the news back relies on the title line written there.
 */
#include "npc_day_fixture.h"

#include "text_file.h"

#include <array>
#include <stdexcept>

void writeMonsterFile(FileSystem& fs, const std::string& directory,
                      const std::vector<Monster>& monsters) {
    std::string bytes;
    for (const Monster& monster : monsters) {
        // Cleared anew for each monster, so any byte the encoder leaves alone is zero in the file.
        std::array<std::uint8_t, monsterLayout::recordSize> record{};
        encodeMonster(monster, record.data());
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    replaceWholeFile(fs, directory + "lenemy.dat", bytes);
}

NpcDay::NpcDay(int playerCount) : host(folder.path() + "/host/") {
    disk.makeFolder(host);
    writeHostFile("lognow.txt", {"The news"});
    writeHostFile("bar.txt", {});
    writeHostFile("darkbar.txt", {});
    run.config.wyrmholdPath = host;
    for (int i = 1; i <= playerCount; ++i) {
        PlayerRecord record;
        record.name = i == 1 ? "Aldric" : "Player " + std::to_string(i);
        record.realName = i == 1 ? npcMarker : "Someone";
        record.level = 1;
        record.hitPoints = record.hitPointsMax = 20;
        record.strength = 10;
        record.defense = 1;
        record.charClass = 1;
        record.talkativeLevel = 1;
        run.table.records.push_back(record);
    }
    run.turn.record = 1;
    run.turn.alive = true;
}

std::vector<std::string> NpcDay::news() const {
    std::vector<std::string> lines = readTextLines(disk, host + "lognow.txt");
    // Without this check the erase below would silently drop a real news entry if the title had
    // been overwritten.
    if (lines.empty() || lines.front() != "The news")
        throw std::logic_error("lognow.txt lost its first line");
    lines.erase(lines.begin());
    return lines;
}

void NpcDay::writeHostFile(const std::string& name, const std::vector<std::string>& lines) const {
    writeTextLines(disk, host + name, lines);
}
