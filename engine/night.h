#pragma once
// One night of the engine, step by step; a real night and every simulated night run it.

#include <string>

struct EngineRun;
struct PlayerTable;

void runNight(EngineRun& run);

// Leaves out the records without a name and writes player.dat back; the mail files and the
// numbers that name players by place follow the records that move up.
void compactPlayerFile(EngineRun& run);
// Finishes a compaction that a killed night left half done (see noteDueWrites); the files
// changed since by someone else are named on standard error.
void finishStoppedCompaction();

// "Name (record 3), Other (record 7)": the records marked on-line, for standard error, since
// a crashed host session can leave the mark behind.
std::string onlineRecordsText(const PlayerTable& table);
