#include "activities.h"
#include "engine_run.h"
#include "forest.h"
#include "game_rules.h"
#include "news_and_bars.h"
#include "night_writes.h"
#include "numbers.h"
#include "text_file.h"

#include <array>

namespace {

// Weapons and armour share one price list; index n is the item an NPC holds now.
struct EquipmentStep {
    std::int32_t nextPrice; // what item n + 1 costs
    std::int32_t tradeIn;   // what item n is worth at the counter (half of it is paid)
};
constexpr std::array<EquipmentStep, bestItem + 1> equipment = {{
    {200, 0},
    {1000, 200},
    {3000, 1000},
    {10000, 3000},
    {30000, 10000},
    {100000, 30000},
    {150000, 100000},
    {200000, 150000},
    {400000, 200000},
    {1000000, 400000},
    {4000000, 1000000},
    {10000000, 4000000},
    {40000000, 10000000},
    {100000000, 40000000},
    {400000000, 200000000},
    {0, 0},
}};

// The master who lets an NPC of level L (index L - 1) rise to L + 1; the gains are the
// game's levelGains.
struct MasterStep {
    std::int32_t experienceNeeded; // the NPC needs more than this
    const char* master;
};
constexpr std::array<MasterStep, highestLevel - 1> masters = {{
    {100, "Halder"},
    {400, "Barak"},
    {1000, "Aragorn"},
    {4000, "Olodrin"},
    {10000, "Sand Tiger"},
    {40000, "Sparhawk"},
    {100000, "Atsuko Sensei"},
    {400000, "Aladdin"},
    {1000000, "Prince Caspian"},
    {4000000, "Gandalf"},
    {10000000, "Turgon"},
}};

// Moves money from one purse to the other; what the receiving field cannot hold stays
// where it was, so no gold is lost at the field's limit.
void moveMoney(std::int32_t& from, std::int32_t& to) {
    std::int32_t total = saturated<std::int32_t>(static_cast<long long>(to) + from);
    from = saturated<std::int32_t>(static_cast<long long>(from) - (total - to));
    to = total;
}

const ItemNames& itemList(FileSystem& fs, std::optional<ItemNames>& list, const std::string& file) {
    if (!list) list = loadItemNames(fs, file);
    return *list;
}

// Buys item n + 1 of one kind when the NPC can pay for it; false when it cannot.
bool buyNext(PlayerRecord& npc, std::int16_t& number, std::int16_t& stat) {
    int n = number;
    // Numbers outside the price list (a damaged record) buy nothing.
    if (n < 0 || n >= bestItem) return false;
    const EquipmentStep& now = equipment[static_cast<std::size_t>(n)];
    if (npc.gold < now.nextPrice) return false;
    number = static_cast<std::int16_t>(n + 1);
    addSaturated(npc.gold, now.tradeIn / 2);
    npc.gold -= now.nextPrice;
    addSaturated(stat, gearBonus[static_cast<std::size_t>(n + 1)] -
                           gearBonus[static_cast<std::size_t>(n)]);
    return true;
}

} // namespace

void spendStatPoints(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    while (npc.statPoints >= 1) {
        switch (run.random.draw(3)) {
        case 0:
            addSaturated(npc.hitPoints, 1);
            break;
        case 1:
            addSaturated(npc.defense, 1);
            break;
        default:
            addSaturated(npc.strength, 1);
            break;
        }
        --npc.statPoints;
    }
}

void buyEquipment(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    if (npc.weaponNumber == bestItem) return;
    moveMoney(npc.bank, npc.gold);
    if (npc.weaponNumber >= npc.armorNumber) {
        if (!buyNext(npc, npc.armorNumber, npc.defense)) return;
        run.events.bought(run.turn.record, Item::armor, npc.armorNumber);
        npc.armorName =
            itemName(itemList(run.fs(), run.nightFiles.armorNames, run.enginePath("armor.txt")),
                     npc.armorNumber);
    } else {
        if (!buyNext(npc, npc.weaponNumber, npc.strength)) return;
        run.events.bought(run.turn.record, Item::weapon, npc.weaponNumber);
        npc.weaponName =
            itemName(itemList(run.fs(), run.nightFiles.weaponNames, run.enginePath("weapons.txt")),
                     npc.weaponNumber);
    }
}

void trainWithMaster(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    if (npc.level < 1 || npc.level >= highestLevel) return;
    const std::size_t index = static_cast<std::size_t>(npc.level - 1);
    const MasterStep& step = masters[index];
    if (npc.experience <= step.experienceNeeded) return;
    ++npc.level;
    addSaturated(npc.hitPointsMax, levelGains[index].hitPointsMax);
    addSaturated(npc.strength, levelGains[index].strength);
    addSaturated(npc.defense, levelGains[index].defense);
    run.events.levelUp(run.turn.record, npc);
    receiveMagic(run);
    if (run.logSwitches.logMasterWins) {
        postNews(run, {cutText("`.  `0" + npc.name + " `2has beaten `%" + step.master + "`2!",
                               newsWidth)});
    }
}

void depositInBank(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    moveMoney(npc.gold, npc.bank);
    const long long protection = 400LL * npc.level;
    if (npc.bank <= protection) {
        run.events.banked(run.turn.record, 0);
        return;
    }
    npc.bank = saturated<std::int32_t>(npc.bank - protection);
    npc.protectionFlag = protectedFlag;
    run.events.banked(run.turn.record, protection);
}
