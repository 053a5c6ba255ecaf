#include "activities.h"
#include "engine_run.h"

// Mail reading is not built yet: NPC mailboxes are left as they are.
void readNpcMail(EngineRun&) {}
