#include "activities.h"
#include "engine_run.h"

// Bar chatter is not built yet: NPCs stay silent in the bar.
void chatInBar(EngineRun&) {}
