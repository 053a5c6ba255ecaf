// The site's archive over a season in a real browser: forty simulated nights, the site
// written after each, and headless Chromium laying out the calendar and the hall of fame.

#include "browser_support.h"
#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// A season: forty simulated nights, one at a time, each kept for the next, with the site
// written after each as the sysop's schedule would. Three NPCs start strong enough to slay
// the dragon on the first night.
class SeasonArchive : public ::testing::Test {
  protected:
    static constexpr int seasonNights = 40;
    // Built once and shared by the tests of the fixture, which only read it. nights has one entry
    // more than dragon, because the night before the season has a site but no simulation.
    struct Season {
        ScratchFolder folder;
        std::string site;
        std::vector<std::string> nights;   // the night before the season first
        std::map<std::string, int> dragon; // the simulation's dragon kills by night
        int totalKills = 0;
    };
    static std::unique_ptr<Season> season;
    static bool ready;

    // Turns an offset into a date whose text sorts in date order. For 12 days, day 32 passes
    // December's 31 and becomes day 1 of month 1 in 2032; for 40 days, day 60 becomes 2032-01-29.
    // The table starts at December, not January, and covers offsets up to 70, which is 28
    // February.
    static std::string nightAfter(int days) {
        // From 2031-12-20 on: the season crosses a year's end and February is far.
        static const int monthDays[] = {31, 31, 28};
        int year = 2031, month = 12, day = 20 + days;
        for (int m = 0; day > monthDays[m]; ++m) {
            day -= monthDays[m];
            month = month == 12 ? 1 : month + 1;
            year += month == 1 ? 1 : 0;
        }
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        return text;
    }

    // Writes the site as it stands after one night. season->site must be set before the first
    // call. A failed ASSERT_EQ returns from this function, so a night is added to nights only
    // after its site was written.
    static void siteAfter(const std::string& engine, const std::string& host,
                          const std::string& night) {
        std::vector<std::string> config = readTextLines(testDisk(), engine + "npcbull.cfg");
        config.at(0) = host; // a kept copy's settings still name the first world
        writeTextLines(testDisk(), engine + "npcbull.cfg", config);
        // The date goes to the site program through this file, and the night's news page is later
        // expected under that name.
        writeFileBytes(engine + "npctime.dat", "2000\r\n" + night + "\r\n");
        ProgramResult site = runProgram("brevbull", {"--html", season->site}, engine);
        ASSERT_EQ(site.exitCode, 0) << night << ": " << site.err;
        season->nights.push_back(night);
    }

    // Runs once before the tests of the fixture. A failed ASSERT in this body returns early and
    // leaves ready false, so SetUp then fails each test instead of letting it read half a season.
    static void SetUpTestSuite() {
        season = std::make_unique<Season>();
        SampleWorldOptions options;
        options.npcs = 6;
        options.eagerNpcs = true;
        SampleWorld world = makeSampleWorld(season->folder / "world", options);
        std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
        int strong = 0;
        // isNpc is tested first, so humans do not use up the count of three.
        for (PlayerRecord& record : records)
            if (isNpc(record) && strong++ < 3) {
                record.level = 12;
                record.strength = record.defense = 30000;
                record.hitPoints = record.hitPointsMax = 30000;
            }
        writePlayerFile(testDisk(), world.hostDirectory, records);
        season->site = season->folder / "site";
        std::string engine = world.engineDirectory, host = world.hostDirectory;
        siteAfter(engine, host, nightAfter(0));
        for (int night = 1; night <= seasonNights; ++night) {
            std::string kept = season->folder / ("night-" + std::to_string(night));
            std::string csv = kept + ".csv";
            // Each run simulates one night from the world of the night before and keeps the
            // outcome in a folder of its own. Seeds 501 to 540 differ by night yet make the season
            // repeatable.
            ProgramResult run =
                runProgram("brevock", {"--simulate", "1", "--keep", kept, "--csv", csv}, engine, "",
                           {{"BREVOCK_SEED", std::to_string(500 + night)}});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            std::vector<std::string> figures = readTextLines(testDisk(), csv);
            ASSERT_EQ(figures.size(), 2u);
            // The column headed dragon_kills.
            auto cells = [](const std::string& line) {
                std::vector<std::string> parts;
                std::size_t at = 0;
                for (std::size_t comma; (comma = line.find(',', at)) != std::string::npos;
                     at = comma + 1)
                    parts.push_back(line.substr(at, comma - at));
                parts.push_back(line.substr(at));
                return parts;
            };
            // The column is found by its heading, and the value is read at the same position in
            // the second line; at() throws if that line is shorter.
            std::vector<std::string> heads = cells(figures[0]), values = cells(figures[1]);
            auto column = std::find(heads.begin(), heads.end(), "dragon_kills");
            ASSERT_NE(column, heads.end()) << figures[0];
            int kills = std::stoi(values.at(static_cast<std::size_t>(column - heads.begin())));
            // From here on the kept copy is the world: the site is written from it and the next
            // simulation starts in it. Otherwise each night would begin again from the first
            // world.
            engine = kept + "/brevock/";
            host = kept + "/wyrmhold/";
            // The site has to be written before lognow.txt is emptied below, while the night's
            // news is still there.
            siteAfter(engine, host, nightAfter(night));
            season->dragon[nightAfter(night)] = kills;
            season->totalKills += kills;
            // The game starts each day's news afresh.
            writeFileBytes(host + "lognow.txt", "");
        }
        ready = true;
    }
    // Destroys the season together with its scratch folder once the last test of the fixture is
    // done.
    static void TearDownTestSuite() { season.reset(); }
    void SetUp() override { ASSERT_TRUE(ready) << "the season could not be lived"; }

    // GoogleTest builds a new fixture object for each test, so this folder is not shared, unlike
    // the season.
    ScratchFolder profiles;
};

std::unique_ptr<SeasonArchive::Season> SeasonArchive::season;
bool SeasonArchive::ready = false;

TEST_F(SeasonArchive, HoldsEveryNightsNewsAndTheSimulationsDragonKills) {
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(season->site + "/news"))
        pages.push_back(entry.path().filename());
    // directory_iterator promises no order. The expected names need no sorting, because the nights
    // were added in date order.
    std::sort(pages.begin(), pages.end());
    std::vector<std::string> expected;
    for (const std::string& night : season->nights)
        expected.push_back(night + ".html");
    EXPECT_EQ(pages, expected) << "the night before the season and its forty nights";
    std::string calendar = readFileBytes(season->site + "/archive.html");
    for (const std::string& night : season->nights)
        EXPECT_EQ(occurrences(calendar, "href=\"news/" + night + ".html\""), 1u) << night;

    // The hall of fame's dragon kills, night by night, as the page lists them.
    std::string fame = readFileBytes(season->site + "/hall-of-fame.html");
    std::vector<std::string> tables = between(fame, "<h2>The Red Dragon slain</h2>", "</table>");
    ASSERT_EQ(tables.size(), 1u);
    std::map<std::string, int> listed;
    int total = 0;
    // The first cell of a row names the night and each kill has its own row, so three kills in one
    // night raise the same key to 3.
    for (const std::string& row : between(tables[0], "<tr><td>", "</td>")) {
        ++listed[row];
        ++total;
    }
    // Nights without a kill have no row and therefore no key in listed. They are left out here
    // too, or the maps could not be equal.
    std::map<std::string, int> simulated;
    for (const auto& [night, kills] : season->dragon)
        if (kills > 0) simulated[night] = kills;
    EXPECT_EQ(listed, simulated);
    // Without this check a season with no kills would pass, since two empty maps are equal.
    EXPECT_GE(season->totalKills, 3) << "the strong NPCs' first night";
    EXPECT_EQ(total, season->totalKills);
    std::printf("[ SEASON   ] %zu news pages, %d dragon kills in the simulation's CSV, %d in the "
                "hall of fame\n",
                pages.size(), season->totalKills, total);
}

TEST_F(SeasonArchive, CalendarAndHallOfFameFitADesktopAndAPhone) {
    std::string chromium = findChromium();
    if (chromium.empty())
        GTEST_SKIP() << "no Chromium found (apt-get install chromium, or set BREVOCK_CHROMIUM)";
    DevTools browser(chromium, profiles / "layout");
    std::string session = openSession(browser);
    struct Case {
        int width, height;
    };
    for (const std::string page : {"archive.html", "hall-of-fame.html"})
        for (const Case& c : {Case{1280, 800}, Case{390, 844}}) {
            SCOPED_TRACE(page + " at " + std::to_string(c.width));
            Layout layout =
                layOut(browser, session, "file://" + season->site + "/" + page, c.width, c.height,
                       profiles / (page + "-" + std::to_string(c.width) + ".png"));
            EXPECT_LE(layout.scrollWidth, layout.clientWidth) << "the page scrolls sideways";
            EXPECT_EQ(layout.sidewaysBoxes, 0) << "a box scrolls sideways";
            EXPECT_EQ(layout.picture.width, c.width);
            // An empty page would pass the width checks as well. More than 2% drawn and at least
            // eight colours show that there is something on it.
            EXPECT_GT(layout.picture.drawnShare, 0.02);
            EXPECT_GE(layout.picture.colours, 8u);
            std::printf("[ LAYOUT   ] %s at %d: %d of %d pixels wide, %.1f%% drawn, %zu colours\n",
                        page.c_str(), c.width, layout.scrollWidth, layout.clientWidth,
                        100 * layout.picture.drawnShare, layout.picture.colours);
        }
}

} // namespace
