#include "activities.h"
#include "engine_run.h"

// The dragon is not built yet.
void fightDragon(EngineRun&) {}
