#pragma once
// The steps of a night that the driver and the scheduler call, one source file each.

#include "player_record.h" // highestLevel

#include <functional>

struct EngineRun;

// Staggered arrivals: appends the NPCs due tonight from stagger.dat.
void addStaggeredNpcs(EngineRun& run);

// Every NPC's day, in record order; afterEachNpc runs once each NPC's turn is over (the
// driver writes the held changes there when they have grown large).
void runAllNpcs(EngineRun& run, const std::function<void()>& afterEachNpc = {});

// The activities of one NPC's day; each works on run.turn.record.
void readNpcMail(EngineRun& run);
void sendRandomMail(EngineRun& run);
void sendAttachmentMail(EngineRun& run);
void sendRomanticMessages(EngineRun& run);
void spendStatPoints(EngineRun& run);
void tryMarryBarmaid(EngineRun& run);
void fightInForest(EngineRun& run);
void fightDragon(EngineRun& run);
void buyEquipment(EngineRun& run);
void chatInBar(EngineRun& run);
void visitInn(EngineRun& run);
void trainWithMaster(EngineRun& run);
void fightPlayers(EngineRun& run);
void depositInBank(EngineRun& run);
