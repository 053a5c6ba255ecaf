#pragma once
// The rules every fight of the night shares, the forest's, the dragon's and the player
// fights': the power move, the blow, the exchange of blows and the NPC's death.

#include <cstdint>

struct EngineRun;
enum class DeathCause;

// A blow is a power move when 1 + a draw over its chances gives this number.
constexpr int powerMoveNumber = 7;
// The usual chances of a power move: one in twenty.
constexpr int powerMoveChances = 20;

// Blows whose damage is zero or negative heal, and a monster may have more hit points than
// any blow will wear down in a night. An NPC's hit points fit 16 bits, so a fight in which
// the NPC takes at least one point per exchange is decided before this; any longer fight
// is broken off.
constexpr long exchangesBeforeBreakOff = 32768;

// One side of a fight. Hit points are counted in the width of the field they come from.
struct Fighter {
    long long strength = 0;
    long long defense = 0;
    std::int32_t hitPoints = 0;
    bool sixteenBitHitPoints = true; // a player's or the dragon's; a monster's are 32 bits
};

struct FightRules {
    int powerMoveChances = ::powerMoveChances;
};

enum class FightResult { won, lost, brokenOff };

struct FightOutcome {
    FightResult result = FightResult::brokenOff;
    std::int16_t lastPowerMoveDamage = 0; // of the NPC's blows; 0 when it made none
};

// True when the blow about to be struck is a power move.
bool powerMove(EngineRun& run, int chances = powerMoveChances);
// The damage of a blow before it lands: the strength less a fifth, and the roll, doubled on
// a power move, less the defender's defence.
long long blowDamage(long long strength, long long roll, bool power, long long defense);
// Exchanges of blows, the NPC striking first, until a side is below 1 hit point after both
// blows; the NPC wins also when both fall in the same exchange.
FightOutcome exchangeBlows(EngineRun& run, Fighter& npc, Fighter& opponent,
                           const FightRules& rules = {});
// The NPC falls: it loses a tenth of its experience and the gold it carries, is marked dead
// and does nothing more today.
void npcDies(EngineRun& run, DeathCause cause);
