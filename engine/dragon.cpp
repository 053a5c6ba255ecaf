#include "activities.h"
#include "combat.h"
#include "engine_run.h"
#include "game_rules.h"
#include "news_and_bars.h"
#include "night_writes.h"
#include "numbers.h"
#include "text_file.h"

#include <algorithm>

namespace {

constexpr std::int16_t dragonHitPoints = 11250;
constexpr std::int16_t dragonStrength = 1000;

void winGame(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    run.events.dragonKill(run.turn.record, npc);
    if (run.logSwitches.logGameWins) {
        postNews(run, {cutText("      `.  `%" + npc.name +
                                   " `2has slain the `4Red Dragon`2 and become a hero.",
                               newsWidth)});
    }
    // A hero starts over with a stick and a coat but keeps experience and money, so the
    // master may raise it again the same day.
    npc.strength = 10;
    npc.defense = 10;
    npc.hitPointsMax = 10;
    npc.hitPoints = 10;
    npc.level = 1;
    npc.armorNumber = 1;
    npc.weaponNumber = 1;
    npc.weaponName = "Stick";
    npc.armorName = "Coat";
    announceIfTalkative(run, run.popupTexts.gameWinText);
}

} // namespace

void fightDragon(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    if (npc.level != highestLevel) return;
    // A negative strength strikes as none, so the dragon always falls in the end.
    Fighter hero{std::max<long long>(npc.strength, 0), npc.defense, npc.hitPoints, true};
    Fighter dragon{dragonStrength, 0, dragonHitPoints, true};
    run.events.fight(FightKind::dragon, "Red Dragon");
    FightResult result = exchangeBlows(run, hero, dragon).result;
    npc.hitPoints = static_cast<std::int16_t>(hero.hitPoints);
    if (result == FightResult::won)
        winGame(run);
    else if (result == FightResult::lost)
        npcDies(run, DeathCause::dragon);
}
