#pragma once
// Player fights share one piece with no other activity: how an NPC tells of a fight's end.

#include <string>

struct EngineRun;

// Only a very talkative NPC speaks of a fight: it mails the other player the mail text, or
// announces the text (each "%N" naming the other player) in the news or a bar.
void announceFightResult(EngineRun& run, const std::string& text, int otherIndex,
                         const std::string& mailText);
