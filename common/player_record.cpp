/*
 * Turns the fixed-size records of the player file into PlayerRecord values and back, and loads,
 * saves and appends them. Loading checks the file's size before decoding, so the decoder only
 * meets whole records. Writing goes through one encoder that starts from each record's raw bytes,
 * which keeps the parts no field covers. Both saving and appending drop nameless records, so after
 * a save the file's record numbers can differ from those of the table in memory.
 */
#include "player_record.h"

#include "byte_codec.h"
#include "console.h"
#include "io_error.h"
#include "text_file.h"

#include <cerrno>
#include <cstring>

namespace {

using namespace recordLayout;

} // namespace

// The two parts are simply joined, so directory must be empty or end in its separator: "game"
// would give "gameplayer.dat".
std::string playerFilePath(FileSystem& fs, const std::string& directory) {
    return fs.resolve(directory + playerFileName);
}

const std::string npcMarker = std::string("NPC") + '\xff';

// Reads playerRecordSize bytes from b, which the caller must have there. Each field read here has
// its counterpart in encodePlayerRecord: one decoded but not encoded would go back to the file
// with its old value, and one encoded but not decoded would be overwritten with its default.
PlayerRecord decodePlayerRecord(const std::uint8_t* b) {
    PlayerRecord r;
    std::memcpy(r.raw.data(), b, playerRecordSize);
    r.name = getText(b, name, nameMax);
    r.realName = getText(b, realName, realNameMax);
    r.hitPoints = getNumber<std::int16_t>(b, hitPoints);
    r.hitPointsMax = getNumber<std::int16_t>(b, hitPointsMax);
    r.weaponNumber = getNumber<std::int16_t>(b, weaponNumber);
    r.weaponName = getText(b, weaponName, weaponNameMax);
    r.gold = getNumber<std::int32_t>(b, gold);
    r.bank = getNumber<std::int32_t>(b, bank);
    r.defense = getNumber<std::int16_t>(b, defense);
    r.strength = getNumber<std::int16_t>(b, strength);
    r.charm = getNumber<std::int16_t>(b, charm);
    r.level = getNumber<std::int16_t>(b, level);
    r.lastDayPlayed = getNumber<std::int16_t>(b, lastDayPlayed);
    r.armorName = getText(b, armorName, armorNameMax);
    r.armorNumber = getNumber<std::int16_t>(b, armorNumber);
    r.dead = b[dead];
    r.protectionFlag = b[protectionFlag];
    r.statPoints = getNumber<std::int16_t>(b, statPoints);
    r.experience = getNumber<std::int32_t>(b, experience);
    r.sex = b[sex];
    r.startDay = getNumber<std::int16_t>(b, startDay);
    r.laidCount = getNumber<std::int16_t>(b, laidCount);
    r.onlineNow = b[onlineNow];
    r.joinDay = getNumber<std::int16_t>(b, joinDay);
    r.charClass = b[charClass];
    r.admiredName = getText(b, admiredName, admiredNameMax);
    r.hostLinkA = getNumber<std::int16_t>(b, hostLinkA);
    r.kids = getNumber<std::int16_t>(b, kids);
    r.hostLinkB = getNumber<std::int16_t>(b, hostLinkB);
    // The skills are three signed bytes in a row, at offsets 214 to 216; the cast makes a stored
    // 255 read as -1.
    for (std::size_t i = 0; i < 3; ++i)
        r.classSkill[i] = static_cast<std::int8_t>(b[classSkill + i]);
    r.loverNumber = getNumber<std::int16_t>(b, loverNumber);
    r.playerKills = getNumber<std::int16_t>(b, playerKills);
    r.romanceMark = b[romanceMark];
    r.bloodLevel = static_cast<std::int8_t>(b[bloodLevel]);
    r.talkativeLevel = static_cast<std::int8_t>(b[talkativeLevel]);
    r.romanceLevel = static_cast<std::int8_t>(b[romanceLevel]);
    return r;
}

void encodePlayerRecord(const PlayerRecord& r, std::uint8_t* b) {
    // The raw bytes must go first, with the fields laid over them; the other way round, the old
    // bytes would wipe out every change. A record made from scratch has zeros in raw, so its
    // reserved ranges are written as zeros.
    std::memcpy(b, r.raw.data(), playerRecordSize);
    putText(b, name, nameMax, r.name);
    putText(b, realName, realNameMax, r.realName);
    putNumber(b, hitPoints, r.hitPoints);
    putNumber(b, hitPointsMax, r.hitPointsMax);
    putNumber(b, weaponNumber, r.weaponNumber);
    putText(b, weaponName, weaponNameMax, r.weaponName);
    putNumber(b, gold, r.gold);
    putNumber(b, bank, r.bank);
    putNumber(b, defense, r.defense);
    putNumber(b, strength, r.strength);
    putNumber(b, charm, r.charm);
    putNumber(b, level, r.level);
    putNumber(b, lastDayPlayed, r.lastDayPlayed);
    putText(b, armorName, armorNameMax, r.armorName);
    putNumber(b, armorNumber, r.armorNumber);
    b[dead] = r.dead;
    b[protectionFlag] = r.protectionFlag;
    putNumber(b, statPoints, r.statPoints);
    putNumber(b, experience, r.experience);
    b[sex] = r.sex;
    putNumber(b, startDay, r.startDay);
    putNumber(b, laidCount, r.laidCount);
    b[onlineNow] = r.onlineNow;
    putNumber(b, joinDay, r.joinDay);
    b[charClass] = r.charClass;
    putText(b, admiredName, admiredNameMax, r.admiredName);
    putNumber(b, hostLinkA, r.hostLinkA);
    putNumber(b, kids, r.kids);
    putNumber(b, hostLinkB, r.hostLinkB);
    for (std::size_t i = 0; i < 3; ++i)
        b[classSkill + i] = static_cast<std::uint8_t>(r.classSkill[i]);
    putNumber(b, loverNumber, r.loverNumber);
    putNumber(b, playerKills, r.playerKills);
    b[romanceMark] = r.romanceMark;
    b[bloodLevel] = static_cast<std::uint8_t>(r.bloodLevel);
    b[talkativeLevel] = static_cast<std::uint8_t>(r.talkativeLevel);
    b[romanceLevel] = static_cast<std::uint8_t>(r.romanceLevel);
}

// The whole text has to match, byte 255 included, so a player whose real name is plain "NPC" does
// not count as one.
bool isNpc(const PlayerRecord& record) {
    return record.realName == npcMarker;
}

std::vector<PlayerRecord> readPlayerFile(FileSystem& fs, const std::string& directory,
                                         const std::string& changedSoFar) {
    std::string path = playerFilePath(fs, directory);
    // Ends the damage message, so that a caller who has already written other files does not
    // report that nothing was changed.
    const std::string outcome = changedSoFar.empty() ? "nothing was changed" : changedSoFar;
    std::string bytes = readWholeFile(fs, path);
    // Zero is a multiple of the record size, so the check below would let an empty file through as
    // a table without records.
    if (bytes.empty()) throwParseError("read", path, "the file holds no record", exitEmptyFile);
    // 472 bytes make two records; 473 leave a remainder of 1 and the whole file is refused. The
    // loop below depends on this, as it decodes a full record at each step without looking at what
    // is left.
    if (bytes.size() % playerRecordSize != 0)
        throwParseError("load", path,
                        "damaged: its size of " + std::to_string(bytes.size()) +
                            " bytes is not a whole number of 236-byte records; " + outcome);
    std::vector<PlayerRecord> records;
    records.reserve(bytes.size() / playerRecordSize);
    for (std::size_t at = 0; at < bytes.size(); at += playerRecordSize)
        records.push_back(
            decodePlayerRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at));
    return records;
}

PlayerTable loadPlayerTable(FileSystem& fs, const std::string& directory, int capacity,
                            const std::string& changedSoFar) {
    PlayerTable table;
    table.records = readPlayerFile(fs, directory, changedSoFar);
    // A file of exactly capacity records is accepted: with the default of 151, the 152nd record is
    // the first to be refused.
    if (table.count() > capacity)
        throwCapacityError("load", playerFilePath(fs, directory),
                           "holds " + std::to_string(table.count()) + " records, more than the " +
                               std::to_string(capacity) + " this program can hold; " +
                               (changedSoFar.empty() ? "nothing was changed" : changedSoFar));
    return table;
}

std::vector<int> onlineRecords(const PlayerTable& table) {
    std::vector<int> online;
    // Counts from 1 because the table's operator[] takes record numbers, not vector indexes.
    for (int record = 1; record <= table.count(); ++record)
        if (table[record].onlineNow != 0) online.push_back(record);
    return online;
}

namespace {

// The records' bytes in file order, leaving out those with an empty name.
std::string namedRecordBytes(const std::vector<PlayerRecord>& records) {
    std::string bytes;
    bytes.reserve(records.size() * playerRecordSize);
    // One buffer serves all records: the encoder overwrites its full length each time, so nothing
    // of the previous record remains.
    std::array<std::uint8_t, playerRecordSize> buffer;
    for (const PlayerRecord& record : records) {
        if (record.name.empty()) continue;
        encodePlayerRecord(record, buffer.data());
        bytes.append(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    }
    return bytes;
}

} // namespace

std::string playerFileBytes(const PlayerTable& table) {
    return namedRecordBytes(table.records);
}

// Works on bytes, not fields: a record counts as untouched when encoding it gives exactly what was
// loaded from its place. This relies on decoding and encoding being exact opposites for a record
// nobody changed. origins needs an entry for each record of the table, and the result runs
// parallel to both.
std::vector<bool> takeRecordsAsNow(PlayerTable& table, const std::vector<int>& origins,
                                   std::string_view loaded, std::string_view now) {
    std::vector<bool> taken(table.records.size(), false);
    std::array<std::uint8_t, playerRecordSize> ours;
    for (std::size_t i = 0; i < table.records.size(); ++i) {
        if (origins[i] <= 0) continue;
        // A record from place 3 starts at (3 - 1) * 236 = 472 in both loaded and now, wherever it
        // stands in the table today.
        std::size_t at = static_cast<std::size_t>(origins[i] - 1) * playerRecordSize;
        encodePlayerRecord(table.records[i], ours.data());
        // The program changed this record, so its version stays, even if the game has written to
        // the same place meanwhile.
        if (loaded.substr(at, playerRecordSize) !=
            std::string_view(reinterpret_cast<const char*>(ours.data()), ours.size()))
            continue;
        // now is read through a bare pointer with no length check, so it must reach the end of
        // this place.
        table.records[i] =
            decodePlayerRecord(reinterpret_cast<const std::uint8_t*>(now.data()) + at);
        taken[i] = true;
    }
    return taken;
}

void savePlayerTable(FileSystem& fs, const std::string& directory, const PlayerTable& table) {
    std::string path = playerFilePath(fs, directory);
    std::string bytes = playerFileBytes(table);
    // A table that changed nothing leaves the file as it stands: no copy to keep for the
    // night's record, nothing renamed.
    FileStatus standing = fs.status(path);
    // The sizes are compared first, so the file is read only when it could be equal.
    if (standing.exists && standing.size == bytes.size() && readWholeFile(fs, path) == bytes)
        return;
    replaceWholeFile(fs, path, bytes);
}

// Leaving records out closes the gaps: if record 2 is named "X", the file's record 3 becomes
// number 2 here. Numbers from this table must therefore not be used to address player.dat. No
// capacity applies.
PlayerTable loadRankingTable(FileSystem& fs, const std::string& directory) {
    PlayerTable table;
    // The vector returned by the call lives until the loop ends and has no other user, so its
    // records can be moved out.
    for (PlayerRecord& record : readPlayerFile(fs, directory))
        if (record.name != "X") table.records.push_back(std::move(record));
    return table;
}

void appendPlayerRecords(FileSystem& fs, const std::string& directory,
                         const std::vector<PlayerRecord>& records) {
    // All records are encoded before the file is touched, which is what allows the single write.
    std::string bytes = namedRecordBytes(records);
    if (bytes.empty()) return;
    appendToFile(fs, playerFilePath(fs, directory), bytes, false);
}

void appendPlayerRecord(FileSystem& fs, const std::string& directory, const PlayerRecord& record) {
    appendPlayerRecords(fs, directory, {record});
}
