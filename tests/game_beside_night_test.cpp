// The host game goes on while the night runs: a player sends an NPC a note, the game writes
// news, a player posts in the bar, a player's record changes. None of it is lost.

#include "clock.h"
#include "console.h"
#include "engine_run.h"
#include "mail_files.h"
#include "news_and_bars.h"
#include "night.h"
#include "night_events.h"
#include "player_record.h"
#include "random.h"
#include "real_file_system.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// The disk, where the game makes its writes when the night first reads the nth mailbox:
// after the NPCs before have read theirs and before the night's held changes are written.
class GameBesideTheNight : public RealFileSystem {
  public:
    GameBesideTheNight() : RealFileSystem(false, playerFileName) {}
    std::string read(const std::string& path) override {
        if (isMailFileName(path.substr(path.find_last_of('/') + 1))) {
            // Each NPC's mailbox is read once in its day; later reads are the night's record
            // keeping the old content at the held write.
            if (std::find(mailboxesRead.begin(), mailboxesRead.end(), path) == mailboxesRead.end())
                mailboxesRead.push_back(path);
            if (game && static_cast<int>(mailboxesRead.size()) == gameAtMailbox) {
                game();
                game = nullptr;
            }
        }
        return RealFileSystem::read(path);
    }
    std::vector<std::string> mailboxesRead;
    int gameAtMailbox = 0;
    std::function<void()> game;
};

struct NightResult {
    std::vector<std::string> mailboxesRead;
    int barEntries = 0;
};

struct BarEntries : NightEvents {
    void barEntry(const std::string& barFile) override { entries += barFile == "bar.txt"; }
    int entries = 0;
};

NightResult liveNight(const SampleWorld& world, GameBesideTheNight& disk) {
    ScreenConsole console;
    SeededRandom random(7);
    BarEntries events;
    FixedClock clock(testMoment);
    NightStack night(disk, world.engineDirectory);
    EngineRun run(console, random, night, events, clock);
    run.engineDirectory = world.engineDirectory;
    runNight(run);
    return {disk.mailboxesRead, events.entries};
}

std::string recordAt(const std::string& file, int record) {
    return file.substr(static_cast<std::size_t>(record - 1) * playerRecordSize, playerRecordSize);
}

// The game's own write of one record, in place.
void writeRecordInPlace(const std::string& path, int record, std::int32_t gold) {
    std::string file = readFileBytes(path);
    PlayerRecord changed = decodePlayerRecord(reinterpret_cast<const std::uint8_t*>(
        file.data() + static_cast<std::size_t>(record - 1) * playerRecordSize));
    changed.gold = gold;
    encodePlayerRecord(changed, reinterpret_cast<std::uint8_t*>(file.data()) +
                                    static_cast<std::size_t>(record - 1) * playerRecordSize);
    writeFileBytes(path, file);
}

} // namespace

TEST(GameBesideTheNight, WhatTheGameWritesDuringTheNightStays) {
    const SampleWorldOptions options = {10, 6, false, 3, 0, 42};
    // The night alone shows where its reads lie and what it changes.
    ScratchFolder aloneFolder, besideFolder;
    SampleWorld alone = makeSampleWorld(aloneFolder.path(), options);
    const std::string host = alone.hostDirectory;
    const std::string found = readFileBytes(host + "player.dat");
    const std::string news = readFileBytes(host + "lognow.txt");
    GameBesideTheNight aloneDisk;
    NightResult night = liveNight(alone, aloneDisk);
    ASSERT_GE(night.mailboxesRead.size(), 3u);
    ASSERT_GT(night.barEntries, 0);
    ASSERT_LT(night.barEntries, 9) << "the game's post must stay in the bar's window";
    const std::string players = readFileBytes(host + "player.dat");
    int untouchedHuman = 0, changedNpc = 0;
    for (int record = 1; record <= static_cast<int>(found.size() / playerRecordSize); ++record) {
        bool changed = recordAt(found, record) != recordAt(players, record);
        PlayerRecord read = decodePlayerRecord(
            reinterpret_cast<const std::uint8_t*>(recordAt(found, record).data()));
        if (!changed && !isNpc(read) && untouchedHuman == 0) untouchedHuman = record;
        if (changed && isNpc(read) && changedNpc == 0) changedNpc = record;
    }
    ASSERT_NE(untouchedHuman, 0);
    ASSERT_NE(changedNpc, 0);

    // The same night, and halfway through the game writes into every kind of file.
    SampleWorld beside = makeSampleWorld(besideFolder.path(), options);
    const std::string besideHost = beside.hostDirectory;
    const std::string firstMailbox = besideHost + night.mailboxesRead.front().substr(host.size());
    const std::string note = "\r\n  `0Hilde Fen`2 sent you this...\r\n" + noteSeparator +
                             "\r\nMeet me at the inn.\r\n`%\r\n`-000\r\n";
    const std::string gameNews = "  `%The game's own line\r\n";
    GameBesideTheNight besideDisk;
    besideDisk.gameAtMailbox = static_cast<int>(night.mailboxesRead.size()) / 2 + 1;
    besideDisk.game = [&] {
        RealFileSystem disk(false, playerFileName);
        FileSystem& game = disk;
        game.append(firstMailbox, note, true, true);
        game.append(besideHost + "lognow.txt", gameNews, false, true);
        addBarEntry(game, besideHost, "bar.txt", "Hilde Fen", "A round for all!", 100);
        writeRecordInPlace(besideHost + "player.dat", untouchedHuman, 12345);
        writeRecordInPlace(besideHost + "player.dat", changedNpc, 54321);
    };
    liveNight(beside, besideDisk);
    ASSERT_FALSE(besideDisk.game) << "the game wrote";

    auto file = [](const SampleWorld& world, const std::string& name) {
        return readFileBytes(world.hostDirectory + name);
    };
    EXPECT_EQ(file(beside, firstMailbox.substr(besideHost.size())),
              file(alone, firstMailbox.substr(besideHost.size())) + note);
    EXPECT_EQ(file(beside, "lognow.txt"),
              news + gameNews + file(alone, "lognow.txt").substr(news.size()));
    // The night's entries on top, the game's post just under them.
    std::vector<std::string> bar = splitTextLines(file(beside, "bar.txt"));
    std::vector<std::string> aloneBar = splitTextLines(file(alone, "bar.txt"));
    ASSERT_EQ(bar.size(), 18u);
    const std::size_t nightLines = 2 * static_cast<std::size_t>(night.barEntries);
    EXPECT_EQ(std::vector<std::string>(bar.end() - nightLines, bar.end()),
              std::vector<std::string>(aloneBar.end() - nightLines, aloneBar.end()));
    EXPECT_EQ(bar[16 - nightLines], "  `%Hilde Fen:");
    EXPECT_EQ(bar[17 - nightLines], "  `2A round for all!");
    // The human the night left alone keeps the game's edit; the NPC it changed is the
    // night's, and every other record is as the night alone left it.
    writeRecordInPlace(host + "player.dat", untouchedHuman, 12345);
    EXPECT_EQ(file(beside, "player.dat"), readFileBytes(host + "player.dat"));
    EXPECT_FALSE(pathExists(beside.engineDirectory + "night.rec"));
}
