#include "activities.h"
#include "engine_run.h"

// Player fights are not built yet.
void fightPlayers(EngineRun&) {}
