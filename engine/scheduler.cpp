#include "activities.h"
#include "engine_run.h"

// The turn scheduler is not built yet: no NPC lives its day.
void runAllNpcs(EngineRun&) {}
