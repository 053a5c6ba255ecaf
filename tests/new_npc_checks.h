#pragma once
// Checks shared by the tests of orvane and of the staggered arrivals: both must build the
// same new NPC over whatever record the buffer held before.

#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The host game's reserved ranges of a record: offset and size.
inline const std::vector<std::pair<std::size_t, std::size_t>> reservedRanges = {
    {74, 4},  {103, 6}, {123, 4}, {163, 1}, {168, 2},
    {173, 6}, {180, 2}, {217, 4}, {223, 4}, {229, 3}};

// A last record whose leftovers must not reach a new NPC: on-line, in love, with meters out
// of range, and reserved bytes of its own that must.
inline PlayerRecord leftoverRecord() {
    PlayerRecord r = sampleHuman("Last Of The File", 7);
    for (auto [offset, size] : reservedRanges)
        for (std::size_t i = 0; i < size; ++i)
            r.raw[offset + i] = static_cast<std::uint8_t>(0xA0 + i);
    r.onlineNow = 1;
    r.admiredName = "Violet";
    r.loverNumber = 3;
    r.romanceMark = 5;
    r.bloodLevel = 0;
    r.talkativeLevel = 9;
    r.romanceLevel = 0;
    return r;
}

// A sample world whose player.dat ends in leftoverRecord().
inline SampleWorld worldEndingInLeftovers(FileSystem& fs, const std::string& folder,
                                          int humans = 5) {
    SampleWorldOptions options;
    options.humans = humans;
    SampleWorld world = makeSampleWorld(fs, folder, options);
    std::vector<PlayerRecord> records = readPlayerFile(fs, world.hostDirectory);
    records.back() = leftoverRecord();
    writePlayerFile(fs, world.hostDirectory, records);
    return world;
}

// Every field of a new NPC of the sample world (weapons.txt and armor.txt as it writes them).
inline void expectNewNpc(const PlayerRecord& r, const std::string& name, std::uint8_t sex,
                         std::int16_t day) {
    SCOPED_TRACE("new NPC " + name);
    EXPECT_EQ(r.name, name);
    EXPECT_TRUE(isNpc(r));
    EXPECT_EQ(r.hitPoints, 20);
    EXPECT_EQ(r.hitPointsMax, 20);
    EXPECT_EQ(r.weaponNumber, 1);
    EXPECT_EQ(r.weaponName, "Willow Cane");
    EXPECT_EQ(r.gold, 500);
    EXPECT_EQ(r.bank, 0);
    EXPECT_EQ(r.defense, 1);
    EXPECT_EQ(r.strength, 10);
    EXPECT_EQ(r.charm, 1);
    EXPECT_EQ(r.protectionFlag, 0);
    EXPECT_EQ(r.level, 1);
    EXPECT_EQ(r.lastDayPlayed, day);
    EXPECT_EQ(r.startDay, day);
    EXPECT_EQ(r.joinDay, day);
    EXPECT_EQ(r.armorName, "Wool Tunic");
    EXPECT_EQ(r.armorNumber, 2);
    EXPECT_EQ(r.dead, 0);
    EXPECT_EQ(r.statPoints, 0);
    EXPECT_EQ(r.experience, 2);
    EXPECT_EQ(r.sex, sex);
    EXPECT_EQ(r.laidCount, 0);
    EXPECT_EQ(r.hostLinkA, -1);
    EXPECT_EQ(r.kids, 0);
    EXPECT_EQ(r.hostLinkB, 0);
    EXPECT_EQ(r.playerKills, 0);
    ASSERT_GE(r.charClass, 1);
    ASSERT_LE(r.charClass, 3);
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(r.classSkill[c - 1], c == r.charClass ? 1 : 0);
    EXPECT_EQ(r.onlineNow, 0);
    EXPECT_EQ(r.admiredName, "");
    EXPECT_EQ(r.loverNumber, 0);
    EXPECT_EQ(r.romanceMark, 0);
    EXPECT_GE(r.bloodLevel, 1);
    EXPECT_LE(r.bloodLevel, 5);
    EXPECT_GE(r.talkativeLevel, 1);
    EXPECT_LE(r.talkativeLevel, 5);
    EXPECT_GE(r.romanceLevel, 5);
    EXPECT_LE(r.romanceLevel, 10);
    const PlayerRecord leftovers = leftoverRecord();
    for (auto [offset, size] : reservedRanges)
        for (std::size_t i = 0; i < size; ++i)
            EXPECT_EQ(r.raw[offset + i], leftovers.raw[offset + i])
                << "reserved byte " << offset + i;
}
