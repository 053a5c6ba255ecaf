#include "scheduler.h"

#include "activities.h"
#include "engine_run.h"
#include "game_rules.h"
#include "journal.h"
#include "mail_files.h"
#include "night_writes.h"
#include "numbers.h"

#include <algorithm>

namespace {

int countNpcs(const PlayerTable& table) {
    int count = 0;
    for (const PlayerRecord& record : table.records)
        if (isNpc(record)) ++count;
    return count;
}

void repairMoney(PlayerRecord& npc) {
    if (npc.gold < 0) npc.gold = 0;
    if (npc.bank < 0) npc.bank = 0;
    if (npc.experience < 0) npc.experience = 10;
}

void repairMeters(PlayerRecord& npc) {
    repairMeter(npc.bloodLevel, bloodRange);
    repairMeter(npc.talkativeLevel, talkativeRange);
    repairMeter(npc.romanceLevel, romanceRange);
}

// The forest has monsters and the masters have steps only for levels 1 to 12; a level put
// outside them by hand would stop every night at this NPC's first fight.
void repairLevel(PlayerRecord& npc) {
    npc.level = std::clamp<std::int16_t>(npc.level, 1, highestLevel);
}

// The record number of the next NPC at or after record; past the table when none is left.
int nextNpc(const PlayerTable& table, int record) {
    while (record <= table.count() && !isNpc(table[record]))
        ++record;
    return record;
}

void handOverChild(EngineRun& run) {
    const PlayerRecord& mother = run.npc();
    int father = mother.loverNumber;
    // The bound stays below the record count, as installations have always had it: the last
    // record never receives a child.
    if (!run.config.handOverKids || mother.sex != femaleSex || father <= 0 ||
        father >= run.playerCount())
        return;
    if (run.random.draw(3) != 0) return;
    sendMail(run, father,
             {"", "  `2A Note From the `$Department of Social Services", noteSeparator,
              "`%  `2" + mother.name + "`% has been deemed an unfit mother",
              "`%  by our chief investigator.  Her child has been turned over",
              "`%  to you, the father.  Please take good care of the child.", "`%"});
    addSaturated(run.table[father].kids, 1);
}

void liveTheDay(EngineRun& run) {
    readNpcMail(run);
    sendRandomMail(run);
    sendAttachmentMail(run);
    sendRomanticMessages(run);
    spendStatPoints(run);
    tryMarryBarmaid(run);
    run.turn.alive = true;
    fightInForest(run);
    if (run.turn.alive) fightDragon(run);
    if (!run.turn.alive) return;
    spendStatPoints(run);
    buyEquipment(run);
    chatInBar(run);
    visitInn(run);
    for (int visit = 0; visit < run.config.levelsPerDay; ++visit)
        trainWithMaster(run);
    // The bank follows the player fights even when the NPC has just lost one.
    fightPlayers(run);
    depositInBank(run);
}

} // namespace

bool npcTakesPart(EngineRun& run) {
    if (run.config.runEveryDay) return true;
    const PlayerRecord& npc = run.npc();
    int meters = npc.bloodLevel + npc.talkativeLevel + npc.romanceLevel;
    return run.random.draw(meters - 4) >= 10;
}

void startActiveDay(EngineRun& run) {
    run.npc().protectionFlag = 0;
    handOverChild(run);
}

void runAllNpcs(EngineRun& run, const std::function<void()>& afterEachNpc) {
    int npcCount = countNpcs(run.table);
    if (npcCount == 0) return;
    run.turn.record = 1;
    for (int k = 1; k <= npcCount; ++k) {
        run.events.turnStarted();
        run.turn.record = nextNpc(run.table, run.turn.record);
        // Only a record that stopped being an NPC during the night could leave us short.
        if (run.turn.record > run.playerCount()) return;
        PlayerRecord& npc = run.npc();
        repairMoney(npc);
        repairMeters(npc);
        repairLevel(npc);
        npc.lastDayPlayed = run.dayNumber;
        npc.hitPoints = npc.hitPointsMax;
        run.events.npcStarted(run.turn.record, npc, k * 100 / npcCount);
        noteNightNpc(run.nightRecord, run.turn.record, npc.name);
        npc.dead = 0;
        if (npcTakesPart(run)) {
            run.events.dayStarted(run.turn.record);
            startActiveDay(run);
            liveTheDay(run);
        }
        repairMoney(run.npc());
        run.events.npcFinished(run.turn.record, run.npc());
        if (afterEachNpc) afterEachNpc();
        ++run.turn.record;
    }
}
