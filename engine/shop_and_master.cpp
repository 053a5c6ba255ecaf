#include "activities.h"
#include "engine_run.h"

// Shopping, the master and the bank are not built yet.
void spendStatPoints(EngineRun&) {}
void buyEquipment(EngineRun&) {}
void trainWithMaster(EngineRun&) {}
void depositInBank(EngineRun&) {}
