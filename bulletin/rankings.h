#pragma once
// The rankings bulletins: the NPCs and the human players by experience, each as an ANSI
// bulletin for callers' terminals and as plain text.

#include "file_system.h"
#include "player_record.h"

#include <string>
#include <vector>

class Console;

// npcbull.cfg, five lines. An empty bulletin name stands for its default.
struct BulletinConfig {
    std::string bulletinGamePath; // put directly in front of "player.dat"
    std::string npcAnsiFile;
    std::string npcPlainFile;
    std::string playerAnsiFile;
    std::string playerPlainFile;
};

enum class RankingKind { npcs, players };
enum class BulletinForm { ansi, plain };

// Reads the five lines of the file; throws IoError when it holds fewer.
BulletinConfig readBulletinConfig(FileSystem& fs, const std::string& path);

// Record numbers of all loaded records, highest experience first; records of equal
// experience keep their file order.
std::vector<int> rankingOrder(const PlayerTable& table);

// The record numbers one ranking lists (the NPCs or the human players), in ranking order.
std::vector<int> rankedRecords(const PlayerTable& table, RankingKind kind);

// The class a record shows: 0 for "D" (class 1), 1 for "M" (class 2), 2 for "T" (any other).
int classIndex(const PlayerRecord& record);
// Whether the record's skill in class skill + 1 (0 to 2) counts as mastered.
bool hasMastered(const PlayerRecord& record, int skill);

// One bulletin's lines, head to closing empty line.
std::vector<std::string> rankingLines(const PlayerTable& table, RankingKind kind,
                                      BulletinForm form);

// Writes one ranking to both of its files (an empty name means "temp.fil" / "temp2.fil").
void writeRanking(FileSystem& fs, const PlayerTable& table, RankingKind kind,
                  const std::string& ansiFile, const std::string& plainFile);

// The whole run of brevbull: messages, configuration, player file and the four bulletins.
// Throws ProgramExit{0} after a missing-file message, IoError when a file fails.
void makeBulletins(FileSystem& fs, Console& console, const std::string& configPath = "npcbull.cfg");
