#pragma once
// player.dat: the host game's file of 236-byte player records, and the table the programs
// hold it in.

#include "game_rules.h"

#include "file_system.h"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t playerRecordSize = 236;
constexpr int engineTableCapacity = 151;

// The host game marks dead, female (game_rules.h) and protected players with the same 5.
constexpr std::uint8_t deadFlag = 5;      // dead
constexpr std::uint8_t protectedFlag = 5; // protectionFlag: paid for protection

// One record. Texts are held as strings; raw keeps the bytes as read, so the reserved
// ranges and the bytes behind a text's length go back to the file unchanged.
struct PlayerRecord {
    std::array<std::uint8_t, playerRecordSize> raw{};
    std::string name;     // at most 20
    std::string realName; // at most 50
    std::int16_t hitPoints = 0;
    std::int16_t hitPointsMax = 0;
    std::int16_t weaponNumber = 0;
    std::string weaponName; // at most 20
    std::int32_t gold = 0;
    std::int32_t bank = 0;
    std::int16_t defense = 0;
    std::int16_t strength = 0;
    std::int16_t charm = 0;
    std::int16_t level = 0;
    std::int16_t lastDayPlayed = 0;
    std::string armorName; // at most 20
    std::int16_t armorNumber = 0;
    std::uint8_t dead = 0;           // 0 alive, 5 dead
    std::uint8_t protectionFlag = 0; // 5 paid for protection, 1 killed in a player fight
    std::int16_t statPoints = 0;
    std::int32_t experience = 0;
    std::uint8_t sex = 0; // 0 male, 5 female
    std::int16_t startDay = 0;
    std::int16_t laidCount = 0;
    std::uint8_t onlineNow = 0;
    std::int16_t joinDay = 0;
    std::uint8_t charClass = 0;
    std::string admiredName; // at most 25
    std::int16_t hostLinkA = 0;
    std::int16_t kids = 0;
    std::int16_t hostLinkB = 0;
    std::array<std::int8_t, 3> classSkill{}; // skill in class 1, 2, 3; 40 or more is mastered
    std::int16_t loverNumber = 0;
    std::int16_t playerKills = 0;
    std::uint8_t romanceMark = 0;
    std::int8_t bloodLevel = 0;     // 1 to 5
    std::int8_t talkativeLevel = 0; // 1 to 5
    std::int8_t romanceLevel = 0;   // 5 to 10
};

// Field offsets and text limits of the record layout.
namespace recordLayout {
constexpr std::size_t name = 0, realName = 21, hitPoints = 72, hitPointsMax = 78, weaponNumber = 80,
                      weaponName = 82, gold = 109, bank = 113, defense = 117, strength = 119,
                      charm = 121, level = 127, lastDayPlayed = 129, armorName = 131,
                      armorNumber = 152, dead = 154, protectionFlag = 155, statPoints = 156,
                      experience = 158, sex = 162, startDay = 164, laidCount = 166, onlineNow = 170,
                      joinDay = 171, charClass = 179, admiredName = 182, hostLinkA = 208,
                      kids = 210, hostLinkB = 212, classSkill = 214, loverNumber = 221,
                      playerKills = 227, romanceMark = 232, bloodLevel = 233, talkativeLevel = 234,
                      romanceLevel = 235;
constexpr std::size_t nameMax = 20, realNameMax = 50, weaponNameMax = 20, armorNameMax = 20,
                      admiredNameMax = 25;
} // namespace recordLayout

PlayerRecord decodePlayerRecord(const std::uint8_t* bytes);
void encodePlayerRecord(const PlayerRecord& record, std::uint8_t* bytes);

// The NPC marker: "NPC" followed by the byte 255.
extern const std::string npcMarker;
bool isNpc(const PlayerRecord& record);

// The 1-based table of records: record number k is records[k - 1].
struct PlayerTable {
    std::vector<PlayerRecord> records;
    int count() const { return static_cast<int>(records.size()); }
    PlayerRecord& operator[](int recordNumber) { return records.at(recordNumber - 1); }
    const PlayerRecord& operator[](int recordNumber) const { return records.at(recordNumber - 1); }
};

// Every record of directory + "player.dat" as it stands. Throws IoError when the file
// cannot be read, is empty or is not a whole number of records (see loadPlayerTable for
// changedSoFar).
std::vector<PlayerRecord> readPlayerFile(FileSystem& fs, const std::string& directory,
                                         const std::string& changedSoFar = "");

// Every record of player.dat; refuses a file of more than capacity records. The on-line
// marks are left to the caller: the engine stops on them, the editor only warns. A refusal
// says that nothing was changed, or changedSoFar when the caller has already written files.
PlayerTable loadPlayerTable(FileSystem& fs, const std::string& directory,
                            int capacity = engineTableCapacity,
                            const std::string& changedSoFar = "");
// The record numbers of the records marked on-line (onlineNow not 0), in file order.
std::vector<int> onlineRecords(const PlayerTable& table);
// The engine's save: rewrites player.dat whole, leaving out records with an empty name; a
// file that already holds those bytes is left alone.
void savePlayerTable(FileSystem& fs, const std::string& directory, const PlayerTable& table);
// The bytes that save writes.
std::string playerFileBytes(const PlayerTable& table);
// For a program that rewrites player.dat whole some time after it loaded it, so that what the
// game wrote into the file meanwhile stays: every record of the table that is still as it was
// loaded is taken as the file holds it now, the others stay as the program made them.
// origins[i] is the place (1-based) of record i + 1 in the loaded file, 0 for a record made
// since; loaded and now are the file's bytes then and now, now holding every loaded place.
// True for each record taken from now.
std::vector<bool> takeRecordsAsNow(PlayerTable& table, const std::vector<int>& origins,
                                   std::string_view loaded, std::string_view now);
// The game's player file, in its directory.
inline constexpr const char* playerFileName = "player.dat";
// directory + "player.dat", under the name the file really has.
std::string playerFilePath(FileSystem& fs, const std::string& directory);
// The bulletins' load: every record except those named "X".
PlayerTable loadRankingTable(FileSystem& fs, const std::string& directory);
// Appends one record to the end of player.dat; a record with an empty name is not written.
void appendPlayerRecord(FileSystem& fs, const std::string& directory, const PlayerRecord& record);
// Appends the records, as above, with one write: nothing when none has a name.
void appendPlayerRecords(FileSystem& fs, const std::string& directory,
                         const std::vector<PlayerRecord>& records);
