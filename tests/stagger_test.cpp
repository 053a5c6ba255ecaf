// Staggered arrivals: the engine's nightly share of the NPCs listed in stagger.dat.

#include "activities.h"
#include "engine_run.h"
#include "io_error.h"
#include "memory_file_system.h"
#include "new_npc.h"
#include "new_npc_checks.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Lines = std::vector<std::string>;

// stagger.dat, temp.fil, weapons.txt and armor.txt live in the sample world's engine
// directory.
class StaggeredArrivals : public ::testing::Test {
  protected:
    // Runs before each test body, so engineFile and runStep can rely on world being filled in. A
    // test that wants another world assigns world again before it asks for a path.
    void SetUp() override { world = worldEndingInLeftovers(disk, folder.path()); }
    std::string engineFile(const char* name) const { return world.engineDirectory + name; }

    // One night's step, with the draws of `arrivals` new NPCs scripted (class 1, meters at
    // their lowest).
    void night(ScreenConsole& console, int arrivals) {
        // The script holds exactly the draws of the expected arrivals, in list order. Scripting
        // one arrival too many leaves draws behind, and runStep reports them.
        ScriptedRandom random;
        for (int i = 0; i < arrivals; ++i)
            scriptArrival(random, 0, 1, 1, 5);
        runStep(console, random);
    }
    // Takes the random source from the caller so that a test can script particular levels, as the
    // first night of FiveNpcsOverThreeNights does. A new EngineRun is built each time, so one
    // night hands nothing to the next except the files on disk.
    void runStep(ScreenConsole& console, ScriptedRandom& random) {
        NightEvents unheard;
        FixedClock clock(testMoment);
        EngineRun run(console, random, disk, unheard, clock);
        run.config.wyrmholdPath = world.hostDirectory;
        run.engineDirectory = world.engineDirectory;
        // The same day number that the tests pass to expectNewNpc.
        run.dayNumber = 42;
        addStaggeredNpcs(run);
        // Draws left over mean that fewer NPCs were made than the test scripted, even where the
        // files look right.
        EXPECT_TRUE(random.finished()) << random.left() << " draws left";
    }
    // Queues one NPC's four draws in the order they are consumed: class, blood, talkative,
    // romance. Draws count from 0, so levels are shifted down by their lowest value: blood 3 is
    // queued as 2, talkative 4 as 3 and romance 7 as 2. A class draw of 1 gives class 2.
    static void scriptArrival(ScriptedRandom& random, int classDraw, int blood, int talkative,
                              int romance) {
        random.add(3, classDraw);
        random.add(5, blood - 1);
        random.add(5, talkative - 1);
        random.add(6, romance - 5);
    }
    // New NPCs are appended, so everything after the sample world's first five records arrived
    // through the list. The file must hold at least five records, or the begin iterator would pass
    // the end.
    std::vector<PlayerRecord> arrivals() {
        std::vector<PlayerRecord> records = readPlayerFile(disk, world.hostDirectory);
        return std::vector<PlayerRecord>(records.begin() + 5, records.end());
    }
    Lines arrivalNames() {
        Lines names;
        for (const PlayerRecord& r : arrivals())
            names.push_back(r.name);
        return names;
    }

    MemoryFolder folder;
    // Lives as long as the fixture object, so successive nights in one test see each other's
    // files, while each test starts on a new disk.
    MemoryFileSystem disk;
    SampleWorld world;
};

// A night takes the NPC count divided by the days left, rounded down, and then lowers both counts.
// Here 5 / 3 gives 1, 4 / 2 gives 2 and 2 / 1 gives 2, so the last night takes the whole remainder
// and nobody is lost to rounding.
TEST_F(StaggeredArrivals, FiveNpcsOverThreeNights) {
    writeTextLines(disk, engineFile("stagger.dat"),
                   {"3", "5", "Alaric", "M", "Beatrix Longname of the Vale", "F", "Corvin", "m",
                    "Delia", "female", "Edwin", "x"});

    ScreenConsole first;
    ScriptedRandom random;
    scriptArrival(random, 1, 3, 4, 7);
    runStep(first, random);
    // Fatal, because the next line indexes the first arrival.
    ASSERT_EQ(arrivals().size(), 1u);
    const PlayerRecord alaric = arrivals()[0];
    expectNewNpc(alaric, "Alaric", maleSex, 42);
    EXPECT_EQ(alaric.charClass, 2);
    EXPECT_EQ(alaric.bloodLevel, 3);
    EXPECT_EQ(alaric.talkativeLevel, 4);
    EXPECT_EQ(alaric.romanceLevel, 7);
    EXPECT_EQ(readTextLines(disk, engineFile("stagger.dat")),
              (Lines{"2", "4", "Beatrix Longname of the Vale", "F", "Corvin", "m", "Delia",
                     "female", "Edwin", "x"}));
    // temp.fil holds the same remaining pairs as the new list, without the two count lines.
    EXPECT_EQ(readTextLines(disk, engineFile("temp.fil")),
              (Lines{"Beatrix Longname of the Vale", "F", "Corvin", "m", "Delia", "female", "Edwin",
                     "x"}));

    ScreenConsole second;
    night(second, 2);
    EXPECT_EQ(readTextLines(disk, engineFile("stagger.dat")),
              (Lines{"1", "2", "Delia", "female", "Edwin", "x"}));
    // The message goes by the count the night started with, which was 2, and not by the 1 just
    // written back.
    EXPECT_EQ(second.transcript().find("DAYS = 1"), std::string::npos);

    ScreenConsole third;
    third.type("\n");
    night(third, 2);
    EXPECT_NE(third.transcript().find("DAYS = 1\n"), std::string::npos);
    EXPECT_FALSE(third.inputLeft()); // it waited for the Enter key
    EXPECT_FALSE(disk.status(engineFile("stagger.dat")).exists);
    // Still the pairs written on the second night: the last night deletes the list and leaves
    // temp.fil as it was.
    EXPECT_EQ(readTextLines(disk, engineFile("temp.fil")),
              (Lines{"Delia", "female", "Edwin", "x"}));

    std::vector<PlayerRecord> all = arrivals();
    ASSERT_EQ(all.size(), 5u);
    // A name is cut to 20 characters on joining, which leaves Beatrix's with a trailing space; the
    // list keeps it whole until then. The sex line may be in either case or a whole word, and "x"
    // comes out male.
    const std::pair<const char*, std::uint8_t> expected[] = {{"Alaric", maleSex},
                                                             {"Beatrix Longname of ", femaleSex},
                                                             {"Corvin", maleSex},
                                                             {"Delia", femaleSex},
                                                             {"Edwin", maleSex}};
    for (std::size_t i = 0; i < all.size(); ++i)
        expectNewNpc(all[i], expected[i].first, expected[i].second, 42);
}

TEST_F(StaggeredArrivals, DayCountsAndShortLists) {
    struct Case {
        Lines list;
        Lines added;
        Lines listAfter; // empty: the list is deleted
    };
    // In the first row the 0 is handled like 1, so the list is deleted and the DAYS message
    // appears. In the second the count is held at 255 and written back as 254, and 2 / 255 gives
    // no arrivals. A blank name or an absent pair still uses up a place: in the last two rows the
    // share is 2 / 2 = 1, and the NPC count drops by 1 whether or not anyone joined.
    const Case cases[] = {
        // 0 days must not divide by zero: everyone arrives tonight.
        {{"0", "2", "Alaric", "M", "Bryn", "F"}, {"Alaric", "Bryn"}, {}},
        // 300 days is the most a count holds, not 300 - 256 = 44.
        {{"300", "2", "Alaric", "M", "Bryn", "F"}, {}, {"254", "2", "Alaric", "M", "Bryn", "F"}},
        // Fewer NPCs than days: nobody until the last night.
        {{"3 days", "2", "Alaric", "M", "Bryn", "F"}, {}, {"2", "2", "Alaric", "M", "Bryn", "F"}},
        // A list promising more than it names: the missing pairs add nobody.
        {{"1", "3", "Alaric", "M"}, {"Alaric"}, {}},
        {{"2", "2", "Alaric", "M"}, {"Alaric"}, {"1", "1", ""}},
        {{"2", "2", "", "M", "Bryn", "F"}, {}, {"1", "1", "Bryn", "F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list[0] + " / " + c.list[1]);
        // The cases share one disk, and a case that ends with NPCs still listed leaves its file
        // behind.
        if (disk.status(engineFile("stagger.dat")).exists)
            removeFile(disk, engineFile("stagger.dat"));
        // Earlier cases' arrivals stay in player.dat, so only names from this position on belong
        // to the current case.
        std::size_t before = arrivals().size();
        writeTextLines(disk, engineFile("stagger.dat"), c.list);

        ScreenConsole console; // no Enter waiting: end of input goes on at once
        night(console, static_cast<int>(c.added.size()));
        Lines names = arrivalNames();
        EXPECT_EQ(Lines(names.begin() + before, names.end()), c.added);
        if (c.listAfter.empty()) {
            EXPECT_FALSE(disk.status(engineFile("stagger.dat")).exists);
            EXPECT_NE(console.transcript().find("DAYS = 1\n"), std::string::npos);
        } else {
            EXPECT_EQ(readTextLines(disk, engineFile("stagger.dat")), c.listAfter);
        }
    }
}

// New NPCs never take player.dat past 148 records; those that do not fit wait in the list.
TEST_F(StaggeredArrivals, ArrivalsStopAt148Records) {
    struct Case {
        int records;
        Lines list;
        Lines added;
        Lines listAfter;    // empty: the list is deleted
        const char* status; // empty: no NPC waits
    };
    // Room is 148 less the records present. In the first row the share is 4 / 1 = 4 but the room
    // is 2, so two wait and the day count stays at 1 for another try. In the second the share is 6
    // / 3 = 2 with no room: the days still drop to 2 while the count stays 6, so the next share
    // would be 3. The status counts only those held back from tonight's share, not the whole list.
    const Case cases[] = {
        {146,
         {"1", "4", "Alaric", "M", "Bryn", "F", "Corvin", "M", "Delia", "F"},
         {"Alaric", "Bryn"},
         {"1", "2", "Corvin", "M", "Delia", "F"},
         "Staggered arrivals: 2 NPCs wait for a later night (PLAYER.DAT is full at 148 records)"},
        {148,
         {"3", "6", "Alaric", "M", "Bryn", "F", "Corvin", "M"},
         {},
         {"2", "6", "Alaric", "M", "Bryn", "F", "Corvin", "M"},
         "Staggered arrivals: 2 NPCs wait for a later night (PLAYER.DAT is full at 148 records)"},
        // A blank pair adds nobody and so takes no room.
        {147,
         {"1", "3", "", "M", "Bryn", "F", "Corvin", "M"},
         {"Bryn"},
         {"1", "1", "Corvin", "M"},
         "Staggered arrivals: 1 NPC waits for a later night (PLAYER.DAT is full at 148 records)"},
        {150,
         {"1", "1", "Alaric", "M"},
         {},
         {"1", "1", "Alaric", "M"},
         "Staggered arrivals: 1 NPC waits for a later night (PLAYER.DAT is full at 148 records)"},
        {146, {"1", "2", "Alaric", "M", "Bryn", "F"}, {"Alaric", "Bryn"}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records, list " + c.list[0] + " / " + c.list[1]);
        SampleWorldOptions options;
        options.humans = c.records;
        // Replaces the world from SetUp, and must come before engineFile is called, since that
        // builds its path from world.
        world = makeSampleWorld(disk, folder.path(), options);
        writeTextLines(disk, engineFile("stagger.dat"), c.list);

        ScreenConsole console;
        night(console, static_cast<int>(c.added.size()));
        std::vector<PlayerRecord> records = readPlayerFile(disk, world.hostDirectory);
        Lines added;
        // Starts at the case's own record count, because the fixed five that arrivals skips does
        // not apply to this world.
        for (std::size_t i = static_cast<std::size_t>(c.records); i < records.size(); ++i)
            added.push_back(records[i].name);
        EXPECT_EQ(added, c.added);
        // A file that starts above the limit, like the one with 150 records, may stay that size
        // but must not grow.
        EXPECT_LE(records.size(), std::max<std::size_t>(148, c.records));
        if (c.listAfter.empty())
            EXPECT_FALSE(disk.status(engineFile("stagger.dat")).exists);
        else
            EXPECT_EQ(readTextLines(disk, engineFile("stagger.dat")), c.listAfter);
        const std::string shown = console.transcript();
        if (*c.status)
            EXPECT_NE(shown.find(std::string(c.status) + "\n"), std::string::npos) << shown;
        else
            EXPECT_EQ(shown.find("Staggered arrivals"), std::string::npos) << shown;
        // The DAYS message belongs to a finished list. With a day count of 1 and NPCs still
        // waiting, it must not appear.
        EXPECT_EQ(shown.find("DAYS = 1") != std::string::npos, c.listAfter.empty());
    }
}

TEST_F(StaggeredArrivals, AListWhoseCountsAreNotNumbersIsLeftAlone) {
    // Either count can spoil the list, and so can a file that ends before the second one. "5x" is
    // refused as an NPC count, although "3 days" is accepted as a day count in
    // DayCountsAndShortLists.
    const Lines lists[] = {{"three", "5", "Alaric", "M"}, {"3", "", "Alaric", "M"},
                           {"3", "5x", "Alaric", "M"},    {"", "5", "Alaric", "M"},
                           {"-", "5", "Alaric", "M"},     {"3"}};
    std::string players = readWholeFile(disk, world.hostDirectory + "player.dat");
    for (const Lines& list : lists) {
        SCOPED_TRACE(list[0]);
        writeTextLines(disk, engineFile("stagger.dat"), list);
        // Compared as raw bytes, so even a rewrite that yields the same lines would be noticed.
        std::string bytes = readWholeFile(disk, engineFile("stagger.dat"));
        ScreenConsole console;
        night(console, 0);
        EXPECT_EQ(readWholeFile(disk, engineFile("stagger.dat")), bytes);
        EXPECT_EQ(readWholeFile(disk, world.hostDirectory + "player.dat"), players);
        // The step has to give up before it writes temp.fil, not just before it replaces the list.
        EXPECT_FALSE(disk.status(engineFile("temp.fil")).exists);
    }
}

TEST_F(StaggeredArrivals, AMissingWeaponListChangesNothing) {
    // One day and one NPC, so Alaric would join tonight if the step got that far.
    writeTextLines(disk, engineFile("stagger.dat"), {"1", "1", "Alaric", "M"});
    removeFile(disk, engineFile("weapons.txt"));
    std::string players = readWholeFile(disk, world.hostDirectory + "player.dat");
    ScreenConsole console;
    // Nothing is scripted, as the failure is expected before an NPC is rolled. The run is set up
    // by hand so that EXPECT_THROW wraps the step alone.
    ScriptedRandom random;
    NightEvents unheard;
    FixedClock clock(testMoment);
    EngineRun run(console, random, disk, unheard, clock);
    run.config.wyrmholdPath = world.hostDirectory;
    run.engineDirectory = world.engineDirectory;
    EXPECT_THROW(addStaggeredNpcs(run), IoError);
    // List and player file must both be untouched. Had only the list been shortened, Alaric would
    // be lost; had only the player file grown, he would join a second time on the next run.
    EXPECT_EQ(readTextLines(disk, engineFile("stagger.dat")), (Lines{"1", "1", "Alaric", "M"}));
    EXPECT_EQ(readWholeFile(disk, world.hostDirectory + "player.dat"), players);
}

// The real engine, two nights: the newcomers are in the table the night is played on, or the
// night's final save would drop them again.
TEST(StaggeredArrivalsNight, NewcomersJoinTheNightTheyArrive) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    const std::string list = world.engineDirectory + "stagger.dat";
    // Shares of 3 / 2 = 1 and then 2 / 1 = 2, so the two nights cover both a rewritten list and a
    // deleted one.
    writeTextLines(testDisk(), list, {"2", "3", "Alaric", "M", "Beatrix", "F", "Corvin", "M"});
    auto newcomers = [&] {
        Lines names;
        std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
        for (std::size_t i = 5; i < records.size(); ++i) {
            // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void
            // and this lambda returns the names.
            EXPECT_TRUE(isNpc(records[i]));
            names.push_back(records[i].name);
        }
        return names;
    };

    ProgramResult first =
        runProgram("brevock", {}, world.engineDirectory, "", {{"BREVOCK_SEED", "5"}});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(newcomers(), Lines{"Alaric"});
    EXPECT_EQ(readTextLines(testDisk(), list), (Lines{"1", "2", "Beatrix", "F", "Corvin", "M"}));

    // Cleared between the runs because the second one has to play a further night.
    std::filesystem::remove(world.engineDirectory + "npctime.dat");
    ProgramResult second =
        runProgram("brevock", {}, world.engineDirectory, "", {{"BREVOCK_SEED", "6"}});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(newcomers(), (Lines{"Alaric", "Beatrix", "Corvin"}));
    EXPECT_NE(second.out.find("DAYS = 1"), std::string::npos);
    EXPECT_FALSE(pathExists(list));
}

} // namespace

// orvane checks the limit against the file as it is when the list is written; a later
// direct addition must not let the list's arrivals take player.dat past what the engine
// loads, or every night after would be refused.
TEST(StaggeredArrivalsNight, AListThatNoLongerFitsWaitsInsteadOfOverfillingTheFile) {
    ScratchFolder folder;
    SampleWorldOptions options;
    options.humans = 140;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    auto run = [&](const char* program, const std::vector<std::string>& arguments,
                   const std::string& input) {
        ProgramResult result =
            runProgram(program, arguments, world.engineDirectory, input, {{"BREVOCK_SEED", "3"}});
        EXPECT_EQ(result.exitCode, 0) << program << ": " << result.err;
        return result;
    };
    // Puts eight NPCs in the list and leaves player.dat at 140 records, so all eight would still
    // fit at this point.
    run("orvane", {"8", "-s", "-a"}, "1\n");
    // Adds eight more straight to the file, which uses up exactly the room the listed ones counted
    // on: 140 + 8 = 148.
    run("orvane", {"8", "-a"}, "");
    ASSERT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(), 148u);
    const Lines list = readTextLines(testDisk(), world.engineDirectory + "stagger.dat");
    // Two count lines and eight pairs: 2 + 8 * 2 = 18.
    ASSERT_EQ(list.size(), 18u);

    // The second pass shows that a refused night leaves a state that can be refused again: the
    // list does not shrink, its day count does not run down, and the engine still exits with 0.
    for (int night = 1; night <= 2; ++night) {
        SCOPED_TRACE(night);
        // The result is ignored, so it does not matter if the file is absent.
        std::remove((world.engineDirectory + "npctime.dat").c_str());
        ProgramResult result = run("brevock", {}, "");
        EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(), 148u);
        EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "stagger.dat"), list);
        EXPECT_NE(result.out.find("Staggered arrivals: 8 NPCs wait for a later night (PLAYER.DAT "
                                  "is full at 148 records)"),
                  std::string::npos);
    }
}
