#pragma once
// What happens during a night, told to whoever listens: the status screen, a simulation's
// counts, the --log line. No activity knows a screen position or a report column, and
// nothing is counted by reading back the text the night wrote.

#include <string>
#include <utility>
#include <vector>

struct PlayerRecord;

enum class FightKind { monster, dragon, player };
enum class Striker { npc, opponent };
enum class DeathCause { monster, dragon, playerFight };
enum class Item { weapon, armor };

// Every call does nothing unless a listener cares for it.
class NightEvents {
  public:
    virtual ~NightEvents() = default;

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
};

// Tells every listener, in the order given.
class NightEventsFanOut : public NightEvents {
  public:
    explicit NightEventsFanOut(std::vector<NightEvents*> listeners)
        : listeners_(std::move(listeners)) {}

    void nightStarted() override { tell(&NightEvents::nightStarted); }
    void turnStarted() override { tell(&NightEvents::turnStarted); }
    void npcStarted(int record, const PlayerRecord& npc, int percentDone) override {
        tell(&NightEvents::npcStarted, record, npc, percentDone);
    }
    void dayStarted(int record) override { tell(&NightEvents::dayStarted, record); }
    void npcFinished(int record, const PlayerRecord& npc) override {
        tell(&NightEvents::npcFinished, record, npc);
    }
    void fight(FightKind kind, const std::string& opponent) override {
        tell(&NightEvents::fight, kind, opponent);
    }
    void powerMove() override { tell(&NightEvents::powerMove); }
    void blowStruck(Striker striker, long long npcHitPoints, long long opponentHitPoints) override {
        tell(&NightEvents::blowStruck, striker, npcHitPoints, opponentHitPoints);
    }
    void death(int record, const PlayerRecord& victim, DeathCause cause) override {
        tell(&NightEvents::death, record, victim, cause);
    }
    void levelUp(int record, const PlayerRecord& npc) override {
        tell(&NightEvents::levelUp, record, npc);
    }
    void dragonKill(int record, const PlayerRecord& npc) override {
        tell(&NightEvents::dragonKill, record, npc);
    }
    void magicReceived(int record) override { tell(&NightEvents::magicReceived, record); }
    void bought(int record, Item item, int number) override {
        tell(&NightEvents::bought, record, item, number);
    }
    void flirted(int record) override { tell(&NightEvents::flirted, record); }
    void banked(int record, long long protectionPaid) override {
        tell(&NightEvents::banked, record, protectionPaid);
    }
    void newsEntry() override { tell(&NightEvents::newsEntry); }
    void barEntry(const std::string& barFile) override { tell(&NightEvents::barEntry, barFile); }
    void mailSent(int receiver) override { tell(&NightEvents::mailSent, receiver); }
    void mailAnswered(int receiver) override { tell(&NightEvents::mailAnswered, receiver); }

  private:
    template <typename... Parameters, typename... Arguments>
    void tell(void (NightEvents::*event)(Parameters...), Arguments&&... arguments) {
        for (NightEvents* listener : listeners_)
            (listener->*event)(arguments...);
    }
    std::vector<NightEvents*> listeners_;
};
