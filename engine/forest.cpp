#include "activities.h"
#include "engine_run.h"

// Forest fights are not built yet: the NPC stays out of the forest.
void fightInForest(EngineRun&) {}
