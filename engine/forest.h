#pragma once
// The forest's pieces that other activities use: one monster fight and magic training.

struct EngineRun;

// One fight against a monster of the given level, drawn from lenemy.dat.
void fightMonster(EngineRun& run, int level);
// One chance in eight at class training.
void receiveMagic(EngineRun& run);
