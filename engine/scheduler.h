#pragma once
// The pieces of an NPC's day that the turn scheduler decides by itself.

struct EngineRun;

// Whether the current NPC lives its day: always with runEveryDay, otherwise one draw over
// the sum of its temperament meters.
bool npcTakesPart(EngineRun& run);
// The start of a day the current NPC takes part in: yesterday's paid protection ends, and a
// mother may hand a child over to its father.
void startActiveDay(EngineRun& run);
