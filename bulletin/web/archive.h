#pragma once
// The season archive: each night's news kept as a page of its own in news/, a calendar page
// that links them, and the hall of fame drawn from the history.

#include "pages.h"

#include <string>
#include <vector>

// How many nights the archive and the history keep unless the sysop says otherwise: a year.
constexpr int defaultKeepNights = 365;
extern const std::string archiveFolder; // "news/"

// "news/YYYY-MM-DD.html", the page of a night's news.
std::string archivePageName(const std::string& night);
// The night of a name in the archive folder ("YYYY-MM-DD.html"); empty for any other name.
std::string nightOfArchivePage(const std::string& name);

// Tonight's news as the archive keeps it.
std::string archivePage(const SiteInput& input);
// The calendar of the nights kept (in any order), a month to a table, newest month first.
std::string calendarPage(const SiteInput& input, std::vector<std::string> nights);

struct HallOfFame {
    struct DragonKill {
        std::string night, name;
    };
    struct Mark { // a figure an NPC reached, and the first night it stood there
        std::string name;
        long long figure = 0;
        std::string night;
    };
    struct Lovers {
        std::string name, lover;
        int nights = 0;
        std::string from, to;
    };
    std::vector<DragonKill> dragonKills; // newest first
    std::vector<Mark> highestLevels, mostKills;
    std::vector<Lovers> longestLovers;
};
// How many places each list of the hall of fame shows, the dragon kills apart (all kept).
constexpr std::size_t famePlaces = 10;

// From the history, night by night. A dragon kill is a night on which an NPC that stood at
// the highest level before stands lower: the win sets it back to level 1, and a level is
// never lost another way. Lovers last while the same lover stands in the NPC's consecutive
// lines; a couple of two NPCs counts once.
HallOfFame hallOfFame(const std::vector<HistoryLine>& history);
std::string hallOfFamePage(const SiteInput& input);
