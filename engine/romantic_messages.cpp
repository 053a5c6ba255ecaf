#include "activities.h"
#include "engine_run.h"

// Romantic messages are not built yet.
void sendRomanticMessages(EngineRun&) {}
