// Player fights: an NPC still standing after its errands attacks players of about its own
// level, and the result reaches the loser's mailbox, the news and perhaps the bar.

#include "player_fights.h"

#include "activities.h"
#include "engine_run.h"
#include "forest.h"
#include "mail_files.h"
#include "news_and_bars.h"
#include "numbers.h"
#include "status_screen.h"
#include "text_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every line of the fight's mail and news is held this wide.
constexpr std::size_t fightLineWidth = 100;

// Blows whose damage is zero or negative heal, so two well-armoured players could trade
// blows for ever. Hit points are at most 32767, so a fight in which one side takes at least
// one point per exchange is always decided before this; any longer fight is broken off.
constexpr long exchangesBeforeBreakOff = 32768;

// Each protected victim costs the attacker this much gold per level of its own.
constexpr std::int32_t protectionPricePerLevel = 2400;

// The bloodthirsty draw of the wider range and of the extra fights: a second draw is added
// when the first one reaches 2, so only NPCs with bloodLevel 3 or more ever add anything.
int bloodthirstyIncrease(EngineRun& run) {
    int bloodLevel = run.npc().bloodLevel;
    if (run.random.draw(bloodLevel) < 2) return 0;
    return run.random.draw(bloodLevel);
}

std::vector<int> fightCandidates(const EngineRun& run) {
    const PlayerRecord& npc = run.table[run.currentIndex];
    std::vector<int> candidates;
    for (int record = 1; record <= run.playerCount(); ++record) {
        const PlayerRecord& other = run.table[record];
        int levelGap = std::abs(static_cast<int>(other.level) - static_cast<int>(npc.level));
        if (other.name != "X" && other.realName != "Rehab" && other.dead == 0 &&
            levelGap <= run.config.levelRange)
            candidates.push_back(record);
    }
    return candidates;
}

// One blow; returns the damage dealt (negative damage heals the defender).
struct Blow {
    long long damage = 0;
    bool powerMove = false;
};

Blow strike(EngineRun& run, const PlayerRecord& attacker, PlayerRecord& defender) {
    Blow blow;
    // The NPC's blood decides how often either side lands a power move.
    blow.powerMove = 1 + run.random.draw(20 - run.npc().bloodLevel) == 7;
    long long base = attacker.strength - attacker.strength / 5;
    long long roll = 1 + run.random.draw(run.playerCount());
    blow.damage =
        blow.powerMove ? (base + roll) * 2 - defender.defense : base + roll - defender.defense;
    addSaturated(defender.hitPoints, -blow.damage);
    if (blow.powerMove) showPowerMove(run.console);
    return blow;
}

enum class FightResult { won, lost, brokenOff };

struct FightOutcome {
    FightResult result = FightResult::brokenOff;
    std::int16_t lastPowerMoveDamage = 0; // of the NPC's blows; 0 when it made none
};

FightOutcome fight(EngineRun& run, int opponentIndex) {
    PlayerRecord& npc = run.npc();
    PlayerRecord& opponent = run.table[opponentIndex];
    FightOutcome outcome;
    for (long exchange = 0; exchange < exchangesBeforeBreakOff; ++exchange) {
        Blow blow = strike(run, npc, opponent);
        if (blow.powerMove) outcome.lastPowerMoveDamage = saturated<std::int16_t>(blow.damage);
        showAttackHp(run.console, opponent.hitPoints);
        strike(run, opponent, npc);
        showAttackHp(run.console, opponent.hitPoints);
        // A double knock-out goes to the attacker.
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

std::vector<std::string> cutLines(std::vector<std::string> lines) {
    for (std::string& line : lines)
        line = cutText(line, fightLineWidth);
    return lines;
}

void winFight(EngineRun& run, int opponentIndex, std::int16_t lastPowerMoveDamage) {
    PlayerRecord& npc = run.npc();
    PlayerRecord& opponent = run.table[opponentIndex];
    const std::string& directory = run.hostDirectory();

    addSaturated(npc.playerKills, 1);
    addSaturated(npc.experience, opponent.experience / 10);
    if (opponent.gold > 0) addSaturated(npc.gold, opponent.gold);
    opponent.dead = 5;
    opponent.protectionFlag = 1;
    opponent.experience -= opponent.experience / 10;
    opponent.gold = 0;

    std::vector<std::string> mail;
    // A mailbox the killer opens starts with an empty line.
    if (!fileExists(mailPath(directory, opponentIndex))) mail.push_back("");
    mail.push_back("  `%YOU HAVE BEEN ATTACKED!");
    mail.push_back(noteSeparator);
    mail.push_back("  `0" + npc.name + "`2 has attacked you!");
    if (lastPowerMoveDamage > 0)
        mail.push_back("  `0" + npc.name + " `2did a power move for `4" +
                       std::to_string(lastPowerMoveDamage) + " `2damage!");
    mail.push_back("`.  `0" + npc.name + " `2has killed you!");
    mail.push_back("");
    appendMail(directory, opponentIndex, cutLines(mail));

    if (run.logSwitches.logPlayerFights)
        writeNews(directory, cutLines({"`.  `0" + npc.name + " `2has killed `5" + opponent.name +
                                           " `2in a vicious battle!",
                                       fightPhraseLine(run, "goodsay.dat", opponent.name, npc.name,
                                                       fightLineWidth)}));

    npc.hitPoints = npc.hitPointsMax;
    announceFightResult(run, run.popupTexts.winText, opponentIndex, run.popupTexts.winMailText);
}

void loseFight(EngineRun& run, int opponentIndex) {
    PlayerRecord& npc = run.npc();
    PlayerRecord& opponent = run.table[opponentIndex];
    const std::string& directory = run.hostDirectory();

    addSaturated(opponent.playerKills, 1);
    npc.experience -= npc.experience / 10;
    std::int32_t experienceGained = npc.experience / 10;
    addSaturated(opponent.experience, experienceGained);
    addSaturated(opponent.gold, npc.gold);
    npc.gold = 0;

    appendMail(
        directory, opponentIndex,
        cutLines({"  `%YOU HAVE BEEN ATTACKED!", noteSeparator,
                  "  `0" + npc.name + "`2 has attacked you!",
                  "`.  `2You have killed `0" + npc.name + " in self defense!",
                  "`.  `2You receive `%" + std::to_string(experienceGained) + "`2 experience!",
                  ""}));

    if (run.logSwitches.logPlayerFights) {
        // The winner is named first but keeps the victor's colour.
        run.swapPhraseColours = true;
        std::string phrase =
            fightPhraseLine(run, "badsay.dat", opponent.name, npc.name, fightLineWidth);
        run.swapPhraseColours = false;
        writeNews(directory, cutLines({"`.  `0" + opponent.name + " `2has killed `5" + npc.name +
                                           " `2in self defense!",
                                       phrase}));
    }

    npc.dead = 5;
    run.npcAlive = false;
    announceFightResult(run, run.popupTexts.loseText, opponentIndex, run.popupTexts.loseMailText);
}

// A protected victim must be paid for first; false when the NPC cannot afford it.
bool payForProtection(PlayerRecord& npc) {
    addSaturated(npc.gold, npc.bank);
    npc.bank = 0;
    std::int32_t price =
        saturated<std::int32_t>(static_cast<long long>(npc.level) * protectionPricePerLevel);
    if (npc.gold < price) return false;
    addSaturated(npc.gold, -static_cast<long long>(price));
    return true;
}

} // namespace

void fightPlayers(EngineRun& run) {
    addSaturated(run.config.levelRange, bloodthirstyIncrease(run));
    std::vector<int> candidates = fightCandidates(run);
    addSaturated(run.config.playerFightsPerDay, bloodthirstyIncrease(run));

    std::size_t attempts = std::min<std::size_t>(run.config.playerFightsPerDay, candidates.size());
    for (std::size_t j = 0; j < attempts; ++j) {
        if (run.random.draw(2) != 1) continue;
        int opponentIndex = candidates[j];
        PlayerRecord& npc = run.npc();
        const PlayerRecord& opponent = run.table[opponentIndex];
        if (opponent.name.empty() || opponent.name == npc.name) continue;
        if (opponent.protectionFlag == 5 && !payForProtection(npc)) continue;

        FightOutcome outcome = fight(run, opponentIndex);
        if (outcome.result == FightResult::won) {
            winFight(run, opponentIndex, outcome.lastPowerMoveDamage);
        } else if (outcome.result == FightResult::lost) {
            loseFight(run, opponentIndex);
            return;
        }
    }
}

void announceFightResult(EngineRun& run, const std::string& text, int otherIndex,
                         const std::string& mailText) {
    const PlayerRecord& npc = run.npc();
    if (run.random.draw(npc.talkativeLevel) <= 3) return;
    const std::string& directory = run.hostDirectory();
    if (run.random.draw(2) == 1) {
        sendNote(directory, run.currentIndex, npc, otherIndex, {"`%  " + mailText});
        return;
    }
    spreadAnnouncement(directory, npc.name, replaceNameCodes(text, run.table[otherIndex].name),
                       run.random);
}
