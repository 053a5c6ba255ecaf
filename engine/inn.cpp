/*
 * Settles an NPC's flirt at the inn and holds the barmaid's wedding. Charm decides the flirt, and
 * news and rewards follow from it. Both visitInn and marryBarmaid give up at once when
 * run.barmaidTaken is set, which a wedding does for the rest of the night.
 */
#include "inn.h"

#include "activities.h"
#include "engine_run.h"
#include "game_rules.h"
#include "news_and_bars.h"
#include "night_writes.h"
#include "numbers.h"
#include "text_file.h"

namespace {

// Weddings with the barmaid stay off: nothing in the settings turns them on.
constexpr bool barmaidWeddings = false;

} // namespace

void visitInn(EngineRun& run) {
    if (run.barmaidTaken) return;
    if (run.random.draw(3) != 1) return;
    run.events.flirted(run.turn.record);
    PlayerRecord& npc = run.npc();
    bool female = npc.sex == femaleSex;
    bool success = npc.charm >= 6;
    if (run.logSwitches.logLays) {
        // Drawn only when such news is logged, so the switch also shifts the night's later draws.
        int r = run.random.draw(6) + 1;
        std::string line = "`0  " + npc.name;
        if (success) {
            announceIfTalkative(run, female ? run.popupTexts.laidBardText
                                            : run.popupTexts.laidBarmaidText);
            // Charm below 6 fails, and r runs from 1 to 6: with charm 4, a 5 or 6 makes the news
            // and a lower r passes in silence.
            line += female ? " `%Got laid by `0Brannoc!" : " `%Got laid by `#Violet`%!";
        } else if (r > npc.charm) {
            line += female ? " `%was called a whore by `0Brannoc!"
                           : " `%Got kicked in the groin by `#Violet`%!";
        } else {
            return;
        }
        postNews(run, {line});
    }
    // Outside the log switch, so success pays even without news: 1000 experience at level 5.
    if (success) {
        addSaturated(npc.laidCount, 1);
        addSaturated(npc.experience, 200LL * npc.level);
    }
}

void marryBarmaid(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    if (run.barmaidTaken || npc.sex == femaleSex) return;
    if (run.random.draw(20) != 3) return;
    // Records count from 1 but the file's number from 0, so record 7 is written as 6.
    writeTextLines(run.fs(), run.hostDirectory() + "marrage.dat",
                   {std::to_string(run.turn.record - 1)});
    postNews(run, {"`2  `#Violet`2 has `%MARRIED `0" + npc.name + "`2!!!!!"});
    addSaturated(npc.experience, 1000LL * npc.level);
    if (run.random.draw(npc.talkativeLevel) > 2 && !run.popupTexts.marryText.empty())
        spreadWord(run, run.popupTexts.marryText);
    // She is married now: a later NPC of the same night must not wed her over again.
    run.barmaidTaken = true;
}

void tryMarryBarmaid(EngineRun& run) {
    if (barmaidWeddings) marryBarmaid(run);
}
