/*
 * Checks how a PlayerRecord becomes the 236 bytes of a player.dat record and back, and how whole
 * files of such records are loaded, saved, appended to and refused. The record tests encode into a
 * byte array and look at literal offsets, so a field that moves in the encoder fails even if the
 * decoder moves with it. The file tests share a fixture with an in-memory disk: they write a file,
 * load it into a PlayerTable, change or save that, then read the file again. Tables count records
 * from 1 and vectors from 0, so table[2] and records[1] are the same player. The last test merges
 * a table with a file that was rewritten after the table was loaded.
 */
#include "console.h"
#include "game_day_files.h"
#include "io_error.h"
#include "memory_file_system.h"
#include "player_record.h"
#include "recording_file_system.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using Bytes = std::array<std::uint8_t, playerRecordSize>;

// The array starts uninitialised, so the byte comparisons below hold only if encodePlayerRecord
// writes the whole record, gaps between fields included.
Bytes encode(const PlayerRecord& record) {
    Bytes bytes;
    encodePlayerRecord(record, bytes.data());
    return bytes;
}

// Puts the lowest byte first and then extends the sign. For -12345 in two bytes, C7 CF gives
// 0xCFC7; bit 15 is set, so the bits from 16 up are filled with ones and the result is -12345
// again. The size must be at least 1.
long long readLittleEndian(const Bytes& bytes, std::size_t offset, std::size_t size) {
    unsigned long long value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<unsigned long long>(bytes[offset + i]) << (8 * i);
    // The test for size < 8 comes first because shifting a 64-bit value by 64 is undefined; eight
    // bytes need no extension anyway.
    if (size < 8 && (value >> (8 * size - 1)) & 1) value |= ~0ULL << (8 * size); // sign
    return static_cast<long long>(value);
}

struct NumberField {
    const char* name;
    std::size_t offset, size;
    // Takes a long long whatever the field's own type, so one loop can set fields of different
    // widths.
    std::function<void(PlayerRecord&, long long)> set;
};

// The field name serves twice: as text for failure messages and as the member the lambda assigns.
// The cast to the member's own type makes the narrowing explicit.
#define NUMBER_FIELD(field, offset, size)                                                          \
    NumberField {                                                                                  \
#field, offset, size,                                                                      \
            [](PlayerRecord & r, long long v) { r.field = static_cast<decltype(r.field)>(v); }     \
    }

TEST(PlayerRecord, EveryNumberLandsAtItsOffsetLittleEndian) {
    // Offsets and sizes are written out by hand rather than taken from the encoder. A new number
    // field needs a line here to be covered.
    const std::vector<NumberField> fields = {
        NUMBER_FIELD(hitPoints, 72, 2),       NUMBER_FIELD(hitPointsMax, 78, 2),
        NUMBER_FIELD(weaponNumber, 80, 2),    NUMBER_FIELD(gold, 109, 4),
        NUMBER_FIELD(bank, 113, 4),           NUMBER_FIELD(defense, 117, 2),
        NUMBER_FIELD(strength, 119, 2),       NUMBER_FIELD(charm, 121, 2),
        NUMBER_FIELD(level, 127, 2),          NUMBER_FIELD(lastDayPlayed, 129, 2),
        NUMBER_FIELD(armorNumber, 152, 2),    NUMBER_FIELD(dead, 154, 1),
        NUMBER_FIELD(protectionFlag, 155, 1), NUMBER_FIELD(statPoints, 156, 2),
        NUMBER_FIELD(experience, 158, 4),     NUMBER_FIELD(sex, 162, 1),
        NUMBER_FIELD(startDay, 164, 2),       NUMBER_FIELD(laidCount, 166, 2),
        NUMBER_FIELD(onlineNow, 170, 1),      NUMBER_FIELD(joinDay, 171, 2),
        NUMBER_FIELD(charClass, 179, 1),      NUMBER_FIELD(hostLinkA, 208, 2),
        NUMBER_FIELD(kids, 210, 2),           NUMBER_FIELD(hostLinkB, 212, 2),
        NUMBER_FIELD(loverNumber, 221, 2),    NUMBER_FIELD(playerKills, 227, 2),
        NUMBER_FIELD(romanceMark, 232, 1),    NUMBER_FIELD(bloodLevel, 233, 1),
        NUMBER_FIELD(talkativeLevel, 234, 1), NUMBER_FIELD(romanceLevel, 235, 1),
    };
    for (const NumberField& field : fields) {
        PlayerRecord record;
        // 0x7E stays positive whether the byte is signed or not; a value above 127 would come back
        // negative from readLittleEndian. The wider values are negative to test the sign, and
        // their bytes all differ (-123456789 is EB 32 A4 F8), so swapped bytes show.
        long long value = field.size == 1 ? 0x7E : field.size == 2 ? -12345 : -123456789;
        field.set(record, value);
        Bytes bytes = encode(record);
        EXPECT_EQ(readLittleEndian(bytes, field.offset, field.size), value) << field.name;
        // Nothing else of the record is touched.
        Bytes blank = encode(PlayerRecord{});
        // Compares with an encoded blank record instead of zeros, so the check does not depend on
        // what a fresh record holds.
        for (std::size_t i = 0; i < playerRecordSize; ++i) {
            if (i < field.offset || i >= field.offset + field.size) {
                EXPECT_EQ(bytes[i], blank[i]) << field.name << " spills into byte " << i;
            }
        }
        // Covers the decoder: had it read this field from another place, encoding again would put
        // a different number at the offset.
        EXPECT_EQ(
            readLittleEndian(encode(decodePlayerRecord(bytes.data())), field.offset, field.size),
            value)
            << field.name;
    }
}

TEST(PlayerRecord, TextsAndClassSkillsLandAtTheirOffsets) {
    // maxLength leaves out the length byte in front, so a field takes maxLength + 1 bytes: name
    // fills bytes 0 to 20 and realName starts at 21.
    struct TextField {
        std::string PlayerRecord::*field;
        std::size_t offset, maxLength;
    };
    const TextField texts[] = {{&PlayerRecord::name, 0, 20},
                               {&PlayerRecord::realName, 21, 50},
                               {&PlayerRecord::weaponName, 82, 20},
                               {&PlayerRecord::armorName, 131, 20},
                               {&PlayerRecord::admiredName, 182, 25}};
    for (const TextField& text : texts) {
        PlayerRecord record;
        record.*text.field = std::string(text.maxLength + 5, 'Q'); // longer than the field
        Bytes bytes = encode(record);
        // The length byte must hold the shortened length, not that of the string given: for name,
        // 25 characters go in and byte 0 says 20.
        EXPECT_EQ(bytes[text.offset], text.maxLength);
        EXPECT_EQ(bytes[text.offset + text.maxLength], 'Q');
        // For name this is byte 21, the length byte of realName, which a character too many would
        // damage.
        EXPECT_NE(bytes[text.offset + text.maxLength + 1], 'Q') << "text overflows its field";
        EXPECT_EQ(decodePlayerRecord(bytes.data()).*text.field, std::string(text.maxLength, 'Q'));
    }
    PlayerRecord record;
    // Each skill is one signed byte, so -1 is stored as 0xFF.
    record.classSkill = {40, -1, 7};
    Bytes bytes = encode(record);
    EXPECT_EQ(bytes[214], 40);
    EXPECT_EQ(bytes[215], 0xFF);
    EXPECT_EQ(bytes[216], 7);
}

TEST(PlayerRecord, ReadAndWrittenBackIsIdenticalByteForByte) {
    Bytes original;
    for (std::size_t i = 0; i < playerRecordSize; ++i)
        original[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Plausible lengths, with stale characters behind them.
    original[0] = 3;
    // The fill pattern would put 150 here, more than the 50 characters realName can hold. Such a
    // length is cut on reading, so the bytes written back would differ.
    original[21] = 4;
    // An empty text and, on the next line, a full one: the two ends of the allowed range.
    original[82] = 0;
    original[131] = 20;
    original[182] = 1;
    // Holds only if the decoded record also carries bytes that belong to no field in the table
    // above, such as byte 163, and the characters behind each text's length.
    EXPECT_EQ(encode(decodePlayerRecord(original.data())), original);

    // A changed text keeps the stale bytes behind its new length, as the host game does.
    PlayerRecord record = decodePlayerRecord(original.data());
    record.name = "Al";
    Bytes changed = encode(record);
    EXPECT_EQ(changed[0], 2);
    // Byte 3 held the third character of the old name; "Al" fills bytes 1 and 2 only.
    EXPECT_EQ(changed[3], original[3]);
}

TEST(PlayerRecord, DamagedLengthByteReadsAsTheMaximum) {
    // Zeroed, so the length byte of realName at 21 is 0.
    Bytes bytes{};
    bytes[0] = 200; // name holds at most 20
    std::memset(bytes.data() + 1, 'Z', 20);
    bytes[22] = 'x'; // behind the next field's length byte of 0
    PlayerRecord record = decodePlayerRecord(bytes.data());
    // A decoder that believed the 200 would run on into realName and beyond.
    EXPECT_EQ(record.name, std::string(20, 'Z'));
    EXPECT_EQ(record.realName, "");
}

TEST(PlayerRecord, NpcMarkerIsExactlyNpcAndByte255) {
    struct Case {
        std::string realName;
        bool npc;
    };
    // The whole real name has to match: without byte 255, with one character more, or in small
    // letters, the record is no NPC.
    const Case cases[] = {{std::string("NPC") + '\xff', true},
                          {"NPC", false},
                          {std::string("NPC") + '\xff' + "x", false},
                          {std::string("npc") + '\xff', false},
                          {"", false}};
    for (const Case& c : cases) {
        PlayerRecord record;
        record.realName = c.realName;
        EXPECT_EQ(isNpc(record), c.npc) << c.realName;
    }
}

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
class PlayerFile : public ::testing::Test {
  protected:
    MemoryFolder folder;
    MemoryFileSystem disk;
    // Needs folder to be declared above it, since members are initialised in order of declaration.
    // The slash at the end lets tests append a file name directly.
    std::string directory = folder.path() + "/";
    // count records named "A", as player.dat bytes.
    static std::string recordsNamedA(int count) {
        // Everything but the length byte and the one character is zero.
        std::string record(playerRecordSize, '\0');
        record[0] = 1;
        record[1] = 'A';
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes += record;
        return bytes;
    }
    std::vector<PlayerRecord> someRecords(int count) {
        std::vector<PlayerRecord> records;
        // The second argument runs from 1 to 12 and then starts over, so a large count stays in
        // that range.
        for (int i = 0; i < count; ++i)
            records.push_back(sampleHuman("P" + std::to_string(i), 1 + i % 12));
        return records;
    }
};

TEST_F(PlayerFile, SaveLeavesOutEmptyNamesAndKeepsTheDeletedMark) {
    std::vector<PlayerRecord> records = someRecords(4);
    records[1].name = "";
    records[2].name = "X";
    // writePlayerFile stores the empty name too, which is why the load below finds four records;
    // it is savePlayerTable that drops it.
    writePlayerFile(disk, directory, records);
    std::string before = readWholeFile(disk, directory + "player.dat");
    PlayerTable table = loadPlayerTable(disk, directory);
    ASSERT_EQ(table.count(), 4);
    savePlayerTable(disk, directory, table);
    std::string after = readWholeFile(disk, directory + "player.dat");
    ASSERT_EQ(after.size(), 3 * playerRecordSize);
    EXPECT_EQ(after.substr(0, 236), before.substr(0, 236));
    // The file held P0, the empty name, X and P3; after the save it holds P0, X and P3, so what
    // started at byte 472 now starts at 236.
    EXPECT_EQ(after.substr(236), before.substr(2 * 236)); // the records behind move up unchanged
    EXPECT_EQ(table.count(), 4) << "the save changes neither the table nor its count";
}

// A save that would write the bytes the file holds makes no change: a night in which no
// player changed leaves player.dat alone, with nothing for its record to keep.
TEST_F(PlayerFile, ASaveOfAnUnchangedTableChangesNothing) {
    struct Changes : ChangeWatch {
        void beforeNote(const FileChange& change) override { paths.push_back(change.path); }
        std::vector<std::string> paths;
    } changes;
    RecordingFileSystem recording(disk, nullptr, &changes);
    // Goes to disk directly, past the recording, so that this first write is not among the noted
    // changes.
    writePlayerFile(disk, directory, someRecords(3));
    PlayerTable table = loadPlayerTable(recording, directory);
    savePlayerTable(recording, directory, table);
    EXPECT_TRUE(changes.paths.empty());
    table[2].gold += 1;
    savePlayerTable(recording, directory, table);
    // The list has been growing since the start, so one entry means the first save made no change
    // and the second made exactly one.
    EXPECT_EQ(changes.paths, std::vector<std::string>{directory + "player.dat"});
    EXPECT_EQ(readPlayerFile(disk, directory)[1].gold, table[2].gold);
}

TEST_F(PlayerFile, OnlineRecordsAreReportedToTheCaller) {
    std::vector<PlayerRecord> records = someRecords(4);
    records[1].onlineNow = 1;
    // A value other than 1, and one with the top bit set, must still count as online.
    records[3].onlineNow = 200;
    writePlayerFile(disk, directory, records);
    PlayerTable table = loadPlayerTable(disk, directory);
    EXPECT_EQ(table.count(), 4);
    EXPECT_EQ(onlineRecords(table), (std::vector<int>{2, 4}));
}

TEST_F(PlayerFile, RefusesFilesItCannotHold) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    const std::string oneRecord = recordsNamedA(1);
    const std::string many = recordsNamedA(152);
    // Each kind of refusal has its own error code. The second file is 336 bytes, not a multiple of
    // 236; the third is one record above the limit of 151.
    const Case cases[] = {{"empty", "", EIO},
                          {"half a record", oneRecord + oneRecord.substr(0, 100), EINVAL},
                          {"152 records", many, EFBIG}};
    for (const Case& c : cases) {
        replaceWholeFile(disk, directory + "player.dat", c.bytes);
        try {
            loadPlayerTable(disk, directory);
            ADD_FAILURE() << c.what << " was loaded";
        } catch (const IoError& error) {
            EXPECT_EQ(error.code, c.code) << c.what;
            EXPECT_NE(error.file.find("player.dat"), std::string::npos);
        }
        // A refused load must leave the file as it was, byte for byte.
        EXPECT_EQ(readWholeFile(disk, directory + "player.dat"), c.bytes) << c.what;
    }
    // The largest file that is still accepted.
    replaceWholeFile(disk, directory + "player.dat", many.substr(0, 151 * playerRecordSize));
    EXPECT_EQ(loadPlayerTable(disk, directory).count(), 151);
}

TEST_F(PlayerFile, ARefusalSaysWhatTheCallerHasAlreadyChanged) {
    const std::string oneRecord = recordsNamedA(1);
    const std::string many = recordsNamedA(152);
    const std::string cases[] = {many, oneRecord + oneRecord.substr(0, 100)};
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        replaceWholeFile(disk, directory + "player.dat", bytes);
        // The last argument of the load tells what the caller did before it. Empty text must end
        // the message with "; nothing was changed", other text with "; the guard is stamped".
        for (const std::string& changed : {std::string(), std::string("the guard is stamped")}) {
            try {
                loadPlayerTable(disk, directory, engineTableCapacity, changed);
                ADD_FAILURE() << "the file was loaded";
            } catch (const IoError& error) {
                const std::string said = changed.empty() ? "; nothing was changed" : "; " + changed;
                EXPECT_TRUE(error.detail.ends_with(said)) << error.detail;
                // Claiming both would contradict itself, so the standard ending must be gone from
                // the whole message, not just from its end.
                if (!changed.empty()) {
                    EXPECT_EQ(error.detail.find("nothing was changed"), std::string::npos);
                }
            }
        }
    }
}

TEST_F(PlayerFile, CapitalLetterFilesFromDosAreUsedAndKeepTheirName) {
    writePlayerFile(disk, directory, someRecords(2));
    disk.rename(directory + "player.dat", directory + "PLAYER.DAT");
    replaceWholeFile(disk, directory + "TIME.DAT", "17\r\n");
    PlayerTable table = loadPlayerTable(disk, directory);
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(readDayNumber(disk, directory), 17);
    table[1].gold = 99;
    savePlayerTable(disk, directory, table);
    // status takes the name literally, so this shows that the save made no second file in small
    // letters beside PLAYER.DAT. fileExists below finds the file in either spelling.
    EXPECT_FALSE(disk.status(directory + "player.dat").exists);
    EXPECT_EQ(readPlayerFile(disk, directory)[0].gold, 99);
    EXPECT_TRUE(fileExists(disk, directory + "player.dat"));
}

TEST_F(PlayerFile, AppendAddsOneRecordAndSkipsEmptyNames) {
    writePlayerFile(disk, directory, someRecords(1));
    PlayerRecord added = sampleNpc("Newcomer", 1, false);
    appendPlayerRecord(disk, directory, added);
    added.name = "";
    // The record with the empty name must add nothing, so the file ends with two records and not
    // three.
    appendPlayerRecord(disk, directory, added);
    std::vector<PlayerRecord> records = readPlayerFile(disk, directory);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name, "Newcomer");
    EXPECT_TRUE(isNpc(records[1]));
}

TEST_F(PlayerFile, RankingLoadLeavesOutTheDeletedMark) {
    std::vector<PlayerRecord> records = someRecords(3);
    records[0].name = "X";
    records[2].name = "";
    writePlayerFile(disk, directory, records);
    // The reverse of a save: here X is dropped and the empty name stays, so P1 moves up to place 1
    // and the empty record to place 2.
    PlayerTable table = loadRankingTable(disk, directory);
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table[1].name, "P1");
    EXPECT_EQ(table[2].name, "");
}

TEST_F(PlayerFile, DayNumberAndBarmaidHusband) {
    // Leading blanks, text behind the number and later lines are all ignored.
    replaceWholeFile(disk, directory + "time.dat", "  312 days\r\nmore\r\n");
    EXPECT_EQ(readDayNumber(disk, directory), 312);
    EXPECT_EQ(readBarmaidHusband(disk, directory), -1) << "missing file: nobody";
    // Players are counted from 0 in this file, so 0 is the first record and must not be mistaken
    // for -1, nobody.
    for (auto [text, husband] : {std::pair{"-1\r\n", -1}, {"0\r\n", 0}, {"7\r\n", 7}}) {
        replaceWholeFile(disk, directory + "marrage.dat", text);
        EXPECT_EQ(readBarmaidHusband(disk, directory), husband);
    }
    replaceWholeFile(disk, directory + "time.dat", "day one\r\n");
    EXPECT_THROW(readDayNumber(disk, directory), IoError);
    // Unlike marrage.dat, a missing time.dat is an error, because there is no day number to fall
    // back on.
    disk.files().erase(directory + "time.dat");
    try {
        readDayNumber(disk, directory);
        ADD_FAILURE() << "a missing time.dat was read";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code, ENOENT);
    }
}

} // namespace

namespace {

// Turns records into file bytes, so the merge test can compare whole records without naming their
// fields.
std::string fileOf(const std::vector<PlayerRecord>& records) {
    PlayerTable table;
    table.records = records;
    return playerFileBytes(table);
}

} // namespace

// A program that rewrites player.dat long after it loaded it takes, for every record it left
// alone, what the game wrote into the file meanwhile; its own changes stay where it made them.
TEST(PlayerRecord, RecordsLeftAloneAreTakenAsTheGameWroteThemMeanwhile) {
    const std::vector<PlayerRecord> loaded = {sampleHuman("Hilde", 3), sampleNpc("Orm", 4, false),
                                              sampleNpc("Ketil", 5, false)};
    // Takes the record by value, so the shared loaded list stays as it was.
    auto edited = [](PlayerRecord record, std::int32_t gold) {
        record.gold = gold;
        return record;
    };
    // ours is the program's table, and origins gives for each of its records the place in loaded,
    // counted from 1, or 0 for a record made since. now is the file as the game left it. In the
    // last case Ketil stands second but has origin 3, so he is compared with loaded place 3 and
    // gets gold 6 from place 3 of now.
    struct Case {
        const char* name;
        std::vector<PlayerRecord> ours;
        std::vector<int> origins;
        std::vector<PlayerRecord> now;
        std::vector<PlayerRecord> expected;
        // One flag for each record of ours. True means the program had left it alone, even if the
        // game did not change it either; an own edit or origin 0 gives false.
        std::vector<bool> taken;
    };
    const Case cases[] = {
        {"a human the game edited and the program left alone: the game's",
         loaded,
         {1, 2, 3},
         {edited(loaded[0], 777), loaded[1], loaded[2]},
         {edited(loaded[0], 777), loaded[1], loaded[2]},
         {true, true, true}},
        {"a record both changed: the program's",
         {loaded[0], edited(loaded[1], 10), loaded[2]},
         {1, 2, 3},
         {loaded[0], edited(loaded[1], 20), edited(loaded[2], 30)},
         {loaded[0], edited(loaded[1], 10), edited(loaded[2], 30)},
         {true, false, true}},
        {"records moved up and a record made since: each by its place as loaded",
         {loaded[0], loaded[2], sampleNpc("New", 1, false)},
         {1, 3, 0},
         {edited(loaded[0], 5), loaded[1], edited(loaded[2], 6)},
         {edited(loaded[0], 5), edited(loaded[2], 6), sampleNpc("New", 1, false)},
         {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerTable table;
        table.records = c.ours;
        // The call changes the table in place, so the flags are checked first and the merged
        // records after it.
        EXPECT_EQ(takeRecordsAsNow(table, c.origins, fileOf(loaded), fileOf(c.now)), c.taken);
        EXPECT_EQ(playerFileBytes(table), fileOf(c.expected));
    }
}
