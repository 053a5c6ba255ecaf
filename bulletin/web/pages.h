#pragma once
// The pages of the board's web site, built as text: the rankings, the news, the bars and one
// page per NPC. Every text from the game's files is code page 437 with colour codes; on the
// page it is UTF-8, escaped, and its colours are classes of our one style sheet.

#include "history.h"
#include "player_record.h"
#include "rankings.h"

#include <string>
#include <string_view>
#include <vector>

// What every page is built from.
struct SiteInput {
    PlayerTable ranking;                  // the bulletins' table (records named "X" left out)
    std::vector<PlayerRecord> allRecords; // player.dat as it stands, for lovers' numbers
    std::string night;                    // YYYY-MM-DD
    std::vector<std::string> news;        // lognow.txt
    std::vector<std::string> bar, darkBar;
    std::vector<HistoryLine> history; // every recorded night, this one included
};

// The mark every page carries, by which a later run knows the file as its own.
extern const std::string pageMark;
// The style sheet every page holds, and the security policy that allows it and no script.
extern const std::string styleSheet;
std::string securityPolicy();
// The text colours of the pages, by console colour number, and the background they stand on.
extern const char* const pageColours[16];
extern const char* const gameBackground;

// Text of the game's files as page text: UTF-8, with & < > " ' escaped and control
// characters as "?". Colour codes stay as they are.
std::string escapeText(std::string_view cp437);
// Text of the game's files as UTF-8, control characters as "?"; colour codes stay.
std::string printableUtf8(std::string_view cp437);
// UTF-8 text with & < > " ' escaped, for HTML and XML alike.
std::string escapeMarkup(std::string_view utf8);
// Lines with colour codes as coloured spans; the colour carries from one line to the next,
// as on the game's screen, and starts light grey.
std::vector<std::string> colouredLines(const std::vector<std::string>& lines);

// A number with its thousands grouped by commas, as a page shows it: "88,115,949".
std::string groupedNumber(long long number);

// The news as entries: each ends where the game's divider line closes it; the dividers
// themselves are left out.
std::vector<std::vector<std::string>> newsEntries(const std::vector<std::string>& news);

// The file name of each ranked NPC's page, by record number of the ranking table (empty for
// the human players): "npc-" and the name in small letters, digits and dashes, unique.
std::vector<std::string> npcPageNames(const PlayerTable& ranking);

// A page's head, from the doctype to the opening of its main part, with the links to the
// other pages; root leads from the page's folder to the site's ("../" for the news archive).
std::string pageHead(const std::string& title, const std::string& root = "");
extern const std::string pageEnd;

// The name of the NPC's lover, from player.dat's record number; empty for none.
std::string loverName(const std::vector<PlayerRecord>& allRecords, const PlayerRecord& npc);

// One ranking as a table; names link to pageNames when they are given (by record number of
// the ranking table), attributes go into the table's opening tag, and the cells' class names
// start with classPrefix.
std::string rankingTable(const SiteInput& input, RankingKind kind,
                         const std::vector<std::string>& pageNames, const std::string& attributes,
                         const std::string& classPrefix);
// The news entries, each in a box of its own ("Nothing yet." without any).
std::string newsBoxes(const std::vector<std::string>& news);

std::string indexPage(const SiteInput& input, const std::vector<std::string>& pageNames);
std::string newsPage(const SiteInput& input);
std::string barPage(const SiteInput& input);
std::string npcPage(const SiteInput& input, const PlayerRecord& npc);

// A line chart of one figure over the nights as inline SVG: one point per night.
std::string nightChart(const std::string& title, const std::vector<std::string>& nights,
                       const std::vector<long long>& values);
