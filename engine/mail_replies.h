#pragma once
// What an NPC does with its mail: keyword replies to notes, answers to romantic requests.

#include <string>

struct EngineRun;

// Sends at most one reply to the note line (quoting the note being answered) and says
// whether it did: the first keyword found from the line's second character on, or the
// default reply when two lines are left after this one.
bool tryReply(EngineRun& run, const std::string& line, int senderNumber, int linesLeft);

// Leaves in temp.fil the body of the last note answered tonight, as a night that wrote it
// for every note would; nothing when no note was answered.
void writeQuotedNote(EngineRun& run);
