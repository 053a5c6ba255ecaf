#include "activities.h"
#include "engine_run.h"

// The inn is not built yet: no romance, no marriage.
void visitInn(EngineRun&) {}
void tryMarryBarmaid(EngineRun&) {}
