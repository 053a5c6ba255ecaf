// A whole night on the in-memory screen: at the end of every NPC's turn and of the night the
// status screen holds exactly what it held when every change of a field was written at once.
// The fingerprints below were taken from the engine that wrote every change.

#include "clock.h"
#include "console.h"
#include "engine_run.h"
#include "night.h"
#include "night_events.h"
#include "player_record.h"
#include "random.h"
#include "sample_world.h"
#include "status_screen.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// What the screen shows, and where its cursor and colour stand.
struct ScreenShot {
    std::uint64_t fingerprint = 0;
    std::vector<std::string> rows;
};

ScreenShot shotOf(const ScreenConsole& screen) {
    std::uint64_t hash = 14695981039346656037ULL;
    auto add = [&](int value) {
        hash = (hash ^ static_cast<std::uint64_t>(static_cast<unsigned>(value))) * 1099511628211ULL;
    };
    ScreenShot shot;
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const ScreenConsole::Cell& cell = screen.cell(column, row);
            add(static_cast<unsigned char>(cell.character));
            add(cell.colour);
            add(cell.background);
        }
        shot.rows.push_back(screen.row(row));
    }
    add(screen.column());
    add(screen.cursorRow());
    add(screen.colour());
    shot.fingerprint = hash;
    return shot;
}

// Listens after the status screen: a shot at the end of every turn.
struct TurnEnds : NightEvents {
    explicit TurnEnds(const ScreenConsole& watched)
        : NightEvents(eventBit(NightEvent::npcFinished) | eventBit(NightEvent::powerMove) |
                      eventBit(NightEvent::bought) | eventBit(NightEvent::flirted) |
                      eventBit(NightEvent::magicReceived)),
          screen(watched) {}
    void npcFinished(int, const PlayerRecord&) override { shots.push_back(shotOf(screen)); }
    void powerMove() override { ++powerMoves; }
    void bought(int, Item, int) override { ++purchases; }
    void flirted(int) override { ++flirts; }
    void magicReceived(int) override { ++magic; }
    const ScreenConsole& screen;
    std::vector<ScreenShot> shots;
    int powerMoves = 0, purchases = 0, flirts = 0, magic = 0;
};

} // namespace

TEST(StatusScreenNight, EveryTurnEndsOnTheScreenItAlwaysShowed) {
    // One fingerprint per NPC's turn, then the screen when the night is over.
    const std::vector<std::uint64_t> expected = {
        0x49292f2e0c15e574ULL, 0xf6013c5446beb330ULL, 0x4f6e2a3cea7c6d31ULL, 0xcbc3472bba5dc08dULL,
        0x9e42a49b08eac263ULL, 0xff4e488e7d3c292eULL, 0xba409972c16edc90ULL, 0xe46c3c7573d56a9bULL,
        0x468491f5e1a6357cULL, 0xb6da2b88e3bff320ULL, 0x04a494a877069f26ULL, 0x85e7d97122b77927ULL,
        0x457a0b706d3e11beULL,
    };

    ScratchFolder folder;
    SampleWorldOptions options;
    options.npcs = 12;
    options.eagerNpcs = true;
    options.mailPerNpc = 4;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    RealFileSystem disk(false);
    // Purses deep enough to shop at every level.
    std::vector<PlayerRecord> records = readPlayerFile(disk, world.hostDirectory);
    for (PlayerRecord& record : records)
        if (isNpc(record)) record.gold = 60000;
    writePlayerFile(disk, world.hostDirectory, records);

    ScreenConsole console;
    SeededRandom random(5);
    StatusScreen screen(console);
    TurnEnds turnEnds(console);
    NightEventsFanOut events({&screen, &turnEnds});
    FixedClock clock(testMoment);
    NightStack night(disk, world.engineDirectory);
    EngineRun run(console, random, night, events, clock);
    run.engineDirectory = world.engineDirectory;
    runNight(run);
    std::vector<ScreenShot> shots = turnEnds.shots;
    shots.push_back(shotOf(console));

    // The night shows every kind of field.
    EXPECT_GT(turnEnds.powerMoves, 0);
    EXPECT_GT(turnEnds.purchases, 0);
    EXPECT_GT(turnEnds.flirts, 0);
    EXPECT_GT(turnEnds.magic, 0);

    std::string found;
    for (const ScreenShot& shot : shots) {
        char line[40];
        std::snprintf(line, sizeof line, "        0x%016" PRIx64 "ULL,\n", shot.fingerprint);
        found += line;
    }
    ASSERT_EQ(shots.size(), expected.size()) << "fingerprints of this night:\n" << found;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        std::string rows;
        for (const std::string& row : shots[i].rows)
            rows += row + "\n";
        EXPECT_EQ(shots[i].fingerprint, expected[i])
            << (i + 1 < shots.size() ? "turn " + std::to_string(i + 1) : "the night's end")
            << " ends on this screen:\n"
            << rows;
    }
}

// A night that stops during a turn leaves the screen as far as the turn went: here the first
// NPC finds no monster to fight, after the screen was given its name.
TEST(StatusScreenNight, ANightStoppedDuringATurnShowsTheTurnSoFar) {
    ScratchFolder folder;
    SampleWorldOptions options;
    options.humans = 2;
    options.npcs = 2;
    options.eagerNpcs = true;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    RealFileSystem disk(false);
    writeFileBytes(world.hostDirectory + "lenemy.dat", "");
    const std::string firstNpc = readPlayerFile(disk, world.hostDirectory).at(2).name;

    ScreenConsole console;
    SeededRandom random(5);
    StatusScreen screen(console);
    FixedClock clock(testMoment);
    NightStack night(disk, world.engineDirectory);
    EngineRun run(console, random, night, screen, clock);
    run.engineDirectory = world.engineDirectory;
    EXPECT_THROW(runNight(run), IoError);
    EXPECT_EQ(console.text(24, 2, static_cast<int>(firstNpc.size())), firstNpc);
    EXPECT_EQ(console.cell(24, 2).colour, 14);
}
