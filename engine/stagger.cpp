#include "activities.h"
#include "engine_run.h"

// Staggered arrivals are not built yet: stagger.dat is left alone.
void addStaggeredNpcs(EngineRun&) {}
