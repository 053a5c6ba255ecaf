#include "activities.h"
#include "engine_run.h"
#include "forest.h"
#include "news_and_bars.h"
#include "numbers.h"
#include "status_screen.h"
#include "text_file.h"

#include <algorithm>

namespace {

constexpr std::int16_t dragonHitPoints = 11250;
constexpr std::int16_t dragonStrength = 1000;

// The dragon's hit points left after the exchanges, once one side is down.
std::int16_t exchangeBlows(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    std::int16_t dragon = dragonHitPoints;
    do {
        bool power = powerMove(run);
        // A negative strength strikes as none, so the dragon always falls in the end.
        long long strength = std::max<long long>(npc.strength, 0);
        long long damage = strength - strength / 5 + 1 + run.random.draw(run.playerCount());
        if (power) damage *= 2;
        addSaturated(dragon, -damage);
        if (power) showPowerMove(run.console);
        showAttackHp(run.console, dragon);

        power = powerMove(run);
        long long blow =
            dragonStrength - dragonStrength / 5 + 1 + run.random.draw(run.playerCount());
        if (power) blow *= 2;
        addSaturated(npc.hitPoints, -(blow - npc.defense));
        if (power) showPowerMove(run.console);
        showHisStats(run.console, npc.hitPoints);
    } while (npc.hitPoints >= 1 && dragon >= 1);
    return dragon;
}

void winGame(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    if (run.logSwitches.logGameWins)
        writeNews(run.hostDirectory(),
                  {cutText("      `.  `%" + npc.name +
                               " `2has slain the `4Red Dragon`2 and become a hero.",
                           80)});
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
    announce(run.hostDirectory(), npc, run.popupTexts.gameWinText, run.random);
}

} // namespace

void fightDragon(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    if (npc.level != 12) return;
    if (exchangeBlows(run) < 1) {
        winGame(run);
        return;
    }
    npc.experience -= npc.experience / 10;
    npc.gold = 0;
    npc.dead = 5;
    run.npcAlive = false;
}
