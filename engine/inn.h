#pragma once
// The inn's barmaid: the wedding step, which the night keeps switched off.

struct EngineRun;

// The current NPC may marry Violet (one chance in twenty); marrage.dat then names him.
void marryBarmaid(EngineRun& run);
