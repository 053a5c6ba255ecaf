#pragma once
// The host game's daily news (lognow.txt) and its two bars (bar.txt, darkbar.txt), and the
// announcements NPCs make in them.

#include <string>
#include <vector>

struct PlayerRecord;
class Random;

extern const std::string newsDivider; // closes every news entry

// Appends the lines and the news divider to lognow.txt, which must exist.
void writeNews(const std::string& directory, const std::vector<std::string>& lines);

// The bar keeps only its last nine entries (18 lines); lines are held at most width wide.
void addBarEntry(const std::string& directory, const std::string& barFile,
                 const std::string& speaker, const std::string& speech, std::size_t width);

// Where an announcement went.
enum class Announced { nowhere, news, bar, darkBar };

// The three places an announcement may go, drawn evenly: the news, bar.txt or darkbar.txt.
// Bar entries are held width wide (an accepted night's announcement uses 80).
Announced spreadAnnouncement(const std::string& directory, const std::string& speaker,
                             const std::string& text, Random& random, std::size_t width = 100);
// An NPC's announcement: only talkative NPCs (a draw over talkativeLevel above 2) speak.
Announced announce(const std::string& directory, const PlayerRecord& npc, const std::string& text,
                   Random& random);
