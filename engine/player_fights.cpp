// Player fights: an NPC still standing after its errands attacks players of about its own
// level, and the result reaches the loser's mailbox, the news and perhaps the bar.

#include "player_fights.h"

#include "activities.h"
#include "combat.h"
#include "engine_run.h"
#include "fight_phrases.h"
#include "mail_files.h"
#include "news_and_bars.h"
#include "night_writes.h"
#include "numbers.h"
#include "text_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every line of the fight's mail and news is held this wide.
constexpr std::size_t fightLineWidth = 100;

// Each protected victim costs the attacker this much gold per level of its own.
constexpr std::int32_t protectionPricePerLevel = 2400;

// The bloodthirsty draw of the wider range and of the extra fights: a second draw is added
// when the first one reaches 2, so only NPCs with bloodLevel 3 or more ever add anything.
int bloodthirstyIncrease(EngineRun& run) {
    int bloodLevel = run.npc().bloodLevel;
    // With bloodLevel 5 the draws run from 0 to 4: a first draw of 0 or 1 adds nothing, otherwise
    // the second draw is the increase, which can still be 0.
    if (run.random.draw(bloodLevel) < 2) return 0;
    return run.random.draw(bloodLevel);
}

// Candidates come back in record order, lowest first, and fightPlayers tries them in that order.
// The NPC's own record is not excluded here, since its level gap is 0; fightPlayers skips it by
// name.
std::vector<int> fightCandidates(const EngineRun& run) {
    const PlayerRecord& npc = run.table[run.turn.record];
    std::vector<int> candidates;
    for (int record = 1; record <= run.playerCount(); ++record) {
        const PlayerRecord& other = run.table[record];
        // The gap counts both ways: at level 5 with a range of 1, levels 4 to 6 qualify.
        int levelGap = std::abs(static_cast<int>(other.level) - static_cast<int>(npc.level));
        if (other.name != "X" && other.realName != "Rehab" && other.dead == 0 &&
            levelGap <= run.levelRange())
            candidates.push_back(record);
    }
    return candidates;
}

// Both sides' power moves come as often as the NPC's blood decides.
FightOutcome fight(EngineRun& run, int opponentIndex) {
    PlayerRecord& npc = run.npc();
    PlayerRecord& opponent = run.table[opponentIndex];
    // The fighters are copies, so the blows leave the records alone until the hit points are
    // written back below; nothing else of a Fighter is kept.
    Fighter attacker{npc.strength, npc.defense, npc.hitPoints, true};
    Fighter defender{opponent.strength, opponent.defense, opponent.hitPoints, true};
    FightRules rules;
    // A higher bloodLevel makes this number smaller, and the one rule set serves both fighters.
    rules.powerMoveChances = powerMoveChances - npc.bloodLevel;
    run.events.fight(FightKind::player, opponent.name);
    FightOutcome outcome = exchangeBlows(run, attacker, defender, rules);
    npc.hitPoints = static_cast<std::int16_t>(attacker.hitPoints);
    opponent.hitPoints = static_cast<std::int16_t>(defender.hitPoints);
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

    // The victim's tenth is worked out twice, so the NPC's gain must come before the deduction:
    // from 1234 experience the NPC gains 123 and the victim keeps 1111. The gold likewise has to
    // be added before it is zeroed.
    addSaturated(npc.playerKills, 1);
    addSaturated(npc.experience, opponent.experience / 10);
    // Negative gold is not passed on to the NPC, though the victim's gold still ends at 0.
    if (opponent.gold > 0) addSaturated(npc.gold, opponent.gold);
    opponent.dead = deadFlag;
    opponent.protectionFlag = 1;
    opponent.experience -= opponent.experience / 10;
    opponent.gold = 0;
    // Raised after the record is updated, so listeners are handed the victim already marked dead
    // and without gold.
    run.events.death(opponentIndex, opponent, DeathCause::playerFight);

    std::vector<std::string> mail;
    // A mailbox the killer opens starts with an empty line.
    if (!fileExists(run.fs(), mailPath(directory, opponentIndex))) mail.push_back("");
    mail.push_back("  `%YOU HAVE BEEN ATTACKED!");
    mail.push_back(noteSeparator);
    mail.push_back("  `0" + npc.name + "`2 has attacked you!");
    // Zero damage leaves the power move line out of the mail.
    if (lastPowerMoveDamage > 0)
        mail.push_back("  `0" + npc.name + " `2did a power move for `4" +
                       std::to_string(lastPowerMoveDamage) + " `2damage!");
    mail.push_back("`.  `0" + npc.name + " `2has killed you!");
    mail.push_back("");
    sendMail(run, opponentIndex, cutLines(mail));

    if (run.logSwitches.logPlayerFights) {
        postNews(run, cutLines({"`.  `0" + npc.name + " `2has killed `5" + opponent.name +
                                    " `2in a vicious battle!",
                                fightPhraseLine(run, "goodsay.dat", opponent.name, npc.name,
                                                fightLineWidth)}));
    }

    // A win restores full hit points, so the NPC starts its next attempt in fightPlayers unhurt.
    npc.hitPoints = npc.hitPointsMax;
    announceFightResult(run, run.popupTexts.winText, opponentIndex, run.popupTexts.winMailText);
}

void loseFight(EngineRun& run, int opponentIndex) {
    PlayerRecord& npc = run.npc();
    PlayerRecord& opponent = run.table[opponentIndex];

    addSaturated(opponent.playerKills, 1);
    // Saved before npcDies runs, so the winner receives what the NPC carried into its death,
    // whatever that call leaves in the record.
    const std::int32_t goldTaken = npc.gold;
    npcDies(run, DeathCause::playerFight);
    // Unlike the gold, this is read after npcDies, so it is a tenth of the experience that call
    // leaves: 905 gives 90. The same number goes into the winner's mail.
    std::int32_t experienceGained = npc.experience / 10;
    addSaturated(opponent.experience, experienceGained);
    addSaturated(opponent.gold, goldTaken);

    sendMail(run, opponentIndex,
             cutLines({"  `%YOU HAVE BEEN ATTACKED!", noteSeparator,
                       "  `0" + npc.name + "`2 has attacked you!",
                       "`.  `2You have killed `0" + npc.name + " in self defense!",
                       "`.  `2You receive `%" + std::to_string(experienceGained) + "`2 experience!",
                       ""}));

    if (run.logSwitches.logPlayerFights) {
        // The winner is named first but keeps the victor's colour.
        std::string phrase = fightPhraseLine(run, "badsay.dat", opponent.name, npc.name,
                                             fightLineWidth, PhraseColours::swapped);
        postNews(run, cutLines({"`.  `0" + opponent.name + " `2has killed `5" + npc.name +
                                    " `2in self defense!",
                                phrase}));
    }

    announceFightResult(run, run.popupTexts.loseText, opponentIndex, run.popupTexts.loseMailText);
}

// A protected victim must be paid for first; false when the NPC cannot afford it.
bool payForProtection(PlayerRecord& npc) {
    // The whole bank is moved into the NPC's hand before the price is checked, and it stays there
    // when the NPC cannot pay. At level 3 the price is 7200: gold 2000 and bank 6000 make 8000 in
    // hand, of which 800 remains.
    addSaturated(npc.gold, npc.bank);
    npc.bank = 0;
    std::int32_t price =
        saturated<std::int32_t>(static_cast<long long>(npc.level) * protectionPricePerLevel);
    if (npc.gold < price) return false;
    // Widened before the sign is turned, so the negation cannot overflow.
    addSaturated(npc.gold, -static_cast<long long>(price));
    return true;
}

} // namespace

// The level range must grow before the candidates are gathered, and the fights per day before the
// attempts are counted. Each attempt takes the next candidate, and one that is skipped is used up
// all the same: with 5 fights a day and 3 candidates there are at most 3 attempts.
void fightPlayers(EngineRun& run) {
    run.growth.levelRange += bloodthirstyIncrease(run);
    std::vector<int> candidates = fightCandidates(run);
    run.growth.playerFightsPerDay += bloodthirstyIncrease(run);

    std::size_t attempts = std::min<std::size_t>(static_cast<std::size_t>(run.playerFightsPerDay()),
                                                 candidates.size());
    for (std::size_t j = 0; j < attempts; ++j) {
        // Only a draw of 1 out of 0 and 1 goes on to a fight.
        if (run.random.draw(2) != 1) continue;
        int opponentIndex = candidates[j];
        PlayerRecord& npc = run.npc();
        const PlayerRecord& opponent = run.table[opponentIndex];
        if (opponent.name.empty() || opponent.name == npc.name) continue;
        // The price is asked last, once the name checks have passed, so the NPC pays only for a
        // victim it then fights. It is not returned if the fight is lost.
        if (opponent.protectionFlag == protectedFlag && !payForProtection(npc)) continue;

        FightOutcome outcome = fight(run, opponentIndex);
        // A result that is neither won nor lost changes nothing more: the loop goes on, with both
        // sides keeping the hit points the fight left them.
        if (outcome.result == FightResult::won) {
            winFight(run, opponentIndex, outcome.lastPowerMoveDamage);
        } else if (outcome.result == FightResult::lost) {
            loseFight(run, opponentIndex);
            // The NPC is dead, so its remaining attempts are dropped.
            return;
        }
    }
}

void announceFightResult(EngineRun& run, const std::string& text, int otherIndex,
                         const std::string& mailText) {
    const PlayerRecord& npc = run.npc();
    // The draw must reach 4, so a talkativeLevel of 4 or less never speaks, and at 5 only the
    // highest draw does.
    if (run.random.draw(npc.talkativeLevel) <= 3) return;
    if (run.random.draw(2) == 1) {
        // The mail text goes out as it stands; name codes are replaced only in the announced text.
        sendNpcNote(run, otherIndex, {"`%  " + mailText});
        return;
    }
    spreadWord(run, replaceNameCodes(text, run.table[otherIndex].name));
}
