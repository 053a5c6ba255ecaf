#pragma once
// What happens during a night, told to whoever listens: the status screen, a simulation's
// counts, the --log line. No activity knows a screen position or a report column, and
// nothing is counted by reading back the text the night wrote.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PlayerRecord;

enum class FightKind { monster, dragon, player };
enum class Striker { npc, opponent };
enum class DeathCause { monster, dragon, playerFight };
enum class Item { weapon, armor };

// Every kind of event, one bit each in a listener's interests.
enum class NightEvent {
    nightStarted,
    turnStarted,
    npcStarted,
    dayStarted,
    npcFinished,
    nightFinished,
    fight,
    powerMove,
    blowStruck,
    death,
    levelUp,
    dragonKill,
    magicReceived,
    bought,
    flirted,
    banked,
    newsEntry,
    barEntry,
    mailSent,
    mailAnswered,
    kinds
};
using NightEventSet = std::uint32_t;
constexpr NightEventSet eventBit(NightEvent event) {
    return NightEventSet{1} << static_cast<int>(event);
}
constexpr NightEventSet everyNightEvent = eventBit(NightEvent::kinds) - 1;

// Every call does nothing unless a listener cares for it. A listener names the events it
// cares for, so a fan-out tells it no others and a fight asks before it tells a blow that
// nobody hears: a night strikes tens of thousands of them.
class NightEvents {
  public:
    explicit NightEvents(NightEventSet interests = everyNightEvent) : interests_(interests) {}
    virtual ~NightEvents() = default;

    bool wants(NightEvent event) const { return (interests_ & eventBit(event)) != 0; }
    NightEventSet interests() const { return interests_; }

    // The NPCs' turns begin.
    virtual void nightStarted() {}
    // A turn begins; its NPC is not chosen yet.
    virtual void turnStarted() {}
    // The NPC of this turn, repaired; percentDone counts it as done.
    virtual void npcStarted(int /*record*/, const PlayerRecord& /*npc*/, int /*percentDone*/) {}
    // The NPC lives its day: the draw did not send it home.
    virtual void dayStarted(int /*record*/) {}
    // The turn is over; the record as the NPC leaves it.
    virtual void npcFinished(int /*record*/, const PlayerRecord& /*npc*/) {}
    // The NPCs' turns are over, or the night stopped during one.
    virtual void nightFinished() {}

    virtual void fight(FightKind /*kind*/, const std::string& /*opponent*/) {}
    virtual void powerMove() {}
    // A blow has landed; both sides' hit points after it.
    virtual void blowStruck(Striker /*striker*/, long long /*npcHitPoints*/,
                            long long /*opponentHitPoints*/) {}
    // Any record that dies tonight, an NPC or a human it killed.
    virtual void death(int /*record*/, const PlayerRecord& /*victim*/, DeathCause /*cause*/) {}
    virtual void levelUp(int /*record*/, const PlayerRecord& /*npc*/) {}
    virtual void dragonKill(int /*record*/, const PlayerRecord& /*npc*/) {}
    virtual void magicReceived(int /*record*/) {}
    virtual void bought(int /*record*/, Item /*item*/, int /*number*/) {}
    // A visit to the inn.
    virtual void flirted(int /*record*/) {}
    // Money taken to the bank; protectionPaid is 0 when what it holds stays unprotected.
    virtual void banked(int /*record*/, long long /*protectionPaid*/) {}

    virtual void newsEntry() {}
    virtual void barEntry(const std::string& /*barFile*/) {}
    // One message in a mailbox; an answer (a reply to a note, an answer to a romantic
    // request) is told as mailAnswered alone.
    virtual void mailSent(int /*receiver*/) {}
    virtual void mailAnswered(int /*receiver*/) {}

  private:
    NightEventSet interests_;
};

// Tells every listener that cares for an event, in the order given.
class NightEventsFanOut : public NightEvents {
  public:
    explicit NightEventsFanOut(std::vector<NightEvents*> listeners)
        : NightEvents(interestsOf(listeners)) {
        for (int event = 0; event < static_cast<int>(NightEvent::kinds); ++event)
            for (NightEvents* listener : listeners)
                if (listener->wants(static_cast<NightEvent>(event)))
                    listenersOf_[static_cast<std::size_t>(event)].push_back(listener);
    }

    void nightStarted() override { tell(NightEvent::nightStarted, &NightEvents::nightStarted); }
    void turnStarted() override { tell(NightEvent::turnStarted, &NightEvents::turnStarted); }
    void npcStarted(int record, const PlayerRecord& npc, int percentDone) override {
        tell(NightEvent::npcStarted, &NightEvents::npcStarted, record, npc, percentDone);
    }
    void dayStarted(int record) override {
        tell(NightEvent::dayStarted, &NightEvents::dayStarted, record);
    }
    void npcFinished(int record, const PlayerRecord& npc) override {
        tell(NightEvent::npcFinished, &NightEvents::npcFinished, record, npc);
    }
    void nightFinished() override { tell(NightEvent::nightFinished, &NightEvents::nightFinished); }
    void fight(FightKind kind, const std::string& opponent) override {
        tell(NightEvent::fight, &NightEvents::fight, kind, opponent);
    }
    void powerMove() override { tell(NightEvent::powerMove, &NightEvents::powerMove); }
    void blowStruck(Striker striker, long long npcHitPoints, long long opponentHitPoints) override {
        tell(NightEvent::blowStruck, &NightEvents::blowStruck, striker, npcHitPoints,
             opponentHitPoints);
    }
    void death(int record, const PlayerRecord& victim, DeathCause cause) override {
        tell(NightEvent::death, &NightEvents::death, record, victim, cause);
    }
    void levelUp(int record, const PlayerRecord& npc) override {
        tell(NightEvent::levelUp, &NightEvents::levelUp, record, npc);
    }
    void dragonKill(int record, const PlayerRecord& npc) override {
        tell(NightEvent::dragonKill, &NightEvents::dragonKill, record, npc);
    }
    void magicReceived(int record) override {
        tell(NightEvent::magicReceived, &NightEvents::magicReceived, record);
    }
    void bought(int record, Item item, int number) override {
        tell(NightEvent::bought, &NightEvents::bought, record, item, number);
    }
    void flirted(int record) override { tell(NightEvent::flirted, &NightEvents::flirted, record); }
    void banked(int record, long long protectionPaid) override {
        tell(NightEvent::banked, &NightEvents::banked, record, protectionPaid);
    }
    void newsEntry() override { tell(NightEvent::newsEntry, &NightEvents::newsEntry); }
    void barEntry(const std::string& barFile) override {
        tell(NightEvent::barEntry, &NightEvents::barEntry, barFile);
    }
    void mailSent(int receiver) override {
        tell(NightEvent::mailSent, &NightEvents::mailSent, receiver);
    }
    void mailAnswered(int receiver) override {
        tell(NightEvent::mailAnswered, &NightEvents::mailAnswered, receiver);
    }

  private:
    static NightEventSet interestsOf(const std::vector<NightEvents*>& listeners) {
        NightEventSet interests = 0;
        for (const NightEvents* listener : listeners)
            interests |= listener->interests();
        return interests;
    }
    template <typename... Parameters, typename... Arguments>
    void tell(NightEvent kind, void (NightEvents::*event)(Parameters...),
              Arguments&&... arguments) {
        for (NightEvents* listener : listenersOf_[static_cast<std::size_t>(kind)])
            (listener->*event)(arguments...);
    }
    std::array<std::vector<NightEvents*>, static_cast<std::size_t>(NightEvent::kinds)> listenersOf_;
};
