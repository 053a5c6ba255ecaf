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
    std::string lover; // the lover's name as historyName() keeps it; empty for none
};

extern const std::string historyFileName;
extern const std::string historyHeader;
// The head of histories written before the lovers were kept; such a file is read as it is.
extern const std::string historyHeaderWithoutLovers;

// The number of days from 1970-01-01 to a date as the history writes it.
long long dayNumberOf(const std::string& night);

// Whether a text is a date as the history writes it (YYYY-MM-DD).
bool isNightDate(const std::string& text);

// The name as the history keeps it: control characters, which would break a line, as "?".
std::string historyName(const std::string& name);

// The night's line of one NPC; lover is its lover's name, empty for none.
HistoryLine historyLineOf(const std::string& night, const PlayerRecord& npc,
                          const std::string& lover);
std::string formatHistoryLine(const HistoryLine& line);

// The lines of a whole history file; none, and what is wrong in `wrong`, when the file is
// damaged: a foreign head, a line cut short, a field that is not what it should be.
std::optional<std::vector<HistoryLine>> parseHistory(const std::vector<std::string>& lines,
                                                     std::string& wrong);

// The history without the lines of nights before the last keepNights days up to tonight:
// nothing grows without bound.
std::vector<HistoryLine> latestNights(const std::vector<HistoryLine>& history,
                                      const std::string& tonight, int keepNights);

// Whether the history already holds a line of that night.
bool holdsNight(const std::vector<HistoryLine>& history, const std::string& night);
