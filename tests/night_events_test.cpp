// The fan-out of the night's events: each listener hears only what it named, in the order
// the listeners were given, and a caller can ask whether anyone hears an event at all.

#include "night_events.h"
#include "player_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends events through a NightEventsFanOut to listeners that write what they hear into one shared
// log. Since each Heard refers to the same vector, the log shows the order between listeners and
// not just the order within one. The interests handed to the NightEvents base decide which events
// reach a listener, and wants() answers from those same interests.
struct Heard : NightEvents {
    Heard(std::string listenerName, std::vector<std::string>& heardBy, NightEventSet interests)
        : NightEvents(interests), name(std::move(listenerName)), log(heardBy) {}
    void npcFinished(int record, const PlayerRecord&) override {
        log.push_back(name + " finished " + std::to_string(record));
    }
    void blowStruck(Striker, long long npcHitPoints, long long) override {
        log.push_back(name + " blow " + std::to_string(npcHitPoints));
    }
    void mailSent(int receiver) override {
        log.push_back(name + " mail " + std::to_string(receiver));
    }
    std::string name;
    std::vector<std::string>& log;
};

} // namespace

TEST(NightEventsFanOut, EachListenerHearsWhatItNamedInTheOrderGiven) {
    std::vector<std::string> log;
    Heard fights("fights", log,
                 eventBit(NightEvent::blowStruck) | eventBit(NightEvent::npcFinished));
    Heard everything("all", log, everyNightEvent);
    Heard mail("mail", log, eventBit(NightEvent::mailSent));
    // The fan-out is given addresses, so the listeners are declared before it and outlive it.
    NightEventsFanOut events({&fights, &everything, &mail});
    PlayerRecord npc;
    // A blow reaches fights and all but not mail, and is logged in the order of the list above.
    // The mail event skips fights in the same way.
    events.blowStruck(Striker::npc, 12, 3);
    events.mailSent(4);
    events.npcFinished(2, npc);
    EXPECT_EQ(log,
              (std::vector<std::string>{"fights blow 12", "all blow 12", "all mail 4",
                                        "mail mail 4", "fights finished 2", "all finished 2"}));
}

TEST(NightEventsFanOut, AnEventIsWantedWhenAnyListenerNamedIt) {
    std::vector<std::string> log;
    Heard mail("mail", log, eventBit(NightEvent::mailSent));
    Heard finished("finished", log, eventBit(NightEvent::npcFinished));
    NightEventsFanOut events({&mail, &finished});
    EXPECT_TRUE(events.wants(NightEvent::mailSent));
    EXPECT_TRUE(events.wants(NightEvent::npcFinished));
    EXPECT_FALSE(events.wants(NightEvent::blowStruck));
    // With no listeners nothing is wanted, while a listener built without interests wants
    // everything. The two empty cases are opposites.
    EXPECT_FALSE(NightEventsFanOut({}).wants(NightEvent::mailSent));
    EXPECT_TRUE(NightEvents().wants(NightEvent::blowStruck))
        << "a listener that names nothing hears all";
}
