/*
 * Builds the small installation that the editor tests run against and turns its files and screen
 * back into values they can compare. The constructor fills the run's settings and the in-memory
 * disk, so a test needs to add just its player records and keys. Records go through the same
 * player file functions in both directions, and editorNpc gives an NPC the item names that the
 * constructor's lists hold for its level.
 */
#include "editor_fixture.h"

#include "sample_world.h"
#include "text_file.h"

EditorFixture::EditorFixture() {
    // The path is that of the real scratch folder, while the files written below under it exist in
    // memory.
    run.editorDirectory = folder.path() + "/";
    host = folder.path() + "/host/";
    disk.makeFolder(host);
    run.config.wyrmholdPath = host;
    run.config.forestFightsPerDay = 10;
    std::vector<std::string> weapons, armors;
    // Line n of each list ends in n, so a name shows at once which line it was read from.
    for (int n = 1; n <= 15; ++n) {
        weapons.push_back("Blade " + std::to_string(n));
        armors.push_back("Coat " + std::to_string(n));
    }
    writeTextLines(disk, file("weapons.txt"), weapons);
    writeTextLines(disk, file("armor.txt"), armors);
}

void EditorFixture::writePlayers(const std::vector<PlayerRecord>& records) const {
    writePlayerFile(disk, host, records);
}

std::vector<PlayerRecord> EditorFixture::players() const {
    return readPlayerFile(disk, host);
}

std::vector<std::string> EditorFixture::lines(const std::string& name) const {
    return readTextLines(disk, file(name));
}

std::string EditorFixture::screenText() const {
    std::string text;
    for (int row = 1; row <= screenRows; ++row) {
        std::string line = console.row(row);
        // On a blank row the search finds nothing and returns npos; adding 1 wraps it to 0, so the
        // whole row is erased. Its line feed is still added, which keeps the row numbers of the
        // text intact.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

PlayerRecord editorNpc(const std::string& name, int level) {
    PlayerRecord npc = sampleNpc(name, level, false);
    // The level doubles as the item number, so it should lie within 1 to 15 to agree with the
    // lists.
    npc.weaponNumber = npc.armorNumber = static_cast<std::int16_t>(level);
    npc.weaponName = "Blade " + std::to_string(level);
    npc.armorName = "Coat " + std::to_string(level);
    return npc;
}

PlayerRecord editorHuman(const std::string& name) {
    PlayerRecord human = sampleHuman(name, 4);
    // Bytes the editor never reads: they must come back as they were.
    human.raw[75] = 0xAB;
    human.raw[230] = 0x5C;
    human.raw[20] = 'Z';
    return human;
}
