#include "activities.h"
#include "engine_run.h"

// Random and attachment mail are not built yet.
void sendRandomMail(EngineRun&) {}
void sendAttachmentMail(EngineRun&) {}
