// The web site in a real browser: a sample world lives three seeded nights, brevbull --html
// writes the site after each, and headless Chromium reads the pages as a caller's would.

#include "browser_support.h"
#include "chromium.h"
#include "pages.h"
#include "player_record.h"
#include "rankings.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sys/wait.h>

namespace {

// At 28 characters this is too long for a player's name, which is cut to its first 20, "<img src=x
// onerror=a"; the news and the bar carry it whole.
const std::string hostileHuman = "<img src=x onerror=alert(1)>";
// Written unescaped, this would close an attribute's quote and its tag and then open a script
// element.
const std::string hostileNpc = "\"><script>";
// Control characters a terminal would act on, and code page 437 letters beyond ASCII.
const std::string controlNpc = "Ctl\x1b]0;x\x07Z\xe1\x7f";
// Exactly 20 characters, the whole width of the bulletin's name column.
const std::string widestName = "Hesperine Quillfeath";
// In rising order: the tests take the last as the newest night and the count as the number of
// chart points and feed entries.
const std::vector<std::string> nights = {"2031-03-01", "2031-03-02", "2031-03-03"};

// The dumped DOM's text without its tags, with the escapes the serializer writes undone.
std::string textOf(const std::string& html) {
    // Tags go first and escapes are undone after, because a name's own "<" is still "&lt;" at this
    // point and so is not taken for a tag.
    std::string text;
    bool inTag = false;
    for (char c : html) {
        // The opening bracket is tested before the character is added and the closing one after,
        // so that neither bracket reaches the text.
        if (c == '<') inTag = true;
        if (!inTag) text += c;
        if (c == '>') inTag = false;
    }
    std::string plain;
    const std::pair<const char*, char> escapes[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
    // One pass that never looks again at what it wrote: "&amp;lt;" becomes "&lt;" and not "<", so
    // a name holding an escape of its own reads as it was typed.
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        for (const auto& [escape, character] : escapes)
            if (text.compare(i, std::string(escape).size(), escape) == 0) {
                plain += character;
                // The loop's own step takes the last character: for "&lt;" i moves 3 here and 1
                // there.
                i += std::string(escape).size() - 1;
                replaced = true;
                break;
            }
        if (!replaced) plain += text[i];
    }
    return plain;
}

// The site's tables, the JSON and the bulletins are all brought down to this pair, so that whole
// rankings can be compared in order with one EXPECT_EQ.
struct Row {
    std::string name;
    long long level = 0;
    bool operator==(const Row& other) const { return name == other.name && level == other.level; }
};
// googletest prints rows through this when two rankings differ.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name << " (level " << row.level << ")";
}

// The rows of one ranking table of the dumped index.
std::vector<Row> domRows(const std::string& dom, const std::string& tableId) {
    // The opening tag must match to the letter. A missing or doubled table gives no rows, which
    // the comparison with a filled bulletin then reports.
    std::vector<std::string> tables = between(dom, "<table id=\"" + tableId + "\">", "</table>");
    if (tables.size() != 1) return {};
    std::vector<Row> rows;
    // Only rows of the table's body are read, which leaves the header cells out.
    for (const std::string& body : between(tables[0], "<tbody>", "</tbody>"))
        for (const std::string& row : between(body, "<tr>", "</tr>")) {
            std::vector<std::string> names = between(row, "<td class=\"name\">", "</td>");
            std::vector<std::string> levels = between(row, "<td class=\"n level\">", "</td>");
            // One odd row empties the whole result instead of being skipped, so changed markup
            // shows as a failure and not as a ranking that is merely shorter.
            if (names.size() != 1 || levels.size() != 1) return {};
            rows.push_back({textOf(names[0]), std::stoll(levels[0])});
        }
    return rows;
}

// The rows of a plain bulletin, the terminal's view of the same ranking.
std::vector<Row> bulletinRows(const std::string& path) {
    std::vector<std::string> lines = readTextLines(testDisk(), path);
    std::vector<Row> rows;
    // The first five lines and the last one are not rows: of 8 lines, those at 5 and 6 are read.
    // Adding to i, instead of taking 1 from the size, keeps an empty file from wrapping around to
    // a huge limit.
    for (std::size_t i = 5; i + 1 < lines.size(); ++i) {
        // The columns are fixed: the name takes 20 from column 4, the level starts at column 36. A
        // change to the bulletin's layout must be followed here.
        std::string name = lines[i].substr(4, 20);
        // The column is padded with blanks, which the site's names do not have.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // The bulletin holds the name's raw bytes; this brings them to the form in which the tests
        // expect a name on a page.
        rows.push_back({printableUtf8(name), *leadingNumber(lines[i].substr(36))});
    }
    return rows;
}

// The tests share one static board, which they only read, while googletest makes a new fixture
// object, and so a new profiles folder, for each test.
class Browser : public ::testing::Test {
  protected:
    // One world for the whole suite: three nights are the costly part.
    struct Board {
        // The world and the site both lie inside, so the folder has to last as long as the tests
        // read them.
        ScratchFolder folder;
        SampleWorld world;
        std::string site;
        // player.dat as it stands after the last night, the measure for the rankings on the pages
        // and in the JSON.
        std::vector<PlayerRecord> records;
    };
    static std::unique_ptr<Board> board;
    static std::string chromium;
    static bool ready; // the three nights and the sites all went through

    // googletest calls this once for Browser and again for SiteFiles, which inherits it, so each
    // of the two suites plays its own three nights into the same statics.
    static void SetUpTestSuite() {
        chromium = findChromium();
        board = std::make_unique<Board>();
        SampleWorldOptions options;
        options.npcs = 6;
        options.eagerNpcs = true;
        board->world = makeSampleWorld(board->folder / "world", options);
        const SampleWorld& world = board->world;
        // The sample world's records are read, added to and written back as a whole, so the extra
        // characters stand after those already there.
        std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
        records.push_back(sampleHuman(hostileHuman.substr(0, 20), 2));
        records.push_back(sampleNpc(hostileNpc, 2, true));
        records.push_back(sampleNpc(controlNpc, 3, true));
        // The widest row a ranking can have: a full name and the largest experience.
        records.push_back(sampleHuman(widestName, 1));
        // The largest signed 32-bit number, ten digits wide.
        records.back().experience = 2147483647;
        writePlayerFile(testDisk(), world.hostDirectory, records);
        board->site = board->folder / "site";
        // The order within a night matters: the engine plays it, the callers' words and the date
        // are written, and only then is the site made, which has to show both. All three nights
        // write to the same site folder, where the archive and the charts build up.
        for (std::size_t night = 0; night < nights.size(); ++night) {
            // The seeds are 40, 41 and 42: each night draws differently, but a repeated test run
            // plays the same nights again.
            ProgramResult engine = runProgram("brevock", {}, world.engineDirectory, "",
                                              {{"BREVOCK_SEED", std::to_string(40 + night)}});
            ASSERT_EQ(engine.exitCode, 0) << engine.err;
            // Callers' words in the news and the bar, as the host game would write them.
            appendTextLines(testDisk(), world.hostDirectory + "lognow.txt",
                            {"  `0" + hostileHuman + " `2was seen at the inn.",
                             "`.                                `2-`0=`2-`0=`2-`0=`2-"},
                            false);
            appendTextLines(testDisk(), world.hostDirectory + "bar.txt",
                            {"  `%" + hostileNpc + ":", "  `2" + hostileHuman}, false);
            // The nights are played minutes or less apart, so the date is set by hand; the tests
            // look for these dates in page names, chart titles and the feed's links.
            writeFileBytes(world.engineDirectory + "npctime.dat",
                           "2053\r\n" + nights[night] + "\r\n");
            ProgramResult site =
                runProgram("brevbull", {"--html", board->site}, world.engineDirectory);
            ASSERT_EQ(site.exitCode, 0) << site.err;
        }
        // Without --html the program writes the plain bulletins, npcrank.txt and plrank.txt. It
        // runs after the last site and with no night in between, so that both show the same
        // standings.
        ProgramResult bulletins = runProgram("brevbull", {}, world.engineDirectory);
        ASSERT_EQ(bulletins.exitCode, 0) << bulletins.err;
        // Read again because the records written above are from before the nights, and the engine
        // has played on them since.
        board->records = readPlayerFile(testDisk(), world.hostDirectory);
        // An ASSERT that fails above returns from this function at once, so this is reached only
        // when each step has worked.
        ready = true;
    }
    static void TearDownTestSuite() { board.reset(); }

    // A machine without Chromium skips the tests, while a board that could not be made fails them.
    // The browser is looked at first, so without one even a failed board only skips.
    void SetUp() override {
        if (chromium.empty())
            GTEST_SKIP() << "no Chromium found (apt-get install chromium, or set BREVOCK_CHROMIUM)";
        ASSERT_TRUE(ready) << "the board could not be made";
    }

    std::string url(const std::string& page) const { return "file://" + board->site + "/" + page; }
    // Each browser start gets a profile named after its purpose, so that no two within a test
    // share cache or locks.
    std::string profile(const std::string& name) const { return profiles / name; }
    // Returns the page as Chromium writes it out after parsing, so the tests see the elements the
    // browser really made and not the file's own text. The page may lie in a folder:
    // "news/2031-03-03.html" gets a profile inside "dom-news".
    std::string dumpDom(const std::string& page) {
        return runHeadless(chromium, profile("dom-" + page), {"--dump-dom"}, url(page));
    }
    // Finds an NPC's page by the raw name in its record; "" means that no ranked record has that
    // name.
    std::string npcPageOf(const std::string& name) const {
        PlayerTable ranking = loadRankingTable(testDisk(), board->world.hostDirectory);
        std::vector<std::string> pages = npcPageNames(ranking);
        // The ranking counts from 1 and the page names from 0, so rank 1 has the page at index 0.
        for (int k = 1; k <= ranking.count(); ++k)
            if (ranking[k].name == name) return pages[static_cast<std::size_t>(k - 1)];
        return "";
    }
    std::vector<std::string> allPages() const {
        std::vector<std::string> pages;
        // The archive's pages too; the fragments are no pages of their own.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(board->site)) {
            // Relative to the site, so an archive page reads "news/2031-03-01.html", the form
            // url() takes; the fragments lie at the top and so begin with their prefix.
            std::string page = std::filesystem::relative(entry.path(), board->site);
            if (entry.path().extension() == ".html" && page.rfind("fragment-", 0) != 0)
                pages.push_back(page);
        }
        // A directory is walked in no fixed order; sorting keeps the order of the checks the same
        // from run to run.
        std::sort(pages.begin(), pages.end());
        return pages;
    }

    ScratchFolder profiles;
};

std::unique_ptr<Browser::Board> Browser::board;
std::string Browser::chromium;
bool Browser::ready = false;

// The pages are held against the bulletins for order and then against player.dat for completeness,
// because a record left out of both rankings would pass the first comparison unseen.
TEST_F(Browser, IndexHoldsEveryRankedRecordInTheBulletinsOrder) {
    std::string dom = dumpDom("index.html");
    std::vector<Row> npcs = domRows(dom, "npc-rankings");
    std::vector<Row> players = domRows(dom, "player-rankings");

    EXPECT_EQ(npcs, bulletinRows(board->world.engineDirectory + "npcrank.txt"));
    EXPECT_EQ(players, bulletinRows(board->world.engineDirectory + "plrank.txt"));
    std::size_t npcRecords = 0, playerRecords = 0;
    for (const PlayerRecord& record : board->records) {
        // A record named X belongs in neither ranking; counting it would put the totals below out
        // by one.
        if (record.name == "X") continue;
        ++(isNpc(record) ? npcRecords : playerRecords);
        const std::vector<Row>& rows = isNpc(record) ? npcs : players;
        // Name and level must stand in the same row; finding the name alone would let a stale
        // level pass.
        EXPECT_NE(
            std::find(rows.begin(), rows.end(), Row{printableUtf8(record.name), record.level}),
            rows.end())
            << record.name;
    }
    // Every record was found above, so equal counts mean that the ranking has no row beyond them.
    EXPECT_EQ(npcs.size(), npcRecords);
    EXPECT_EQ(players.size(), playerRecords);
    std::printf("[ DOM      ] index.html: %zu NPC rows and %zu player rows, as in player.dat\n",
                npcs.size(), players.size());
}

// Checks two sides: the names must be readable as typed, and they must not have become elements.
// Looking only for elements would also pass a page that dropped the names.
TEST_F(Browser, HostileNamesShowAsTextAndAddNoElement) {
    struct Case {
        std::string page;
        std::vector<std::string> shown; // texts the page must show as they are
    };
    // The rankings show the player's name as cut to 20 characters, while the news and the bar
    // quote the full text that was appended to their files.
    const std::vector<Case> cases = {
        {"index.html", {hostileHuman.substr(0, 20), hostileNpc}},
        {"news.html", {hostileHuman}},
        {"bar.html", {hostileNpc + ":", hostileHuman}},
        {npcPageOf(hostileNpc), {hostileNpc}},
        {"news/" + nights.back() + ".html", {hostileHuman}},
        {"hall-of-fame.html", {hostileNpc}},
        {"fragment-rankings.html", {hostileHuman.substr(0, 20), hostileNpc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // npcPageOf gives "" for a name it did not find, and that address would open the site's
        // folder instead of a page.
        ASSERT_FALSE(c.page.empty());
        std::string dom = dumpDom(c.page);
        std::string text = textOf(dom);
        for (const std::string& shown : c.shown)
            EXPECT_NE(text.find(shown), std::string::npos) << shown;
        // Counted in the dumped markup and not in the text: a real element starts with a bare "<",
        // while a name shown as text has "&lt;img" there.
        EXPECT_EQ(occurrences(dom, "<img"), 0u);
        EXPECT_EQ(occurrences(dom, "<script"), 0u);
        // The quote makes the difference: Chromium writes attributes as onerror="...", while the
        // name shown as text has onerror=alert without one.
        EXPECT_EQ(occurrences(dom, "onerror=\""), 0u) << "an attribute named onerror";
        // One even for the fragment, since the browser puts its own document around a bare piece
        // of markup.
        EXPECT_EQ(occurrences(dom, "<html"), 1u);
    }
}

TEST_F(Browser, NoPageAsksForAnythingOutsideItsFolderOrIsWiderThanAPhone) {
    DevTools browser(chromium, profile("devtools"));
    std::string session = openSession(browser);
    // Requests are reported only from here on, so this has to come before the first page is
    // opened.
    browser.call("Network.enable", "{}", session);
    // What the markup asks for, whether or not the pages' policy would let it through.
    browser.call("Page.setBypassCSP", "{\"enabled\":true}", session);
    browser.call("Emulation.setDeviceMetricsOverride",
                 "{\"width\":390,\"height\":844,\"deviceScaleFactor\":1,\"mobile\":true}", session);
    std::vector<std::string> pages = allPages();
    // A floor of 10 pages, without which a nearly empty site would pass by giving the loop nothing
    // to check.
    ASSERT_GE(pages.size(), 3u + 7u);
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        // Whatever the page before asked for is dropped, so that a stray request is blamed on the
        // right page.
        browser.clearEvents();
        browser.call("Page.navigate", "{\"url\":\"" + url(page) + "\"}", session);
        browser.waitForEvent("Page.loadEventFired");
        std::vector<std::string> asked;
        // Events are kept as JSON text, and the method is expected as the first member. Every text
        // under the key "url" is taken, so an address named elsewhere in the event is checked too.
        for (const std::string& event : browser.events())
            if (event.rfind("{\"method\":\"Network.requestWillBeSent\"", 0) == 0)
                for (const std::string& address : jsonStrings(event, "url"))
                    asked.push_back(address);
        // The page itself shows that requests are seen at all.
        EXPECT_NE(std::find(asked.begin(), asked.end(), url(page)), asked.end());
        // The slash at the end is part of the check: without it a neighbour folder such as
        // "site-old" would count as inside "site".
        for (const std::string& address : asked)
            EXPECT_EQ(address.rfind("file://" + board->site + "/", 0), 0u) << address;
        std::string width = browser.call(
            "Runtime.evaluate",
            "{\"expression\":\"document.documentElement.scrollWidth\",\"returnByValue\":true}",
            session);
        // The width is a bare number, so it is cut out by hand: "value": is 8 characters long, and
        // stoi stops at the first character that is no digit, so "value":390} gives 390.
        std::size_t value = width.find("\"value\":");
        ASSERT_NE(value, std::string::npos) << width;
        EXPECT_LE(std::stoi(width.substr(value + 8)), 390) << "the page scrolls sideways";
        // A language, a title, and header cells on every table.
        std::string facts = browser.call(
            "Runtime.evaluate",
            "{\"expression\":\"document.documentElement.lang + '|' + document.title + '|' + "
            "document.querySelectorAll('table:not(:has(th))').length\",\"returnByValue\":true}",
            session);
        // The three answers come joined as one text, such as "en|Wyrmhold - News|0", so one string
        // is expected in the reply.
        std::vector<std::string> values = jsonStrings(facts, "value");
        ASSERT_EQ(values.size(), 1u) << facts;
        EXPECT_EQ(values[0].rfind("en|Wyrmhold - ", 0), 0u) << values[0];
        // The last two characters are enough to tell none from some: ten tables without header
        // cells would end in "10" and not in "|0".
        EXPECT_EQ(values[0].substr(values[0].size() - 2), "|0") << values[0];
    }
}

// Uses Chromium's own screenshot switch, without DevTools, so the picture is what a plain headless
// start draws.
TEST_F(Browser, ScreenshotsOnADesktopAndAPhoneAreNotBlank) {
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{1280, 800}, Case{390, 844}}) {
        std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        std::string png = profiles / ("index-" + size + ".png");
        runHeadless(chromium, profile("shot-" + size),
                    {"--screenshot=" + png,
                     "--window-size=" + std::to_string(c.width) + "," + std::to_string(c.height)},
                    url("index.html"));
        PictureFacts facts = pictureFacts(png);
        // The picture must have the exact size asked for, or the phone case might really show a
        // desktop layout.
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        // Low floors, meant to tell a page from a blank sheet, which would have hardly a drawn
        // pixel and a single colour; they do not judge the design.
        EXPECT_GT(facts.drawnShare, 0.02);
        EXPECT_GE(facts.colours, 8u);
        std::printf("[ SHOT     ] %s: %dx%d, %ju bytes, %.1f%% of pixels drawn, %zu colours\n",
                    size.c_str(), facts.width, facts.height,
                    static_cast<std::uintmax_t>(std::filesystem::file_size(png)),
                    100 * facts.drawnShare, facts.colours);
    }
}

// A phone shows the rankings whole: neither the page nor a table in it scrolls sideways.
TEST_F(Browser, PagesFitADesktopAndAPhoneWithoutSidewaysScrolling) {
    DevTools browser(chromium, profile("layout"));
    std::string session = openSession(browser);
    struct Case {
        int width, height;
    };
    for (const std::string& page : {std::string("index.html")})
        for (const Case& c : {Case{1280, 800}, Case{390, 844}}) {
            SCOPED_TRACE(page + " at " + std::to_string(c.width));
            // Both sizes use the same tab; layOut sets the size and loads the page anew each time,
            // so the second layout owes nothing to the first.
            Layout layout = layOut(browser, session, url(page), c.width, c.height,
                                   profiles / ("layout-" + std::to_string(c.width) + ".png"));
            // A scrollWidth above the clientWidth means that something sticks out of the window on
            // the side.
            EXPECT_LE(layout.scrollWidth, layout.clientWidth) << "the page scrolls sideways";
            // Also catches a layout that could not be measured: its zeros would pass the check
            // above and the one below, but not this one.
            EXPECT_EQ(layout.clientWidth, c.width);
            EXPECT_EQ(layout.sidewaysBoxes, 0) << "a table scrolls sideways";
            EXPECT_EQ(layout.picture.width, c.width);
            EXPECT_GT(layout.picture.drawnShare, 0.02);
            EXPECT_GE(layout.picture.colours, 8u);
            std::printf("[ LAYOUT   ] %s at %d: %d of %d pixels wide, %d boxes scroll, %.1f%% "
                        "drawn\n",
                        page.c_str(), c.width, layout.scrollWidth, layout.clientWidth,
                        layout.sidewaysBoxes, 100 * layout.picture.drawnShare);
        }
}

// The count of circles and the search for each date work together: three circles and three titles
// leave no night without its point and no point to spare.
TEST_F(Browser, NpcChartsHaveOnePointPerRecordedNight) {
    std::string page = npcPageOf(hostileNpc);
    std::string dom = dumpDom(page);
    std::vector<std::string> charts = between(dom, "<svg", "</svg>");
    // Both charts of the page are checked alike; without this count a page with no chart would run
    // through an empty loop and pass.
    ASSERT_EQ(charts.size(), 2u);
    for (const std::string& chart : charts) {
        EXPECT_EQ(occurrences(chart, "<circle"), nights.size());
        for (const std::string& night : nights)
            EXPECT_NE(chart.find("<title>" + night + ": "), std::string::npos) << night;
    }
}

// The files for other programs need no browser: the same board, read by strict parsers.
class SiteFiles : public Browser {
  protected:
    // Replaces the base's SetUp, so that these tests also run where no Chromium is installed.
    void SetUp() override { ASSERT_TRUE(ready) << "the board could not be made"; }

    // Runs a command line (no shell words in it but plain paths) and returns what it wrote on
    // both outputs; exitCode gets its exit code.
    static std::string runTool(const std::string& command, int& exitCode) {
        std::string output;
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
        char buffer[4096];
        // Reads to the end of the output before pclose is called, as a command that still had much
        // to write could otherwise not finish. The last, shorter block is added at its true
        // length.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        // pclose waits for the command and returns a wait status, not the exit code itself: exit
        // code 3 arrives as 768 on Linux, hence the macros.
        int status = ::pclose(pipe);
        // A command ended by a signal has no exit code; 128 stands in for it, so that the callers'
        // checks for 0 fail.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return output;
    }
    // Runs a Python script of the test's on a file; the lines it printed.
    std::vector<std::string> python(const std::string& script, const std::string& argument,
                                    int& exitCode) {
        // Each call overwrites the same script in the test's own folder.
        std::string path = scripts / "check.py";
        writeFileBytes(path, script);
        std::string out = runTool("/usr/bin/python3 " + path + " " + argument, exitCode);
        std::vector<std::string> lines;
        // A newline ends a line and does not start another: "a\nb\n" gives two lines, and no
        // output gives none. A last line without its newline is kept.
        for (std::size_t at = 0; at < out.size();) {
            std::size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            lines.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    // Empty fields are kept, also at the end: "a\t" gives "a" and "". An empty line gives one
    // empty field, so the callers can look at the first field of any line.
    static std::vector<std::string> fields(const std::string& line) {
        std::vector<std::string> parts;
        for (std::size_t at = 0;;) {
            std::size_t end = line.find('\t', at);
            // On the last field end is npos, and npos less at is still more than what remains, so
            // substr takes the rest of the line.
            parts.push_back(line.substr(at, end - at));
            if (end == std::string::npos) return parts;
            at = end + 1;
        }
    }

    ScratchFolder scripts;
};

// Strict: UTF-8 that decodes, no NaN or Infinity, no key twice, no control character or
// lone surrogate in a text, numbers where numbers belong. Prints every key and the rankings'
// and the news' texts, one tab-separated line each.
const char* const strictJson = R"(import json, os, sys
def constant(name):
    raise ValueError('not JSON: ' + name)
def pairs(members):
    keys = [key for key, value in members]
    if len(keys) != len(set(keys)):
        raise ValueError('a key twice')
    return dict(members)
def walk(name, value):
    if isinstance(value, dict):
        for key, member in value.items():
            print('key\t' + name + '\t' + key)
            walk(name, member)
    elif isinstance(value, list):
        for member in value:
            walk(name, member)
    elif isinstance(value, str):
        for c in value:
            if ord(c) < 0x20 or 0xd800 <= ord(c) < 0xe000:
                raise ValueError('a control character or surrogate in ' + name)
def number(value):
    if type(value) is not int:
        raise ValueError('not a whole number: ' + repr(value))
    return str(value)
site = sys.argv[1]
for name in sorted(os.listdir(site)):
    if not name.endswith('.json'):
        continue
    with open(os.path.join(site, name), 'rb') as file:
        data = json.loads(file.read().decode('utf-8', 'strict'), parse_constant=constant,
                          object_pairs_hook=pairs)
    walk(name, data)
    if data['generator'] != 'brevbull' or data['version'] != 1:
        raise ValueError(name + ': not ours')
    if name == 'rankings.json':
        for kind in ('npcs', 'players'):
            for row in data[kind]:
                print('\t'.join(['row', kind, row['name'], number(row['level']),
                                 number(row['experience']), number(row['rank'])]))
    elif name == 'news.json':
        for entry in data['entries']:
            for line in entry['text']:
                print('news\t' + line)
    else:
        for night in data['history']:
            print('\t'.join(['night', data['name'], night['night'], number(night['level'])]))
print('ok')
)";

TEST_F(SiteFiles, JsonParsesStrictlyAndAgreesWithPlayerDatAndTheBulletins) {
    if (!pathExists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    int exitCode = -1;
    std::vector<std::string> lines = python(strictJson, board->site, exitCode);
    // The script's error output is mixed into the lines, and a Python traceback ends with the
    // error itself, so the last line says what was wrong.
    ASSERT_EQ(exitCode, 0) << lines.back();
    ASSERT_FALSE(lines.empty());
    // The rows keep the order in which the script printed them, which is the file's, so they can
    // be compared with the bulletins as they are.
    std::map<std::string, std::vector<Row>> rows;
    std::set<std::string> keys, news;
    std::map<std::string, std::size_t> nightsOf;
    for (const std::string& line : lines) {
        // A line such as "row, npcs, a name, 3, 500, 1", with tabs between, holds kind, name,
        // level, experience and rank in fields 1 to 5.
        std::vector<std::string> parts = fields(line);
        if (parts[0] == "key") keys.insert(parts[2]);
        if (parts[0] == "news") news.insert(parts[1]);
        if (parts[0] == "night") ++nightsOf[parts[1]];
        if (parts[0] != "row") continue;
        rows[parts[1]].push_back({parts[2], std::stoll(parts[3])});
        // The experience of the record of that name, as player.dat holds it.
        bool found = false;
        // Records are matched by their printable name, since the raw bytes of a name with control
        // characters would not equal its text in the JSON.
        for (const PlayerRecord& record : board->records)
            if (printableUtf8(record.name) == parts[2]) {
                EXPECT_EQ(std::to_string(record.experience), parts[4]) << parts[2];
                found = true;
            }
        EXPECT_TRUE(found) << parts[2];
        // The row has been added just above, so the size is its place in its ranking: the first
        // row must have rank 1.
        EXPECT_EQ(std::stoul(parts[5]), rows[parts[1]].size()) << "rank of " << parts[2];
    }
    // The script prints this last, so it shows that the script went through every file.
    EXPECT_EQ(lines.back(), "ok");
    EXPECT_EQ(rows["npcs"], bulletinRows(board->world.engineDirectory + "npcrank.txt"));
    EXPECT_EQ(rows["players"], bulletinRows(board->world.engineDirectory + "plrank.txt"));
    // Hostile names add no key: every key is one of the files' own.
    const std::set<std::string> ours = {
        "generator", "version", "night",      "npcs",    "players",   "rank",         "name",
        "female",    "class",   "experience", "level",   "mastered",  "dead",         "page",
        "json",      "entries", "text",       "html",    "hitPoints", "hitPointsMax", "strength",
        "defence",   "weapon",  "armour",     "gold",    "bank",      "playerKills",  "blood",
        "talkative", "romance", "lover",      "admires", "history"};
    // Only the names of keys are checked; a name that broke out of its quotes would show up here
    // as a key that is not in the list.
    for (const std::string& key : keys)
        EXPECT_EQ(ours.count(key), 1u) << "a key of its own: " << key;
    // The line was appended with the codes `0 and `2 in it; the news text must have lost them and
    // kept the name and both leading blanks.
    EXPECT_EQ(news.count("  " + hostileHuman + " was seen at the inn."), 1u);
    // One history entry a night for each of the two. The name with control characters is looked up
    // in its printable form, the other is plain ASCII and stays as it is.
    EXPECT_EQ(nightsOf[printableUtf8(controlNpc)], nights.size());
    EXPECT_EQ(nightsOf[hostileNpc], nights.size());
    std::printf("[ JSON     ] %zu lines read strictly, %zu NPC and %zu player rows\n", lines.size(),
                rows["npcs"].size(), rows["players"].size());
}

// feedparser's own warnings as errors, once it is loaded (its import warns of itself).
const char* const feedCheck = R"(import sys, feedparser, warnings
warnings.simplefilter('error')
feed = feedparser.parse(sys.argv[1])
print('bozo\t' + str(int(bool(feed.bozo))) + '\t' + str(feed.get('bozo_exception', '')))
print('version\t' + feed.version)
for entry in feed.entries:
    print('\t'.join(['entry', entry.id, entry.link, entry.title, entry.updated]))
)";

TEST_F(SiteFiles, FeedIsWellFormedAndParsesWithoutAWarning) {
    std::string feed = board->site + "/news.atom";
    int exitCode = -1;
    // A trial of both tools: the second runs only if the first works, so a single exit code tells
    // whether to skip.
    runTool("xmllint --version && /usr/bin/python3 -c 'import feedparser'", exitCode);
    if (exitCode != 0) GTEST_SKIP() << "no xmllint or python3-feedparser (apt-get install both)";
    std::string lint = runTool("xmllint --noout " + feed, exitCode);
    EXPECT_EQ(exitCode, 0) << lint;
    // With --noout a well-formed file prints nothing, so a warning that leaves the exit code at 0
    // still fails here.
    EXPECT_EQ(lint, "");
    std::vector<std::string> lines = python(feedCheck, feed, exitCode);
    ASSERT_EQ(exitCode, 0) << lines.back();
    // The line ends in a tab because the third field, the parser's complaint, has to be empty.
    EXPECT_EQ(lines.at(0), "bozo\t0\t");
    EXPECT_EQ(lines.at(1), "version\tatom10");
    std::vector<std::string> links;
    for (const std::string& line : lines)
        if (fields(line)[0] == "entry") links.push_back(fields(line).at(2));
    // Newest first, one a night, each linked to the night's page.
    std::vector<std::string> expected;
    for (auto night = nights.rbegin(); night != nights.rend(); ++night)
        expected.push_back("news/" + *night + ".html");
    // Compares order and number at once: a night listed twice or left out fails as surely as a
    // wrong order.
    EXPECT_EQ(links, expected);
    // Searched in the file's bytes, where the name may stand only in its escaped form; a parser
    // would already have undone the escapes.
    EXPECT_EQ(occurrences(readFileBytes(feed), hostileHuman), 0u) << "a name as markup";
}

// Reads the fragments' bytes and not a browser's dump, since a browser would add the html, head
// and body tags that must be missing here.
TEST_F(SiteFiles, FragmentsHoldNoScriptNoDocumentAndNoUnescapedName) {
    for (const char* name : {"fragment-sidebar.html", "fragment-rankings.html"}) {
        SCOPED_TRACE(name);
        std::string fragment = readFileBytes(board->site + "/" + name);
        // The blank before id= keeps words that merely end in "id" from matching.
        for (const char* forbidden : {"<script", "<html", "<head", "<body", "<style",
                                      "style=", "<link", "javascript:", " id="})
            EXPECT_EQ(occurrences(fragment, forbidden), 0u) << forbidden;
        for (const std::string& hostile : {hostileHuman.substr(0, 20), hostileNpc})
            EXPECT_EQ(occurrences(fragment, hostile), 0u) << hostile;
        for (char c : fragment)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << "a control byte";
        for (const std::string& classes : between(fragment, "class=\"", "\""))
            for (std::size_t at = 0; at < classes.size(); at = classes.find(' ', at) + 1) {
                EXPECT_EQ(classes.compare(at, 9, "brevbull-"), 0) << classes;
                // Stops at the last class; going on would add 1 to npos, which wraps to 0 and
                // would start the list over without end.
                if (classes.find(' ', at) == std::string::npos) break;
            }
        // Every tag is one of a few, and every attribute a class.
        for (const std::string& tag : between(fragment, "<", ">")) {
            // Comments and closing tags are passed over, as they carry no attributes to look at.
            if (tag.rfind("!--", 0) == 0 || tag[0] == '/') continue;
            std::string element = tag.substr(0, tag.find(' '));
            EXPECT_NE(
                std::string("div h3 h4 ol li span p table thead tbody tr th td").find(element),
                std::string::npos)
                << tag;
            if (tag.find(' ') != std::string::npos) {
                EXPECT_EQ(tag.substr(tag.find(' ')).rfind(" class=\"", 0), 0u) << tag;
            }
        }
    }
    std::string sidebar = readFileBytes(board->site + "/fragment-sidebar.html");
    std::vector<int> top =
        rankedRecords(loadRankingTable(testDisk(), board->world.hostDirectory), RankingKind::npcs);
    // The sidebar lists at most five NPCs: with 8 ranked it must have 5 entries, with 3 ranked it
    // must have 3.
    EXPECT_EQ(occurrences(sidebar, "<li>"), std::min<std::size_t>(top.size(), 5));
}

} // namespace
