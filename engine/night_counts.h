#pragma once
// What one night did, counted from its events: the figures of a simulation's night and of
// the --log line.

#include "night_events.h"

#include <string>
#include <vector>

struct NightFigures {
    int night = 0;
    int dayNumber = 0;
    int npcsTookPart = 0;
    int forestDeaths = 0; // NPCs killed by a monster or the dragon
    int fightDeaths = 0;  // NPCs killed in a player fight, attacking or attacked
    int levelsGained = 0;
    int dragonKills = 0;
    int newsEntries = 0;
    int barEntries = 0;
    int mailSent = 0;
    int mailAnswered = 0;     // of mailSent: replies to notes and answers to romantic requests
    long long goldBanked = 0; // what the NPCs' bank accounts grew by over their turns
    double averageLevel = 0;
    int highestLevel = 0;
};

class NightCounts : public NightEvents {
  public:
    // The events it counts; one it overrides must be named here too, or it is never told.
    NightCounts()
        : NightEvents(eventBit(NightEvent::npcStarted) | eventBit(NightEvent::dayStarted) |
                      eventBit(NightEvent::npcFinished) | eventBit(NightEvent::death) |
                      eventBit(NightEvent::levelUp) | eventBit(NightEvent::dragonKill) |
                      eventBit(NightEvent::newsEntry) | eventBit(NightEvent::barEntry) |
                      eventBit(NightEvent::mailSent) | eventBit(NightEvent::mailAnswered)) {}
    // Figures of the night so far; night, dayNumber and the levels are the caller's.
    const NightFigures& figures() const { return figures_; }
    // The NPCs that died, one name per death, in the order they fell.
    const std::vector<std::string>& npcDeaths() const { return npcDeaths_; }

    void npcStarted(int record, const PlayerRecord& npc, int percentDone) override;
    void dayStarted(int record) override;
    void npcFinished(int record, const PlayerRecord& npc) override;
    void death(int record, const PlayerRecord& victim, DeathCause cause) override;
    void levelUp(int record, const PlayerRecord& npc) override;
    void dragonKill(int record, const PlayerRecord& npc) override;
    void newsEntry() override;
    void barEntry(const std::string& barFile) override;
    void mailSent(int receiver) override;
    void mailAnswered(int receiver) override;

  private:
    NightFigures figures_;
    std::vector<std::string> npcDeaths_;
    long long bankAtStart_ = 0; // of the NPC whose turn it is
};

// The figures of a night for the --log line.
std::string nightFiguresText(const NightFigures& night);
