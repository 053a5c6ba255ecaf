#include "activities.h"
#include "engine_run.h"
#include "forest.h"

// Forest fights are not built yet: the NPC stays out of the forest.
void fightInForest(EngineRun&) {}
void fightMonster(EngineRun&, int) {}
void receiveMagic(EngineRun&) {}
std::string formatFightPhrase(const EngineRun&, const std::string& phrase, const std::string&,
                              const std::string&) {
    return phrase;
}
std::string fightPhraseLine(EngineRun&, const std::string&, const std::string&,
                            const std::string&) {
    return "";
}
