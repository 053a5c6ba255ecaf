/*
 * Plays fights blow by blow on Fighter copies and applies an NPC's death to its record.
 * exchangeBlows changes only the Fighters it is given, so callers carry hit points back to the
 * record and call npcDies on a loss.
 */
#include "combat.h"

#include "engine_run.h"
#include "numbers.h"

namespace {

// Works in 64 bits and then clamps to the field's width, so healing cannot wrap: 32000 hit points
// and a damage of -1000 give 32767.
void takeDamage(Fighter& fighter, long long damage) {
    long long left = static_cast<long long>(fighter.hitPoints) - damage;
    fighter.hitPoints =
        fighter.sixteenBitHitPoints ? saturated<std::int16_t>(left) : saturated<std::int32_t>(left);
}

// One blow; returns its damage and whether it was a power move.
long long strike(EngineRun& run, const Fighter& attacker, Fighter& defender,
                 const FightRules& rules, bool& power) {
    // The power move is drawn before the roll; swapping them would change every fight of a seeded
    // run.
    power = powerMove(run, rules.powerMoveChances);
    long long roll = 1 + run.random.draw(run.playerCount());
    long long damage = blowDamage(attacker.strength, roll, power, defender.defense);
    takeDamage(defender, damage);
    if (power && run.events.wants(NightEvent::powerMove)) run.events.powerMove();
    return damage;
}

} // namespace

bool powerMove(EngineRun& run, int chances) {
    return 1 + run.random.draw(chances) == powerMoveNumber;
}

// The fifth is rounded by integer division: strength 17, roll 4 and defence 5 give 17 - 3 + 4 - 5
// = 13, or 36 - 5 = 31 on a power move.
long long blowDamage(long long strength, long long roll, bool power, long long defense) {
    long long blow = strength - strength / 5 + roll;
    return (power ? blow * 2 : blow) - defense;
}

FightOutcome exchangeBlows(EngineRun& run, Fighter& npc, Fighter& opponent,
                           const FightRules& rules) {
    FightOutcome outcome;
    const bool blowsHeard = run.events.wants(NightEvent::blowStruck);
    for (long exchange = 0; exchange < exchangesBeforeBreakOff; ++exchange) {
        bool power = false;
        long long damage = strike(run, npc, opponent, rules, power);
        if (power) outcome.lastPowerMoveDamage = saturated<std::int16_t>(damage);
        if (blowsHeard) run.events.blowStruck(Striker::npc, npc.hitPoints, opponent.hitPoints);
        strike(run, opponent, npc, rules, power);
        if (blowsHeard) run.events.blowStruck(Striker::opponent, npc.hitPoints, opponent.hitPoints);
        if (opponent.hitPoints < 1) {
            outcome.result = FightResult::won;
            return outcome;
        }
        if (npc.hitPoints < 1) {
            outcome.result = FightResult::lost;
            return outcome;
        }
    }
    return outcome;
}

// Below 10 experience nothing is lost; 95 becomes 86. The event comes last, so listeners see the
// record after the losses.
void npcDies(EngineRun& run, DeathCause cause) {
    PlayerRecord& npc = run.npc();
    npc.experience -= npc.experience / 10;
    npc.gold = 0;
    npc.dead = deadFlag;
    run.turn.alive = false;
    run.events.death(run.turn.record, npc, cause);
}
