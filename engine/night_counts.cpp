/*
 * Adds up a night's figures as its events arrive and words them as one line of text. The bank
 * figure needs npcStarted and npcFinished told in pairs, since the balance kept at the first is
 * subtracted at the second. Nothing resets the counters, so a second night told to the same object
 * would add to the first.
 */
#include "night_counts.h"

#include "player_record.h"

void NightCounts::npcStarted(int, const PlayerRecord& npc, int) {
    bankAtStart_ = npc.bank;
}

void NightCounts::dayStarted(int) {
    ++figures_.npcsTookPart;
}

void NightCounts::npcFinished(int, const PlayerRecord& npc) {
    // An account that ended lower counts against the total: 5000 at the start and 3000 at the end
    // add -2000.
    figures_.goldBanked += npc.bank - bankAtStart_;
}

// A human player an NPC killed is no NPC's death.
void NightCounts::death(int, const PlayerRecord& victim, DeathCause cause) {
    if (!isNpc(victim)) return;
    ++(cause == DeathCause::playerFight ? figures_.fightDeaths : figures_.forestDeaths);
    npcDeaths_.push_back(victim.name);
}

void NightCounts::levelUp(int, const PlayerRecord&) {
    ++figures_.levelsGained;
}

void NightCounts::dragonKill(int, const PlayerRecord&) {
    ++figures_.dragonKills;
}

void NightCounts::newsEntry() {
    ++figures_.newsEntries;
}

void NightCounts::barEntry(const std::string&) {
    ++figures_.barEntries;
}

void NightCounts::mailSent(int) {
    ++figures_.mailSent;
}

void NightCounts::mailAnswered(int) {
    // This event comes in place of mailSent, so it raises both counters.
    ++figures_.mailSent;
    ++figures_.mailAnswered;
}

std::string nightFiguresText(const NightFigures& night) {
    return "NPCs " + std::to_string(night.npcsTookPart) + ", deaths " +
           std::to_string(night.forestDeaths + night.fightDeaths) + ", levels " +
           std::to_string(night.levelsGained) + ", dragon kills " +
           std::to_string(night.dragonKills) + ", news " + std::to_string(night.newsEntries) +
           ", bar " + std::to_string(night.barEntries) + ", mail " +
           std::to_string(night.mailSent) + ", answers " + std::to_string(night.mailAnswered) +
           ", banked " + std::to_string(night.goldBanked);
}
