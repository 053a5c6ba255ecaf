#pragma once
// The site's files for other programs: JSON beside the pages, the Atom feed of the news, and
// the fragments a BBS's own web pages take in. Texts of the game's files are code page 437
// with colour codes; here they are UTF-8, control characters shown as "?", and escaped for
// the file's format.

#include "pages.h"

#include <string>
#include <string_view>
#include <vector>

// The version of the JSON files' fields; it grows when a field changes its meaning or goes.
constexpr int jsonVersion = 1;
// The marks by which a later run knows a JSON file, the feed and a fragment as its own.
extern const std::string jsonMark;
extern const std::string feedMark;
extern const std::string fragmentMark;

// A text of the game's files as a JSON string, quotes included.
std::string jsonText(std::string_view cp437);
// Text that is UTF-8 already (a page's markup) as a JSON string, quotes included.
std::string jsonUtf8(std::string_view utf8);

// rankings.json: the NPCs and the players in the bulletins' order, with the bulletins'
// fields; pageNames as for indexPage.
std::string rankingsJson(const SiteInput& input, const std::vector<std::string>& pageNames);
// news.json: tonight's entries, each as text without colour codes and as page markup.
std::string newsJson(const SiteInput& input);
// The name of an NPC's JSON beside its page: npc-NAME.json for npc-NAME.html.
std::string npcJsonName(const std::string& pageName);
// The JSON of one NPC: its record as its page shows it and its history night by night.
std::string npcJson(const SiteInput& input, const PlayerRecord& npc, const std::string& pageName);

// The Atom feed: tonight's entry followed by the entries of the earlier nights that the
// feed before held (formerFeed, empty for none), newest first, at most feedNights and none
// older than the keepNights the archive keeps. boardId makes the ids: the same board and
// night always give the same id. updated is the run's time (YYYY-MM-DDTHH:MM:SSZ).
constexpr std::size_t feedNights = 30;
std::string newsFeed(const SiteInput& input, const std::string& formerFeed,
                     const std::string& boardId, const std::string& updated, int keepNights);

// The fragments: the top five NPCs for a sidebar, and both rankings as tables. No html,
// head or body, no script, no style: class names alone ("brevbull-...").
std::string sidebarFragment(const SiteInput& input);
std::string rankingsFragment(const SiteInput& input);
