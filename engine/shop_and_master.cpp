#include "activities.h"
#include "engine_run.h"
#include "forest.h"
#include "news_and_bars.h"
#include "numbers.h"
#include "status_screen.h"
#include "text_file.h"

#include <array>

namespace {

// Weapons and armour share one price list; index n is the item an NPC holds now.
struct EquipmentStep {
    std::int32_t nextPrice; // what item n + 1 costs
    std::int32_t tradeIn;   // what item n is worth at the counter (half of it is paid)
    std::int32_t bonus;     // what item n adds to strength or defence
};
constexpr int bestItem = 15;
constexpr std::array<EquipmentStep, bestItem + 1> equipment = {{
    {200, 0, 0},
    {1000, 200, 1},
    {3000, 1000, 3},
    {10000, 3000, 10},
    {30000, 10000, 15},
    {100000, 30000, 25},
    {150000, 100000, 35},
    {200000, 150000, 50},
    {400000, 200000, 75},
    {1000000, 400000, 100},
    {4000000, 1000000, 150},
    {10000000, 4000000, 225},
    {40000000, 10000000, 300},
    {100000000, 40000000, 400},
    {400000000, 200000000, 600},
    {0, 0, 1000},
}};

// The master who lets an NPC of level L (index L - 1) rise to L + 1.
struct MasterStep {
    std::int32_t experienceNeeded; // the NPC needs more than this
    const char* master;
    std::int16_t hitPointsMax, strength, defense;
};
constexpr std::array<MasterStep, highestLevel - 1> masters = {{
    {100, "Halder", 10, 5, 2},
    {400, "Barak", 15, 7, 3},
    {1000, "Aragorn", 20, 10, 5},
    {4000, "Olodrin", 30, 12, 10},
    {10000, "Sand Tiger", 50, 20, 15},
    {40000, "Sparhawk", 75, 35, 22},
    {100000, "Atsuko Sensei", 100, 50, 37},
    {400000, "Aladdin", 185, 75, 60},
    {1000000, "Prince Caspian", 250, 110, 80},
    {4000000, "Gandalf", 350, 150, 120},
    {10000000, "Turgon", 550, 200, 150},
}};

// Moves money from one purse to the other; what the receiving field cannot hold stays
// where it was, so no gold is lost at the field's limit.
void moveMoney(std::int32_t& from, std::int32_t& to) {
    std::int32_t total = saturated<std::int32_t>(static_cast<long long>(to) + from);
    from = saturated<std::int32_t>(static_cast<long long>(from) - (total - to));
    to = total;
}

const ItemNames& itemList(std::optional<ItemNames>& list, const std::string& file) {
    if (!list) list = loadItemNames(file);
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
    addSaturated(stat, equipment[static_cast<std::size_t>(n + 1)].bonus - now.bonus);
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
        showBuying(run.console,
                   "Bought Armor Number " + std::to_string(npc.armorNumber) + std::string(15, ' '));
        npc.armorName =
            itemName(itemList(run.armorNames, run.enginePath("armor.txt")), npc.armorNumber);
    } else {
        if (!buyNext(npc, npc.weaponNumber, npc.strength)) return;
        showBuying(run.console, "Bought Weapon Number " + std::to_string(npc.weaponNumber) + "!");
        npc.weaponName =
            itemName(itemList(run.weaponNames, run.enginePath("weapons.txt")), npc.weaponNumber);
    }
}

void trainWithMaster(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    if (npc.level < 1 || npc.level >= highestLevel) return;
    const MasterStep& step = masters[static_cast<std::size_t>(npc.level - 1)];
    if (npc.experience <= step.experienceNeeded) return;
    ++npc.level;
    addSaturated(npc.hitPointsMax, step.hitPointsMax);
    addSaturated(npc.strength, step.strength);
    addSaturated(npc.defense, step.defense);
    receiveMagic(run);
    if (run.logSwitches.logMasterWins)
        writeNews(run.hostDirectory(),
                  {cutText("`.  `0" + npc.name + " `2has beaten `%" + step.master + "`2!", 80)});
}

void depositInBank(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    moveMoney(npc.gold, npc.bank);
    const long long protection = 400LL * npc.level;
    if (npc.bank <= protection) return;
    npc.bank = saturated<std::int32_t>(npc.bank - protection);
    npc.protectionFlag = 5;
    showOther(run.console, "Deposited Money" + std::string(50, ' '), 14);
}
