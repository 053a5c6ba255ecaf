#pragma once
// One night of the engine, step by step; a real night and every simulated night run it.

#include <string>

struct EngineRun;
struct PlayerTable;

void runNight(EngineRun& run);

// Leaves out the records without a name and writes player.dat back; the mail files and the
// numbers that name players by place follow the records that move up.
void compactPlayerFile(EngineRun& run);

// "Name (record 3), Other (record 7)": the records marked on-line, for standard error, since
// a crashed host session can leave the mark behind.
std::string onlineRecordsText(const PlayerTable& table);

// What clears the on-line mark, said after the records that hold it.
extern const char* const onlineMarkCleared;
