/*
 * Plays an NPC's turns in the forest, where each turn is one draw that brings either a small gift
 * or a monster. fightInForest sends 20 of its 25 draws to fightMonster, which takes a monster from
 * the night's copy of lenemy.dat, lets the two exchange blows, and then pays the winner or hands
 * the death to killedInForest. The loop goes on only while run.turn.alive holds.
 */
#include "forest.h"
#include "game_rules.h"

#include "activities.h"
#include "combat.h"
#include "engine_run.h"
#include "fight_phrases.h"
#include "io_error.h"
#include "news_and_bars.h"
#include "night_writes.h"
#include "numbers.h"
#include "text_file.h"

#include <algorithm>
#include <cerrno>

namespace {

// Only the first nine monsters of a level's block ever come out of the forest.
constexpr int monstersUsed = 9;

std::string monsterFilePath(const EngineRun& run) {
    return run.hostDirectory() + "lenemy.dat";
}

// The file is read on first use and kept in run.nightFiles, so later fights share one list and
// must not change it.
const std::vector<Monster>& monsterFile(EngineRun& run) {
    if (!run.nightFiles.monsters)
        run.nightFiles.monsters = readMonsterFile(run.fs(), monsterFilePath(run));
    return *run.nightFiles.monsters;
}

// Monster number pick (1 to 9) of the level's block.
const Monster& monsterOfLevel(EngineRun& run, const std::vector<Monster>& monsters, int level,
                              int pick) {
    // Records count from 1: level 1 with pick 9 is record 9, at index 8. The level is widened
    // before the arithmetic, and a level below 1 is refused because its record could fall before
    // the list.
    long long record = (static_cast<long long>(level) - 1) * monsterLayout::perLevel + pick;
    if (level < 1 || record > static_cast<long long>(monsters.size()))
        throwParseError("read", monsterFilePath(run),
                        "no monster " + std::to_string(pick) + " for level " +
                            std::to_string(level),
                        exitEmptyFile);
    return monsters[static_cast<std::size_t>(record - 1)];
}

void killedInForest(EngineRun& run, const Monster& monster) {
    // The death is settled before the log switch is looked at, so switching the news off hides
    // only the headline and phrase.
    npcDies(run, DeathCause::monster);
    const PlayerRecord& npc = run.npc();
    if (!run.logSwitches.logMonsterKills) return;
    std::string headline =
        "`.  `0" + monster.name + " `2has killed `5" + npc.name + " `2in the Forest!";
    std::string phrase = fightPhraseLine(run, "normsay.dat", monster.name, npc.name);
    postNews(run, {cutText(headline, newsWidth), phrase});
}

} // namespace

void fightInForest(EngineRun& run) {
    run.turn.alive = true;
    // Turns granted by event 8 go to the NPCs after this one.
    const int turns = run.forestFightsPerDay();
    for (int turn = 1; turn <= turns; ++turn) {
        PlayerRecord& npc = run.npc();
        // The refill stands before the alive test, so hit points are full again even when the loop
        // ends here.
        npc.hitPoints = npc.hitPointsMax;
        if (!run.turn.alive) return;
        switch (run.random.draw(25)) {
        case 5:
            addSaturated(npc.statPoints, 1);
            break;
        case 6:
            receiveMagic(run);
            break;
        case 7:
            // At level 5 this is 5 * 5 * 300 = 7500 gold.
            addSaturated(npc.gold, static_cast<long long>(npc.level) * npc.level * 300);
            break;
        case 8:
            ++run.growth.forestFightsPerDay;
            break;
        case 10:
            addSaturated(npc.charm, 1);
            break;
        default:
            fightMonster(run, npc.level);
            break;
        }
    }
}

void fightMonster(EngineRun& run, int level) {
    PlayerRecord& npc = run.npc();
    npc.hitPoints = npc.hitPointsMax;
    const std::vector<Monster>& monsters = monsterFile(run);
    int pick = 1 + run.random.draw(monstersUsed);
    const Monster& monster = monsterOfLevel(run, monsters, level, pick);
    run.events.fight(FightKind::monster, monster.name);

    // A negative strength strikes as none at all, so every blow wears the monster down.
    Fighter hero{std::max<long long>(npc.strength, 0), npc.defense, npc.hitPoints, true};
    Fighter enemy{monster.strength, 0, monster.hitPoints, false};
    FightResult result = exchangeBlows(run, hero, enemy).result;
    // The blows wear down the Fighter values, so the NPC's remaining hit points must be copied
    // back; the monster's are dropped, leaving the shared list whole for the next fight.
    npc.hitPoints = static_cast<std::int16_t>(hero.hitPoints);

    // Any result other than won or lost brings neither reward nor death.
    if (result == FightResult::won) {
        addSaturated(npc.experience, monster.experience);
        addSaturated(npc.gold, monster.gold);
    } else if (result == FightResult::lost) {
        killedInForest(run, monster);
    }
}

void receiveMagic(EngineRun& run) {
    if (run.random.draw(8) != 2) return;
    run.events.magicReceived(run.turn.record);
    PlayerRecord& npc = run.npc();
    // A mastered class hands the training on to the next one, which may gain from it at once.
    for (int charClass = 1; charClass <= 3; ++charClass) {
        // The class is compared afresh on each pass: class 1 at skill 40 becomes 2, and the next
        // pass trains 2. Class 3 wraps to 1 after that pass is over, so it gains nothing this
        // time.
        if (npc.charClass != charClass) continue;
        std::int8_t& skill = npc.classSkill[static_cast<std::size_t>(charClass - 1)];
        if (skill < 40)
            ++skill;
        else
            npc.charClass = static_cast<std::uint8_t>(charClass % 3 + 1);
    }
}

std::vector<Monster> readMonsterFile(FileSystem& fs, const std::string& path) {
    std::string bytes = readWholeFile(fs, path);
    std::vector<Monster> monsters;
    // With 239-byte records, 500 bytes give two, at 0 and 239; a file shorter than one record
    // gives an empty list.
    for (std::size_t at = 0; at + monsterLayout::recordSize <= bytes.size();
         at += monsterLayout::recordSize)
        monsters.push_back(decodeMonster(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at));
    return monsters;
}
