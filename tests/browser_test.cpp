// The web site in a real browser: a sample world lives three seeded nights, brevbull --html
// writes the site after each, and headless Chromium reads the pages as a caller's would.

#include "chromium.h"
#include "pages.h"
#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

const std::string hostileHuman = "<img src=x onerror=alert(1)>";
const std::string hostileNpc = "\"><script>";
const std::string widestName = "Hesperine Quillfeath";
const std::vector<std::string> nights = {"2031-03-01", "2031-03-02", "2031-03-03"};

// The dumped DOM's text without its tags, with the escapes the serializer writes undone.
std::string textOf(const std::string& html) {
    std::string text;
    bool inTag = false;
    for (char c : html) {
        if (c == '<') inTag = true;
        if (!inTag) text += c;
        if (c == '>') inTag = false;
    }
    std::string plain;
    const std::pair<const char*, char> escapes[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        for (const auto& [escape, character] : escapes)
            if (text.compare(i, std::string(escape).size(), escape) == 0) {
                plain += character;
                i += std::string(escape).size() - 1;
                replaced = true;
                break;
            }
        if (!replaced) plain += text[i];
    }
    return plain;
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The pieces between open and close, in order.
std::vector<std::string> between(const std::string& text, const std::string& open,
                                 const std::string& close) {
    std::vector<std::string> pieces;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        std::size_t start = at + open.size(), end = text.find(close, start);
        if (end == std::string::npos) break;
        pieces.push_back(text.substr(start, end - start));
        at = end;
    }
    return pieces;
}

struct Row {
    std::string name;
    long long level = 0;
    bool operator==(const Row& other) const { return name == other.name && level == other.level; }
};
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name << " (level " << row.level << ")";
}

// The rows of one ranking table of the dumped index.
std::vector<Row> domRows(const std::string& dom, const std::string& tableId) {
    std::vector<std::string> tables = between(dom, "<table id=\"" + tableId + "\">", "</table>");
    if (tables.size() != 1) return {};
    std::vector<Row> rows;
    for (const std::string& body : between(tables[0], "<tbody>", "</tbody>"))
        for (const std::string& row : between(body, "<tr>", "</tr>")) {
            std::vector<std::string> names = between(row, "<td class=\"name\">", "</td>");
            std::vector<std::string> levels = between(row, "<td class=\"n level\">", "</td>");
            if (names.size() != 1 || levels.size() != 1) return {};
            rows.push_back({textOf(names[0]), std::stoll(levels[0])});
        }
    return rows;
}

// The rows of a plain bulletin, the terminal's view of the same ranking.
std::vector<Row> bulletinRows(const std::string& path) {
    std::vector<std::string> lines = readTextLines(testDisk(), path);
    std::vector<Row> rows;
    for (std::size_t i = 5; i + 1 < lines.size(); ++i) {
        std::string name = lines[i].substr(4, 20);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        rows.push_back({name, *leadingNumber(lines[i].substr(36))});
    }
    return rows;
}

class Browser : public ::testing::Test {
  protected:
    // One world for the whole suite: three nights are the costly part.
    struct Board {
        ScratchFolder folder;
        SampleWorld world;
        std::string site;
        std::vector<PlayerRecord> records;
    };
    static std::unique_ptr<Board> board;
    static std::string chromium;
    static bool ready; // the three nights and the sites all went through

    static void SetUpTestSuite() {
        chromium = findChromium();
        if (chromium.empty()) return;
        board = std::make_unique<Board>();
        SampleWorldOptions options;
        options.npcs = 6;
        options.eagerNpcs = true;
        board->world = makeSampleWorld(board->folder / "world", options);
        const SampleWorld& world = board->world;
        std::vector<PlayerRecord> records = readPlayerFile(testDisk(), world.hostDirectory);
        records.push_back(sampleHuman(hostileHuman.substr(0, 20), 2));
        records.push_back(sampleNpc(hostileNpc, 2, true));
        // The widest row a ranking can have: a full name and the largest experience.
        records.push_back(sampleHuman(widestName, 1));
        records.back().experience = 2147483647;
        writePlayerFile(testDisk(), world.hostDirectory, records);
        board->site = board->folder / "site";
        for (std::size_t night = 0; night < nights.size(); ++night) {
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
            writeFileBytes(world.engineDirectory + "npctime.dat",
                           "2053\r\n" + nights[night] + "\r\n");
            ProgramResult site =
                runProgram("brevbull", {"--html", board->site}, world.engineDirectory);
            ASSERT_EQ(site.exitCode, 0) << site.err;
        }
        ProgramResult bulletins = runProgram("brevbull", {}, world.engineDirectory);
        ASSERT_EQ(bulletins.exitCode, 0) << bulletins.err;
        board->records = readPlayerFile(testDisk(), world.hostDirectory);
        ready = true;
    }
    static void TearDownTestSuite() { board.reset(); }

    void SetUp() override {
        if (chromium.empty())
            GTEST_SKIP() << "no Chromium found (apt-get install chromium, or set BREVOCK_CHROMIUM)";
        ASSERT_TRUE(ready) << "the board could not be made";
    }

    std::string url(const std::string& page) const { return "file://" + board->site + "/" + page; }
    std::string profile(const std::string& name) const { return profiles / name; }
    std::string dumpDom(const std::string& page) {
        return runHeadless(chromium, profile("dom-" + page), {"--dump-dom"}, url(page));
    }
    std::string npcPageOf(const std::string& name) const {
        PlayerTable ranking = loadRankingTable(testDisk(), board->world.hostDirectory);
        std::vector<std::string> pages = npcPageNames(ranking);
        for (int k = 1; k <= ranking.count(); ++k)
            if (ranking[k].name == name) return pages[static_cast<std::size_t>(k - 1)];
        return "";
    }
    std::vector<std::string> allPages() const {
        std::vector<std::string> pages;
        // The archive's pages too; the fragments are no pages of their own.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(board->site)) {
            std::string page = std::filesystem::relative(entry.path(), board->site);
            if (entry.path().extension() == ".html" && page.rfind("fragment-", 0) != 0)
                pages.push_back(page);
        }
        std::sort(pages.begin(), pages.end());
        return pages;
    }

    // A page laid out at a width, as the browser measures it, and its screenshot.
    struct Layout {
        int scrollWidth = 0, clientWidth = 0;
        int sidewaysBoxes = 0; // boxes inside the page that scroll sideways
        PictureFacts picture;
    };
    Layout layOut(DevTools& browser, const std::string& session, const std::string& page, int width,
                  int height) {
        browser.call(
            "Emulation.setDeviceMetricsOverride",
            "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                ",\"deviceScaleFactor\":1,\"mobile\":" + (width < 600 ? "true" : "false") + "}",
            session);
        browser.clearEvents();
        browser.call("Page.navigate", "{\"url\":\"" + url(page) + "\"}", session);
        browser.waitForEvent("Page.loadEventFired");
        std::string facts = browser.call(
            "Runtime.evaluate",
            "{\"expression\":\"const root = document.documentElement; [root.scrollWidth, "
            "root.clientWidth, [...document.querySelectorAll('body *')].filter(e => "
            "e.scrollWidth > e.clientWidth && getComputedStyle(e).overflowX != 'visible')"
            ".length].join('|')\",\"returnByValue\":true}",
            session);
        std::vector<std::string> values = jsonStrings(facts, "value");
        Layout layout;
        if (values.size() != 1) {
            ADD_FAILURE() << facts;
            return layout;
        }
        std::sscanf(values[0].c_str(), "%d|%d|%d", &layout.scrollWidth, &layout.clientWidth,
                    &layout.sidewaysBoxes);
        std::string shot = browser.call("Page.captureScreenshot", "{\"format\":\"png\"}", session);
        std::string png = profiles / (page + "-" + std::to_string(width) + ".png");
        writeFileBytes(png, fromBase64(jsonStrings(shot, "data").at(0)));
        layout.picture = pictureFacts(png);
        return layout;
    }
    // A page of its own in the browser, for layOut.
    std::string openSession(DevTools& browser) {
        std::string target =
            jsonStrings(browser.call("Target.createTarget", "{\"url\":\"about:blank\"}"),
                        "targetId")
                .at(0);
        std::string session =
            jsonStrings(browser.call("Target.attachToTarget",
                                     "{\"targetId\":\"" + target + "\",\"flatten\":true}"),
                        "sessionId")
                .at(0);
        browser.call("Page.enable", "{}", session);
        return session;
    }

    ScratchFolder profiles;
};

std::unique_ptr<Browser::Board> Browser::board;
std::string Browser::chromium;
bool Browser::ready = false;

TEST_F(Browser, IndexHoldsEveryRankedRecordInTheBulletinsOrder) {
    std::string dom = dumpDom("index.html");
    std::vector<Row> npcs = domRows(dom, "npc-rankings");
    std::vector<Row> players = domRows(dom, "player-rankings");

    EXPECT_EQ(npcs, bulletinRows(board->world.engineDirectory + "npcrank.txt"));
    EXPECT_EQ(players, bulletinRows(board->world.engineDirectory + "plrank.txt"));
    std::size_t npcRecords = 0, playerRecords = 0;
    for (const PlayerRecord& record : board->records) {
        if (record.name == "X") continue;
        ++(isNpc(record) ? npcRecords : playerRecords);
        const std::vector<Row>& rows = isNpc(record) ? npcs : players;
        EXPECT_NE(std::find(rows.begin(), rows.end(), Row{record.name, record.level}), rows.end())
            << record.name;
    }
    EXPECT_EQ(npcs.size(), npcRecords);
    EXPECT_EQ(players.size(), playerRecords);
    std::printf("[ DOM      ] index.html: %zu NPC rows and %zu player rows, as in player.dat\n",
                npcs.size(), players.size());
}

TEST_F(Browser, HostileNamesShowAsTextAndAddNoElement) {
    struct Case {
        std::string page;
        std::vector<std::string> shown; // texts the page must show as they are
    };
    const std::vector<Case> cases = {
        {"index.html", {hostileHuman.substr(0, 20), hostileNpc}},
        {"news.html", {hostileHuman}},
        {"bar.html", {hostileNpc + ":", hostileHuman}},
        {npcPageOf(hostileNpc), {hostileNpc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_FALSE(c.page.empty());
        std::string dom = dumpDom(c.page);
        std::string text = textOf(dom);
        for (const std::string& shown : c.shown)
            EXPECT_NE(text.find(shown), std::string::npos) << shown;
        EXPECT_EQ(occurrences(dom, "<img"), 0u);
        EXPECT_EQ(occurrences(dom, "<script"), 0u);
        EXPECT_EQ(occurrences(dom, "onerror=\""), 0u) << "an attribute named onerror";
        EXPECT_EQ(occurrences(dom, "<html"), 1u);
    }
}

TEST_F(Browser, NoPageAsksForAnythingOutsideItsFolderOrIsWiderThanAPhone) {
    DevTools browser(chromium, profile("devtools"));
    std::string session = openSession(browser);
    browser.call("Network.enable", "{}", session);
    // What the markup asks for, whether or not the pages' policy would let it through.
    browser.call("Page.setBypassCSP", "{\"enabled\":true}", session);
    browser.call("Emulation.setDeviceMetricsOverride",
                 "{\"width\":390,\"height\":844,\"deviceScaleFactor\":1,\"mobile\":true}", session);
    std::vector<std::string> pages = allPages();
    ASSERT_GE(pages.size(), 3u + 7u);
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        browser.clearEvents();
        browser.call("Page.navigate", "{\"url\":\"" + url(page) + "\"}", session);
        browser.waitForEvent("Page.loadEventFired");
        std::vector<std::string> asked;
        for (const std::string& event : browser.events())
            if (event.rfind("{\"method\":\"Network.requestWillBeSent\"", 0) == 0)
                for (const std::string& address : jsonStrings(event, "url"))
                    asked.push_back(address);
        // The page itself shows that requests are seen at all.
        EXPECT_NE(std::find(asked.begin(), asked.end(), url(page)), asked.end());
        for (const std::string& address : asked)
            EXPECT_EQ(address.rfind("file://" + board->site + "/", 0), 0u) << address;
        std::string width = browser.call(
            "Runtime.evaluate",
            "{\"expression\":\"document.documentElement.scrollWidth\",\"returnByValue\":true}",
            session);
        std::size_t value = width.find("\"value\":");
        ASSERT_NE(value, std::string::npos) << width;
        EXPECT_LE(std::stoi(width.substr(value + 8)), 390) << "the page scrolls sideways";
        // A language, a title, and header cells on every table.
        std::string facts = browser.call(
            "Runtime.evaluate",
            "{\"expression\":\"document.documentElement.lang + '|' + document.title + '|' + "
            "document.querySelectorAll('table:not(:has(th))').length\",\"returnByValue\":true}",
            session);
        std::vector<std::string> values = jsonStrings(facts, "value");
        ASSERT_EQ(values.size(), 1u) << facts;
        EXPECT_EQ(values[0].rfind("en|Wyrmhold - ", 0), 0u) << values[0];
        EXPECT_EQ(values[0].substr(values[0].size() - 2), "|0") << values[0];
    }
}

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
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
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
            Layout layout = layOut(browser, session, page, c.width, c.height);
            EXPECT_LE(layout.scrollWidth, layout.clientWidth) << "the page scrolls sideways";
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

TEST_F(Browser, NpcChartsHaveOnePointPerRecordedNight) {
    std::string page = npcPageOf(hostileNpc);
    std::string dom = dumpDom(page);
    std::vector<std::string> charts = between(dom, "<svg", "</svg>");
    ASSERT_EQ(charts.size(), 2u);
    for (const std::string& chart : charts) {
        EXPECT_EQ(occurrences(chart, "<circle"), nights.size());
        for (const std::string& night : nights)
            EXPECT_NE(chart.find("<title>" + night + ": "), std::string::npos) << night;
    }
}

} // namespace
