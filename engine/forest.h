#pragma once
// The forest's pieces that other activities share: one monster fight, magic training, and
// the fight phrases of the news.

#include <string>
#include <vector>

struct EngineRun;
struct Monster;

// Every whole 239-byte record of a monster file (lenemy.dat); a torn last record is left out.
std::vector<Monster> readMonsterFile(const std::string& path);

// One chance in twenty that a blow in the forest or against the dragon is a power move.
bool powerMove(EngineRun& run);
// One fight against a monster of the given level, drawn from lenemy.dat.
void fightMonster(EngineRun& run, int level);
// One chance in eight at class training.
void receiveMagic(EngineRun& run);
// The phrase with the two names put in for "`e" and "`g" (and "`n" removed).
std::string formatFightPhrase(const EngineRun& run, const std::string& phrase,
                              const std::string& firstName, const std::string& secondName);
// A phrase of the host game's phrase file (normsay.dat, goodsay.dat or badsay.dat) drawn
// for the two names and formatted, ready to be written as a news line of at most width
// characters (the forest's news is 80 wide, a player fight's 100).
std::string fightPhraseLine(EngineRun& run, const std::string& phraseFile,
                            const std::string& firstName, const std::string& secondName,
                            std::size_t width = 80);
