#pragma once
// The phrases of the news after a fight, from the host game's phrase files (normsay.dat for
// the forest, goodsay.dat and badsay.dat for player fights).

#include "game_rules.h"

#include <string>

struct EngineRun;
struct PhraseList;

// The host game's phrase file as the night reads it, once: the count on line 2, then the
// phrases.
const PhraseList& phraseList(EngineRun& run, const std::string& file);

// Which name gets the victor's colour: normally the first ("`0") and the second the
// victim's ("`5"); swapped when the one named first is the victim.
enum class PhraseColours { normal, swapped };

// The phrase with the two names put in for "`e" and "`g" (and "`n" removed).
std::string formatFightPhrase(const std::string& phrase, const std::string& firstName,
                              const std::string& secondName,
                              PhraseColours colours = PhraseColours::normal);
// A phrase of the phrase file drawn for the two names and formatted, ready to be written as
// a news line of at most width characters (the forest's news is 80 wide, a player fight's
// 100).
std::string fightPhraseLine(EngineRun& run, const std::string& phraseFile,
                            const std::string& firstName, const std::string& secondName,
                            std::size_t width = newsWidth,
                            PhraseColours colours = PhraseColours::normal);
