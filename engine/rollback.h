#pragma once
// Taking back a night that was stopped part way (killed, or ended with an error report).

#include <string>

struct EngineRun;
struct NightLog;

// True for the names of the files a night rewrites, whose hidden temporary copies a kill
// may leave behind.
bool isNightFileName(const std::string& name);

// True for the names of every file of the engine's or the game's directory that a night or
// its taking back reads or writes.
bool isRunFileName(const std::string& name);
// Stops the run (RefusedFile naming it) at a link another user made under such a name in
// either directory, before anything is changed.
void refuseForeignLinks(EngineRun& run);
// Stops the night (RefusedFile naming it) at a file it may write that its owner made
// read-only, in either directory, before anything is changed: such a file is never written.
void refuseReadOnlyNightFiles(EngineRun& run);

// Which night the record is of and where it stopped, for the messages about it.
std::string whereItStopped(const NightLog& log);

// Before a night, when a stopped night's record is in the engine's directory: with every
// file as that night left it, takes it back (the night then runs in full); otherwise keeps
// what is there, finishes what the stopped night left half-done, and drops the record.
// Either way one line on standard error says which. A save of brevedit's stopped part way
// is finished before that. Returns true when there was a stopped night or save.
bool settleStoppedNight(EngineRun& run);

// brevock --rollback: puts every file back as the stopped night found it and removes the
// record; refuses, naming the files, when any of them has changed since.
void rollBackNight(EngineRun& run);
