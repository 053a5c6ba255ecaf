/*
 * Builds a small, repeatable game installation on disk or in a test's file system: player records,
 * monsters, phrase and bar files, letters and the engine's configuration. makeSampleWorld drives
 * the work. It fills one vector of records, humans first and NPCs after, with sampleHuman and
 * sampleNpc, and writes it through writePlayerFile. The same vector later supplies the sender
 * names for humanLetter, so the records must exist before the mail, and their order settles the
 * mailbox numbers. No randomness is involved: levels, names, gear and letters all follow from loop
 * indexes, so the same options give the same contents.
 */
#include "sample_world.h"
#include "real_file_system.h"

#include "default_files.h"
#include "game_rules.h"
#include "mail_files.h"
#include "monster_file.h"
#include "news_and_bars.h"
#include "player_record.h"
#include "text_file.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

// The position in this list is the monster's place within its level, so reordering it changes
// which kind is the weakest. The bar talk below mentions a Bog Boar and Thorn Wights, which are
// names these two lists produce.
const char* const monsterKinds[11] = {"Newt",     "Boar",     "Wight", "Troll",    "Harpy", "Ghoul",
                                      "Basilisk", "Wyrmling", "Ogre",  "Revenant", "Gorgon"};
const char* const levelAdjectives[12] = {"Mossy",  "Bog",   "Thorn", "Ashen",  "Howling", "Grave",
                                         "Cinder", "Frost", "Iron",  "Shadow", "Storm",   "Elder"};
// Per level: strength, hit points, gold and experience of the weakest monster; the
// others of the level give up to twice as much.
struct LevelScale {
    // These are the values of the monster at index 0; monsterFile scales them up for the rest of
    // the level.
    int strength, hitPoints, gold, experience;
};
// Monsters a fresh NPC of the level can beat most of the time, and whose gold buys its next
// piece of gear every night or two. Their experience is what the master asks for the next
// level spread over four nights of forest wins at the first levels and up to twelve at the
// last, so an NPC stands before the dragon after two or three months, in gear that can beat
// it: with one purchase a night, an NPC that rose a level a night met the dragon in its
// seventh weapon and armour and died to it every night from then on.
const LevelScale levelScales[12] = {{3, 12, 80, 2},
                                    {10, 18, 250, 7},
                                    {17, 26, 700, 11},
                                    {27, 38, 2000, 45},
                                    {46, 53, 5000, 80},
                                    {75, 77, 12000, 350},
                                    {118, 119, 25000, 630},
                                    {185, 179, 60000, 2850},
                                    {300, 269, 150000, 5200},
                                    {450, 400, 400000, 24000},
                                    {675, 580, 1000000, 48000},
                                    {975, 820, 2500000, 100000}};

// Lays the records end to end without header or separator, level by level, so a monster's place in
// the file follows from its level and its index alone.
std::string monsterFile() {
    std::string bytes;
    for (int level = 1; level <= highestLevel; ++level) {
        // Levels count from 1 and the tables from 0. Both per-level tables have twelve rows, so
        // highestLevel may not exceed 12 without new rows.
        const LevelScale& scale = levelScales[level - 1];
        // The index also picks from monsterKinds, so perLevel may not exceed its eleven entries.
        for (int i = 0; i < monsterLayout::perLevel; ++i) {
            // A new zeroed buffer for each monster, so nothing of the previous record can carry
            // over into bytes the encoder does not set.
            std::array<std::uint8_t, monsterLayout::recordSize> record{};
            Monster monster;
            monster.name = std::string(levelAdjectives[level - 1]) + " " + monsterKinds[i];
            // Multiplying before dividing keeps the growth in whole numbers; i / 16 on its own
            // would be 0 for every kind. At level 1 the last kind (i = 10) gets strength 3 + 30 /
            // 16 = 4, gold 80 + 800 / 8 = 180, experience 2 + 20 / 8 = 4 and 12 + 120 / 16 = 19
            // hit points. Gold and experience climb twice as fast as strength and hit points.
            monster.strength = scale.strength + scale.strength * i / 16;
            monster.gold = scale.gold + scale.gold * i / 8;
            monster.experience = scale.experience + scale.experience * i / 8;
            monster.hitPoints = scale.hitPoints + scale.hitPoints * i / 16;
            encodeMonster(monster, record.data());
            bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
        }
    }
    return bytes;
}

std::vector<std::string> phraseFile(const std::string& title,
                                    const std::vector<std::string>& phrases) {
    // The second line is the number of phrases, taken from the list itself, so adding or removing
    // a phrase below keeps the count right.
    std::vector<std::string> lines = {title, std::to_string(phrases.size())};
    lines.insert(lines.end(), phrases.begin(), phrases.end());
    return lines;
}

// The gear and the names of the shipped lists, so the demo speaks the installation's words.
const std::vector<std::string>& weaponNames() {
    // Loaded on the first call and kept for the rest of the run, so the returned reference stays
    // valid and no list is read during program start-up.
    static const std::vector<std::string> names = shippedLines("weapons.txt");
    return names;
}
const std::vector<std::string>& armorNames() {
    static const std::vector<std::string> names = shippedLines("armor.txt");
    return names;
}
const std::vector<std::string>& poolNames() {
    static const std::vector<std::string> names = shippedLines("names.txt");
    return names;
}

const std::vector<std::string> humanNames = {"Tobin Ashgrove",   "Mira Kestrel", "Jory Fallow",
                                             "Anwen Blackbrook", "Hal Dunmore",  "Sefa Lind",
                                             "Piet Rowe",        "Gwyn Larch"};

// A bar file: each entry a speaker line and a speech line.
std::vector<std::string>
barWindow(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Two lines per entry, so the nine entries of each bar file below become eighteen lines.
    std::vector<std::string> lines;
    for (const auto& [speaker, speech] : entries) {
        lines.push_back("  `%" + speaker + ":");
        lines.push_back("  `2" + speech);
    }
    return lines;
}

// Letter n from a human player: a note with words the reply table knows, or a romantic
// request in the layout the host game writes.
std::vector<std::string> humanLetter(int senderRecord, const PlayerRecord& sender, int n) {
    static const std::vector<std::vector<std::string>> notes = {
        {"  `%Hello there, how goes the hunting?", "  `%Meet me at the inn."},
        {"  `%Have you seen the dragon? I have a plan.", "  `%Write back."},
        {"  `%You still owe me gold from last night."},
        {"  `%Care to fight me at dawn?", "  `%Or are you scared?"},
        {"  `%The weather is fine today."}};
    // Paired by index with requestWords: the code in the last line of a letter and the sentence in
    // its body must stay in step.
    static const char* const requests[] = {"`T", "`Y", "`U", "`I"};
    static const char* const requestWords[] = {"is flirting with you!", "wants a kiss!",
                                               "wants to treat you to dinner!",
                                               "wants to spend the night with you!"};
    // Even n gives a note and odd n a request, and halving n walks through each list without
    // skipping. So n = 0, 2, 4 are notes 0, 1, 2, while n = 1, 3, 5 are requests 0, 1, 2; n = 9
    // has k = 4 and wraps to request 0.
    std::size_t k = static_cast<std::size_t>(n / 2);
    if (n % 2 == 0) return noteLines(senderRecord, sender, notes[k % notes.size()]);
    std::size_t r = k % 4;
    return {"  `2Romantic Message From `0" + sender.name + "`2!",
            noteSeparator,
            "  `2" + sender.name + " " + requestWords[r],
            "  `2",
            std::string(requests[r]) + std::to_string(senderRecord - 1),
            ""};
}

} // namespace

// Builds a record as if the player had risen to this level step by step: starting values, plus the
// gains of every level passed, plus the bonus of the gear carried.
PlayerRecord sampleHuman(const std::string& name, int level) {
    PlayerRecord r;
    r.name = name;
    r.realName = "Sysop's friend " + name;
    r.level = static_cast<std::int16_t>(level);
    // Gear runs one item ahead of the level, up to the best there is: a level 1 player carries
    // item 2. Weapon and armour share the number, so one bonus serves both strength and defense.
    int gear = std::min(bestItem, level + 1);
    const std::int32_t bonus = gearBonus[static_cast<std::size_t>(gear)];
    int hitPoints = 20, strength = 10 + bonus, defense = 1 + bonus;
    // Gains belong to the step out of a level, so level 1 adds none and level 3 adds entries 0 and
    // 1. The second condition stops the walk at the last level even if a higher one is passed in.
    for (int step = 1; step < level && step < highestLevel; ++step) {
        const LevelGain& gain = levelGains[static_cast<std::size_t>(step - 1)];
        hitPoints += gain.hitPointsMax;
        strength += gain.strength;
        defense += gain.defense;
    }
    // The sums are made in int and narrowed only here, so the totals have to fit in 16 bits. The
    // player starts with full hit points.
    r.hitPointsMax = r.hitPoints = static_cast<std::int16_t>(hitPoints);
    r.strength = static_cast<std::int16_t>(strength);
    r.defense = static_cast<std::int16_t>(defense);
    r.weaponNumber = r.armorNumber = static_cast<std::int16_t>(gear);
    // Item numbers start at 1 and the name lists at 0, while gearBonus above is indexed by the
    // item number itself.
    r.weaponName = weaponNames()[static_cast<std::size_t>(gear - 1)];
    r.armorName = armorNames()[static_cast<std::size_t>(gear - 1)];
    // Wealth and experience grow at different rates: level 5 has 7500 gold, 5000 in the bank and
    // 6250 experience.
    r.gold = 300 * level * level;
    r.bank = 1000 * level;
    r.experience = 50 * level * level * level;
    r.charm = static_cast<std::int16_t>(3 + level);
    // Classes run from 1 to 3, and the skill goes into that class's own slot, counted from 0.
    // Level 4 gives class 2 and a skill of 12 in slot 1. The skill is stored in 8 bits, which
    // holds up to level 42.
    r.charClass = static_cast<std::uint8_t>(1 + level % 3);
    r.classSkill[r.charClass - 1] = static_cast<std::int8_t>(level * 3);
    r.hostLinkA = -1;
    r.sex = level % 2 == 0 ? femaleSex : maleSex;
    return r;
}

// Starts from the human of the same level, so both have equal stats and gear, then overwrites the
// real name with the NPC marker and sets the temperament meters.
PlayerRecord sampleNpc(const std::string& name, int level, bool eager) {
    PlayerRecord r = sampleHuman(name, level);
    r.realName = npcMarker;
    // Without eager the meters vary with the level: the first two stay within 1 to 5 and romance
    // within 5 to 10. Level 4 gives 5, 2 and 9. Eager NPCs get the top of each range.
    r.bloodLevel = eager ? 5 : static_cast<std::int8_t>(1 + level % 5);
    r.talkativeLevel = eager ? 5 : static_cast<std::int8_t>(1 + (level + 2) % 5);
    r.romanceLevel = eager ? 10 : static_cast<std::int8_t>(5 + level % 6);
    return r;
}

void writePlayerFile(FileSystem& fs, const std::string& directory,
                     const std::vector<PlayerRecord>& records) {
    std::string bytes;
    // One buffer serves all records and is not cleared between them, so encodePlayerRecord has to
    // set every byte of it.
    std::array<std::uint8_t, playerRecordSize> buffer;
    for (const PlayerRecord& record : records) {
        encodePlayerRecord(record, buffer.data());
        bytes.append(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    }
    // The whole file goes out in one call after all records are encoded; an earlier file is
    // replaced, not added to.
    replaceWholeFile(fs, playerFilePath(fs, directory), bytes);
}

SampleWorld makeSampleWorld(const std::string& folder, const SampleWorldOptions& options) {
    // A scratch world: its files need no guard against a crash.
    RealFileSystem scratch(false, playerFileName);
    return makeSampleWorld(scratch, folder, options);
}

SampleWorld makeSampleWorld(FileSystem& scratch, const std::string& folder,
                            const SampleWorldOptions& options) {
    SampleWorld world;
    // Works out the path as text only, so it creates nothing and suits an in-memory file system
    // too. A relative folder is taken from the current directory.
    world.root = std::filesystem::absolute(folder).lexically_normal().string();
    // Normalizing keeps a trailing slash, which would otherwise double up in the two directories
    // below.
    if (world.root.back() == '/') world.root.pop_back();
    world.hostDirectory = world.root + "/wyrmhold/";
    world.engineDirectory = world.root + "/brevock/";
    scratch.makeFolder(world.hostDirectory);
    scratch.makeFolder(world.engineDirectory);
    const std::string& host = world.hostDirectory;
    const std::string& engine = world.engineDirectory;

    std::vector<PlayerRecord> records;
    // Levels step by three and repeat after four players: 1, 4, 7, 10, 1. There are eight names,
    // so from the ninth player on the index is added to keep them apart, as in "Tobin Ashgrove 8".
    for (int i = 0; i < options.humans; ++i)
        records.push_back(
            sampleHuman(humanNames[i % humanNames.size()] +
                            (i >= static_cast<int>(humanNames.size()) ? " " + std::to_string(i)
                                                                      : std::string()),
                        1 + (i * 3) % 12));
    // Pool names are cut to 12 characters to leave room for the number, which keeps NPCs distinct
    // when the pool wraps round. Levels go from 1 to 12 and start over with the thirteenth NPC.
    for (int i = 0; i < options.npcs; ++i)
        records.push_back(
            sampleNpc(poolNames()[static_cast<std::size_t>(i) % poolNames().size()].substr(0, 12) +
                          " " + std::to_string(i + 1),
                      1 + i % 12, options.eagerNpcs));
    // The same day goes into time.dat below, so every player has last played on the world's
    // current day.
    for (PlayerRecord& record : records)
        record.lastDayPlayed = options.dayNumber;
    writePlayerFile(scratch, host, records);

    writeTextLines(scratch, host + "time.dat", {std::to_string(options.dayNumber)});
    replaceWholeFile(scratch, host + "lenemy.dat", monsterFile());
    writeTextLines(scratch, host + "normsay.dat",
                   phraseFile("Forest deaths", {"`e left `g face down in the bracken.",
                                                "`e came through the fog, and `g never saw it.",
                                                "Thanks to `e, the crows will feast on `g tonight.",
                                                "`e made short work of poor `g.",
                                                "`e did the rest once `g tripped over a root."}));
    writeTextLines(scratch, host + "goodsay.dat",
                   phraseFile("Victories", {"`e begged for mercy, but `g had none to give.",
                                            "`e lay still while `g laughed.",
                                            "`e will think twice before crossing `g again.",
                                            "Steel rang, and `e fell before `g."}));
    writeTextLines(scratch, host + "badsay.dat",
                   phraseFile("Defeats", {"`e swatted `g like a summer fly.",
                                          "`e taught `g not to pick fights.",
                                          "`e sent `g back to the inn in a barrow."}));
    writeTextLines(scratch, host + "lognow.txt", {"`%  The news of Wyrmhold", newsDivider});
    // Full windows of nine entries, so the NPCs' "%1" to "%9" always name somebody.
    writeTextLines(scratch, host + "bar.txt",
                   barWindow({{"Tobin Ashgrove", "Another round for the house!"},
                              {"Mira Kestrel", "Keep your coin, Tobin."},
                              {"Jory Fallow", "Has anyone seen a Bog Boar this big?"},
                              {"Anwen Blackbrook", "`#Brannoc sings only sad songs tonight."},
                              {"Tobin Ashgrove", "Then sing him a happy one, Anwen."},
                              {"Hal Dunmore", "I lost my helmet in the Thorn Wights' den."},
                              {"Mira Kestrel", "It suits you better without."},
                              {"Jory Fallow", "`$Drinks are on Hal!"},
                              {"Hal Dunmore", "They are not."}}));
    writeTextLines(scratch, host + "darkbar.txt",
                   barWindow({{"Hal Dunmore", "Who left the door open? It smells of trolls."},
                              {"Anwen Blackbrook", "That is no troll, that is Jory."},
                              {"Jory Fallow", "`@Say that in the forest, Anwen."},
                              {"Mira Kestrel", "Hush, both of you. Someone is listening."},
                              {"Hal Dunmore", "Let them listen."},
                              {"Tobin Ashgrove", "I hear the Red Dragon has woken."},
                              {"Anwen Blackbrook", "You hear a lot of things, Tobin."},
                              {"Mira Kestrel", "Most of them in here."},
                              {"Jory Fallow", "Another jug, and less talk."}}));

    // Letters from the human players: mailPerNpc in every NPC's mailbox, and two in each of
    // the first few mailboxes after the humans, for the NPCs orvane adds there.
    int mailboxes = std::max(options.npcs, options.humans > 0 ? options.lettersForNewNpcs : 0);
    // NPC i is record humans + i + 1, which is also its mailbox number: with five humans the first
    // NPC's is 6. With 3 NPCs, mailPerNpc 4 and lettersForNewNpcs 8, mailboxes 0 to 2 get four
    // letters and 3 to 7 get two.
    for (int i = 0; i < mailboxes; ++i) {
        // Without human players nobody writes.
        int count = options.humans == 0                          ? 0
                    : i < options.npcs && options.mailPerNpc > 0 ? options.mailPerNpc
                    : i < options.lettersForNewNpcs              ? 2
                                                                 : 0;
        for (int m = 0; m < count; ++m) {
            // Senders take turns, counted from 1 as records are. The zero count without humans
            // also keeps this remainder from dividing by zero. As i + m is the letter number too,
            // the letters in a mailbox alternate between notes and requests.
            int sender = 1 + (i + m) % options.humans;
            appendMail(scratch, host, options.humans + i + 1,
                       humanLetter(sender, records[static_cast<std::size_t>(sender - 1)], i + m));
        }
    }

    // The values have no labels, so their order carries the meaning. The fourth line is the host
    // directory, which ties the engine directory to this world.
    writeTextLines(scratch, engine + "brevock.cfg",
                   {"10", "3", "2", host, "", "", "", "1", "2", "TRUE", "TRUE"});
    for (const ShippedFile& file : shippedFiles())
        writeShippedFile(scratch, engine, file.name);
    writeTextLines(scratch, engine + "npcbull.cfg",
                   {host, "npcrank.ans", "npcrank.txt", "plrank.ans", "plrank.txt"});
    return world;
}
