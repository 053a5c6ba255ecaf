#pragma once
// Taking back a night that was stopped part way (killed, or ended with an error report).

#include <string>

struct EngineRun;

// True for the names of the files a night rewrites, whose hidden temporary copies a kill
// may leave behind.
bool isNightFileName(const std::string& name);

// On standard error, when a stopped night's record is in the engine's directory: which
// night, at which NPC it stopped, and the command that takes it back.
void reportStoppedNight(const EngineRun& run);

// brevock --rollback: puts every file back as the stopped night found it and removes the
// record; refuses, naming the files, when any of them has changed since.
void rollBackNight(EngineRun& run);
