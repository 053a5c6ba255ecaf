#pragma once
// The site's history: every NPC's figures night by night, one CSV line per NPC per night,
// which the NPC pages draw their charts from.

#include "player_record.h"

#include <optional>
#include <string>
#include <vector>

struct HistoryLine {
    std::string night; // YYYY-MM-DD
    std::string name;  // as historyName() keeps it
    long long level = 0, experience = 0, hitPointsMax = 0, gold = 0, bank = 0, playerKills = 0;
    bool dead = false;
};

extern const std::string historyFileName;
extern const std::string historyHeader;

// Whether a text is a date as the history writes it (YYYY-MM-DD).
bool isNightDate(const std::string& text);

// The name as the history keeps it: control characters, which would break a line, as "?".
std::string historyName(const std::string& name);

// The night's line of one NPC.
HistoryLine historyLineOf(const std::string& night, const PlayerRecord& npc);
std::string formatHistoryLine(const HistoryLine& line);

// The lines of a whole history file; none, and what is wrong in `wrong`, when the file is
// damaged: a foreign head, a line cut short, a field that is not what it should be.
std::optional<std::vector<HistoryLine>> parseHistory(const std::vector<std::string>& lines,
                                                     std::string& wrong);

// Whether the history already holds a line of that night.
bool holdsNight(const std::vector<HistoryLine>& history, const std::string& night);
