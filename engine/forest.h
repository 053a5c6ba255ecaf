#pragma once
// The forest's pieces that other activities use: one monster fight and magic training.

#include "file_system.h"
#include <string>
#include <vector>

struct EngineRun;
struct Monster;

// Every whole 239-byte record of a monster file (lenemy.dat); a torn last record is left out.
std::vector<Monster> readMonsterFile(FileSystem& fs, const std::string& path);

// One fight against a monster of the given level, drawn from lenemy.dat.
void fightMonster(EngineRun& run, int level);
// One chance in eight at class training.
void receiveMagic(EngineRun& run);
