// brevbull --html: the pages' text rules, the history file, and the program's care for the
// folder it writes into. What the pages look like in a browser is in browser_test.cpp.

#include "archive.h"
#include "exit_codes.h"
#include "feeds.h"
#include "history.h"
#include "news_and_bars.h"
#include "pages.h"
#include "player_record.h"
#include "sample_world.h"
#include "sha256.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {

TEST(WebText, GameTextIsEscapedAndShownAsUtf8) {
    struct Case {
        std::string cp437, html;
    };
    // Bytes above 127 are read as code page 437 and come out as UTF-8: \x82 is an e with an acute
    // accent, C3 A9. Control characters, tab and escape among them, become one question mark each,
    // so no terminal sequence survives.
    const std::vector<Case> cases = {
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"\"><script>", "&quot;&gt;&lt;script&gt;"},
        {"Tom & Jo's", "Tom &amp; Jo&#39;s"},
        {"Caf\x82 \xb0\xdb\xe1", "Caf\xc3\xa9 \xe2\x96\x91\xe2\x96\x88\xc3\x9f"},
        {std::string("a\tb\x1b[31m\x7f", 9), "a?b?[31m?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeText(c.cp437), c.html) << c.cp437;
}

TEST(WebText, LargeNumbersHaveTheirThousandsGrouped) {
    struct Case {
        long long number;
        std::string shown;
    };
    // The sign takes no part in the grouping: -250 has three digits and gets no comma, while -1234
    // gets one after the 1.
    for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"},
                          Case{88115949, "88,115,949"}, Case{-250, "-250"}, Case{-1234, "-1,234"},
                          Case{-2147483648LL, "-2,147,483,648"}, Case{2147483647, "2,147,483,647"}})
        EXPECT_EQ(groupedNumber(c.number), c.shown) << c.number;
}

// The game closes every entry with its divider line; on the page the entry's box divides.
TEST(WebText, NewsEntriesAreBoxedWithoutTheirDividers) {
    SiteInput input;
    input.night = "2031-01-01";
    // Two dividers part four lines into three entries of one, two and one lines. The last entry
    // has no divider behind it and must be kept all the same.
    input.news = {"`2The news of Wyrmhold", newsDivider, "  `0Brisa `2has beaten `0Halder!",
                  "  `0Brisa `2laughed.",   newsDivider, "  `0Hal `2sleeps."};
    EXPECT_EQ(newsEntries(input.news),
              (std::vector<std::vector<std::string>>{
                  {"`2The news of Wyrmhold"},
                  {"  `0Brisa `2has beaten `0Halder!", "  `0Brisa `2laughed."},
                  {"  `0Hal `2sleeps."}}));
    std::string page = newsPage(input);
    std::size_t boxes = 0;
    for (std::size_t at = page.find("<section class=\"entry\">"); at != std::string::npos;
         at = page.find("<section class=\"entry\">", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 3u);
    std::size_t paragraphs = 0;
    for (std::size_t at = page.find("<p>"); at != std::string::npos; at = page.find("<p>", at + 1))
        ++paragraphs;
    EXPECT_EQ(paragraphs, 1u + 4u) << "the night's line and the entries' four lines alone";
}

TEST(WebText, ColourCodesBecomeSpansAndCarryToTheNextLine) {
    // A line opens in the colour the one before ended with: c15 from "`%" holds to the last line,
    // across the empty one. Text before the first code is in c7. A lone backtick at the end and
    // the pair before "x" are dropped without changing the colour. The break gives an empty line
    // its height.
    EXPECT_EQ(colouredLines({"plain `2green `%<b>", "still white`", "", "``x"}),
              (std::vector<std::string>{
                  "<p><span class=\"c7\">plain </span><span class=\"c2\">green </span>"
                  "<span class=\"c15\">&lt;b&gt;</span></p>",
                  "<p><span class=\"c15\">still white</span></p>", "<p><br></p>",
                  "<p><span class=\"c15\">x</span></p>"}));
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The text must be a hash
// sign and six hex digits: channel i starts at 1 + 2 * i, so blue is read from offset 5. Each
// channel is made linear before it is weighted.
double luminance(const char* hex) {
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        double c = std::stoi(std::string(hex + 1 + 2 * i, 2), nullptr, 16) / 255.0;
        sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

TEST(WebText, EveryGameColourReadsOnTheGameBackground) {
    double background = luminance(gameBackground);
    for (int c = 0; c < 16; ++c) {
        // The formula wants the lighter colour on top, so a text colour darker than the background
        // gives less than 1 and fails. White on black would give 1.05 / 0.05 = 21; 4.5 is the
        // least WCAG asks for normal text at level AA.
        double contrast = (luminance(pageColours[c]) + 0.05) / (background + 0.05);
        EXPECT_GE(contrast, 4.5) << "colour " << c << " " << pageColours[c];
        EXPECT_NE(styleSheet.find(".c" + std::to_string(c) + "{color:" + pageColours[c] + "}"),
                  std::string::npos);
    }
}

TEST(WebText, StyleSheetDigestIsTheOneThePolicyAllows) {
    struct Case {
        std::string bytes, digest;
    };
    // Known digests, in base64 as a security policy writes them.
    const std::vector<Case> cases = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        {std::string(1000, 'a'), "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM="},
    };
    // sha256 and base64 are checked against known answers first, because the policy is compared
    // below with a digest made by the same two functions; an error shared with the policy would
    // otherwise cancel out. 1000 bytes run over several 64-byte blocks.
    for (const Case& c : cases) {
        std::array<std::uint8_t, 32> digest = sha256(c.bytes);
        EXPECT_EQ(base64(digest.data(), digest.size()), c.digest) << c.bytes.size() << " bytes";
    }
    std::array<std::uint8_t, 32> sheet = sha256(styleSheet);
    EXPECT_NE(securityPolicy().find("style-src 'sha256-" + base64(sheet.data(), 32) + "'"),
              std::string::npos);
    EXPECT_NE(securityPolicy().find("script-src 'none'"), std::string::npos);
}

TEST(WebText, NpcPagesGetSafeNamesOfTheirOwn) {
    PlayerTable table;
    // The first two names both reduce to brisa-vale, since case, repeated blanks and punctuation
    // are lost, and the second one gets -2. A name with nothing in it gives "unnamed", and "../x"
    // keeps only its x, so it cannot lead out of the folder.
    for (const char* name : {"Brisa Vale", "brisa  vale!", "Tobin", "", "\"><script>", "../x"})
        table.records.push_back(sampleNpc(name, 1, false));
    // The result runs parallel to the records: a human has no page, yet keeps an empty entry so
    // that the index of each later NPC still fits.
    table.records[2] = sampleHuman("Tobin", 1);
    EXPECT_EQ(npcPageNames(table),
              (std::vector<std::string>{"npc-brisa-vale.html", "npc-brisa-vale-2.html", "",
                                        "npc-unnamed.html", "npc-script.html", "npc-x.html"}));
}

TEST(WebText, ChartHasOnePointPerNight) {
    // No night and one night are the cases where spreading points over a width may divide by zero,
    // and equal figures can do the same to the height. Zero divided by zero would show as "nan" in
    // the drawing.
    for (std::size_t nights : {0u, 1u, 3u}) {
        std::vector<std::string> dates = {"2031-01-01", "2031-01-02", "2031-01-03"};
        dates.resize(nights);
        std::string svg = nightChart("Level", dates, std::vector<long long>(nights, 4));
        std::size_t points = 0;
        for (std::size_t at = svg.find("<circle"); at != std::string::npos;
             at = svg.find("<circle", at + 1))
            ++points;
        EXPECT_EQ(points, nights);
        EXPECT_EQ(svg.find("nan"), std::string::npos);
    }
}

TEST(WebText, NpcPageShowsItsRecordAndTheNewsThatNamesIt) {
    SiteInput input;
    input.allRecords = {sampleHuman("Tam & Co", 3), sampleNpc("Brisa", 4, false)};
    PlayerRecord& npc = input.allRecords[1];
    npc.admiredName = "<Tam>";
    npc.bloodLevel = 3;
    input.news = {"  `0Brisa `2has beaten `0Halder!", "  `0Hal `2sleeps.", newsDivider};
    input.history = {{"2031-01-01", "Brisa", 3, 90, 30, 0, 0, 0, true, ""},
                     {"2031-01-01", "Hal", 3, 90, 30, 0, 0, 0, true, ""},
                     {"2031-01-02", "Brisa", 4, 120, 30, 0, 0, 0, false, "Hal"}};
    struct Case {
        int loverNumber;
        std::string loverRow; // empty: none shown
    };
    // loverNumber counts the records from 1, so 1 is the human in allRecords[0]. There are two
    // records, so 3 points past the end, and like 0 and -1 it must leave the row out, not read
    // beyond the table.
    for (const Case& c :
         {Case{1, "<dt>Lover</dt><dd>Tam &amp; Co</dd>"}, Case{0, ""}, Case{3, ""}, Case{-1, ""}}) {
        npc.loverNumber = static_cast<std::int16_t>(c.loverNumber);
        std::string page = npcPage(input, npc);
        EXPECT_EQ(page.find("<dt>Lover</dt>") != std::string::npos, !c.loverRow.empty());
        if (!c.loverRow.empty()) {
            EXPECT_NE(page.find(c.loverRow), std::string::npos);
        }
        EXPECT_NE(page.find("<dt>Admires</dt><dd>&lt;Tam&gt;</dd>"), std::string::npos);
        EXPECT_NE(page.find("<dt>Nights found dead</dt><dd>1</dd>"), std::string::npos);
        EXPECT_NE(page.find("<meter min=\"1\" max=\"5\" value=\"3\">"), std::string::npos);
        EXPECT_NE(page.find("has beaten "), std::string::npos);
        EXPECT_EQ(page.find("sleeps"), std::string::npos) << "a line that does not name it";
        std::size_t points = 0;
        for (std::size_t at = page.find("<circle"); at != std::string::npos;
             at = page.find("<circle", at + 1))
            ++points;
        EXPECT_EQ(points, 2u * 2u) << "two nights in each of the two charts";
    }
}

TEST(WebHistory, LinesGoAndComeBackTheSame) {
    PlayerRecord npc = sampleNpc("Old \"Grim\", Jr", 7, false);
    npc.experience = -12;
    npc.dead = deadFlag;
    npc.gold = 2147483647;
    // The NPC's name holds quotes and a comma, which a CSV field must quote. The lover's name ends
    // in a line end, which would break the record in two; its two control characters become
    // question marks, so this text alone comes back changed.
    HistoryLine line = historyLineOf("2031-02-28", npc, "Tam \"the\" Bold\r\n");
    std::string wrong;
    std::optional<std::vector<HistoryLine>> back =
        parseHistory({historyHeader, formatHistoryLine(line)}, wrong);
    ASSERT_TRUE(back) << wrong;
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(formatHistoryLine((*back)[0]), formatHistoryLine(line));
    EXPECT_EQ((*back)[0].name, "Old \"Grim\", Jr");
    EXPECT_TRUE((*back)[0].dead);
    EXPECT_EQ((*back)[0].lover, "Tam \"the\" Bold??");
    EXPECT_EQ(historyName("a\r\nb"), "a??b");
}

TEST(WebHistory, DamagedFilesAreRefused) {
    // Files written before the lovers were kept hold nine fields and are read as they are.
    const std::string old = historyHeaderWithoutLovers;
    const std::string good = "2031-01-01,\"Brisa\",2,300,30,10,0,1,0";
    const std::string withLover = good + ",\"Tam\"";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string wrong; // empty: read
    };
    const std::vector<Case> cases = {
        {"good", {old, good, good}, ""},
        {"good with lovers", {historyHeader, withLover, good + ",\"\""}, ""},
        {"lover missing", {historyHeader, good}, "line 2: it does not hold the ten fields"},
        {"lover in an old file", {old, withLover}, "line 2: it does not hold the nine fields"},
        {"head only", {old}, ""},
        {"empty file", {}, "the first line is not the history's head"},
        {"foreign head", {"name,level", good}, "the first line is not the history's head"},
        {"line cut short",
         {old, good, "2031-01-02,\"Brisa\",2,3"},
         "line 3: it does not hold the nine fields"},
        {"open quote",
         {old, "2031-01-01,\"Brisa,2,300,30,10,0,1,0"},
         "line 2: it does not hold the nine fields"},
        {"not a date",
         {old, "2031-13-01,\"Brisa\",2,300,30,10,0,1,0"},
         "line 2: \"2031-13-01\" is not a date"},
        {"not a number",
         {old, "2031-01-01,\"Brisa\",2,3e2,30,10,0,1,0"},
         "line 2: \"3e2\" is not a figure it can hold"},
        {"too large",
         {old, "2031-01-01,\"Brisa\",2,2147483648,30,10,0,1,0"},
         "line 2: \"2147483648\" is not a figure it can hold"},
        {"dead is 0 or 1",
         {old, "2031-01-01,\"Brisa\",2,300,30,10,0,1,5"},
         "line 2: \"5\" is not a figure it can hold"},
    };
    for (const Case& c : cases) {
        std::string wrong;
        std::optional<std::vector<HistoryLine>> read = parseHistory(c.lines, wrong);
        EXPECT_EQ(read.has_value(), c.wrong.empty()) << c.what;
        EXPECT_EQ(wrong, c.wrong) << c.what;
    }
}

TEST(WebFeed, OneEntryANightNewestFirstAtMostThirtyWithIdsThatStay) {
    auto entriesOf = [](const std::string& feed) {
        std::vector<std::string> nights;
        for (std::size_t at = feed.find("href=\"news/"); at != std::string::npos;
             at = feed.find("href=\"news/", at + 1))
            nights.push_back(feed.substr(at + 11, 10));
        return nights;
    };
    // An entry's id stands before its link, so the nearest one back from the link belongs to that
    // night.
    auto idOf = [](const std::string& feed, const std::string& night) {
        std::size_t link = feed.find("href=\"news/" + night);
        std::size_t id = feed.rfind("<id>", link);
        return feed.substr(id, feed.find("</id>", id) - id);
    };
    SiteInput input;
    input.news = {"  `0Brisa `2has beaten `0Halder!", newsDivider};
    std::string feed;
    std::vector<std::string> nights;
    for (int day = 1; day <= 35; ++day) {
        input.night = "2031-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
        if (day > 31) input.night = "2031-02-0" + std::to_string(day - 31);
        nights.insert(nights.begin(), input.night);
        // Each feed is made from the one before, so the entries of earlier nights come only from
        // the text passed in.
        feed = newsFeed(input, feed, "/bbs/wyrmhold", input.night + "T04:00:00Z", 365);
    }
    nights.resize(feedNights);
    EXPECT_EQ(entriesOf(feed), nights);
    std::string id = idOf(feed, "2031-01-20");
    // A rerun of the last night replaces its entry and keeps every id.
    input.news.push_back("  `0Hal `2sleeps.");
    // input.night is still 2031-02-04, so only the time and the news differ: the night must be
    // replaced, not added a second time.
    std::string again = newsFeed(input, feed, "/bbs/wyrmhold", "2031-02-04T05:00:00Z", 365);
    EXPECT_EQ(entriesOf(again), nights);
    EXPECT_EQ(idOf(again, "2031-01-20"), id);
    EXPECT_EQ(idOf(again, "2031-02-04"), idOf(feed, "2031-02-04"));
    EXPECT_NE(again.find("Hal sleeps."), std::string::npos);
    // The sysop keeps fewer nights than the feed would: the archive's nights alone.
    EXPECT_EQ(entriesOf(newsFeed(input, feed, "/bbs/wyrmhold", "x", 3)),
              (std::vector<std::string>{"2031-02-04", "2031-02-03", "2031-02-02"}));
    // An id must depend on the site's path as well as on the night, so that a feed reader
    // following two boards does not take their nights for one.
    EXPECT_NE(idOf(newsFeed(input, "", "/bbs/other", "x", 365), "2031-02-04"),
              idOf(feed, "2031-02-04"))
        << "another board's night";
    // A hostile name in the news is text in the feed.
    input.news = {"  `0<img src=x onerror=alert(1)> & \"Jo\""};
    // The text is escaped twice: once as HTML, and once more because that HTML is carried as text
    // within the feed's XML. An ampersand becomes &amp; and then &amp;amp;, so the one round of
    // decoding done by a feed reader does not turn the name into a tag.
    std::string hostile = newsFeed(input, "", "/bbs/wyrmhold", "x", 365);
    EXPECT_EQ(hostile.find("<img"), std::string::npos);
    EXPECT_NE(hostile.find("&amp;lt;img src=x onerror=alert(1)&amp;gt; &amp;amp; &amp;quot;Jo"),
              std::string::npos)
        << hostile;
}

TEST(WebJson, TextsAreEscapedForJson) {
    struct Case {
        std::string cp437, json;
    };
    const std::vector<Case> cases = {
        {"Tom \"the\" \\Bold", "\"Tom \\\"the\\\" \\\\Bold\""},
        {"</script><b>&", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\""},
        {std::string("a\x1b]0;x\x07\r\n\0b", 11), "\"a?]0;x????b\""},
        {"Caf\x82 \xe1", "\"Caf\xc3\xa9 \xc3\x9f\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonText(c.cp437), c.json) << c.cp437;
}

TEST(WebHallOfFame, DragonKillsLevelsKillsAndLoversComeFromTheHistory) {
    auto line = [](const std::string& night, const std::string& name, long long level,
                   long long kills, bool dead, const std::string& lover) {
        return HistoryLine{night, name, level, 0, 0, 0, 0, kills, dead, lover};
    };
    // A dragon kill is seen as a fall from level 12 between two nights: Ada goes from 12 to 1 and
    // Bram from 12 to 3, so the new level need not be 1. Cato stays at 12 while dead and has no
    // kill.
    std::vector<HistoryLine> history = {
        line("2031-01-01", "Ada", 12, 0, false, "Bram"),
        line("2031-01-01", "Bram", 11, 2, false, "Ada"),
        line("2031-01-01", "Cato", 12, 1, false, ""),
        // Ada slays the dragon; Cato dies at the highest level, which is no kill.
        line("2031-01-02", "Ada", 1, 0, false, "Bram"),
        line("2031-01-02", "Bram", 12, 3, false, "Ada"),
        line("2031-01-02", "Cato", 12, 1, true, "Hugo"),
        line("2031-01-03", "Ada", 2, 0, false, "Bram"),
        line("2031-01-03", "Bram", 3, 3, false, "Ada"),
        line("2031-01-03", "Cato", 12, 4, false, "Ida"),
        line("2031-01-04", "Cato", 12, 4, false, "Ida"),
    };
    HallOfFame fame = hallOfFame(history);
    ASSERT_EQ(fame.dragonKills.size(), 2u);
    EXPECT_EQ(fame.dragonKills[0].night + " " + fame.dragonKills[0].name, "2031-01-03 Bram");
    EXPECT_EQ(fame.dragonKills[1].night + " " + fame.dragonKills[1].name, "2031-01-02 Ada");
    std::vector<std::string> levels, killers, lovers;
    for (const HallOfFame::Mark& mark : fame.highestLevels)
        levels.push_back(mark.name + " " + std::to_string(mark.figure) + " " + mark.night);
    for (const HallOfFame::Mark& mark : fame.mostKills)
        killers.push_back(mark.name + " " + std::to_string(mark.figure) + " " + mark.night);
    for (const HallOfFame::Lovers& couple : fame.longestLovers)
        lovers.push_back(couple.name + "+" + couple.lover + " " + std::to_string(couple.nights) +
                         " " + couple.from + " " + couple.to);
    // Each mark bears the night its figure was first reached, and of equal figures the earlier
    // comes first: Bram reaches 12 a night after Ada and Cato.
    EXPECT_EQ(levels, (std::vector<std::string>{"Ada 12 2031-01-01", "Cato 12 2031-01-01",
                                                "Bram 12 2031-01-02"}));
    EXPECT_EQ(killers, (std::vector<std::string>{"Cato 4 2031-01-03", "Bram 3 2031-01-02"}));
    // Ada and Bram name each other but make one couple of three nights, not two. Cato's change
    // from Hugo to Ida ends one run and starts another, though neither Hugo nor Ida has a line of
    // their own in the history.
    EXPECT_EQ(lovers, (std::vector<std::string>{"Ada+Bram 3 2031-01-01 2031-01-03",
                                                "Cato+Ida 2 2031-01-03 2031-01-04",
                                                "Cato+Hugo 1 2031-01-02 2031-01-02"}));
}

TEST(WebArchive, CalendarLinksEveryNightKeptAndStartsItsWeeksOnMonday) {
    SiteInput input;
    input.night = "2031-03-02";
    std::string page = calendarPage(input, {"2031-03-02", "2031-02-28", "2031-03-01"});
    EXPECT_NE(page.find("<caption>March 2031</caption>"), std::string::npos);
    EXPECT_LT(page.find("March 2031"), page.find("February 2031")) << "newest month first";
    for (const char* night : {"2031-02-28", "2031-03-01", "2031-03-02"})
        EXPECT_NE(page.find("<a href=\"news/" + std::string(night) + ".html\">"), std::string::npos)
            << night;
    EXPECT_EQ(page.find("2031-02-27.html"), std::string::npos);
    // 1 March 2031 is a Saturday: five empty days before it.
    EXPECT_NE(page.find("<tr><td></td><td></td><td></td><td></td><td></td><td><a "
                        "href=\"news/2031-03-01.html\">1</a></td>"),
              std::string::npos);
    // Days are counted from 1 January 1970. 2031 has no 29 February, so the two dates lie one day
    // apart; 2032 has one, so the same pair lies two apart.
    EXPECT_EQ(dayNumberOf("1970-01-01"), 0);
    EXPECT_EQ(dayNumberOf("2031-03-01") - dayNumberOf("2031-02-28"), 1);
    EXPECT_EQ(dayNumberOf("2032-03-01") - dayNumberOf("2032-02-28"), 2) << "a leap year";
}

// A sample world with NPCs; the site goes into a folder beside it.
class WebSite : public ::testing::Test {
  protected:
    // Four NPCs mean four history lines for each night, which is where the counts of 4 and 12 in
    // the tests below come from.
    void SetUp() override {
        SampleWorldOptions options;
        options.npcs = 4;
        world = makeSampleWorld(folder / "world", options);
    }
    // The page of the first NPC of player.dat.
    std::string firstNpcPage() {
        for (const std::string& name :
             npcPageNames(loadRankingTable(testDisk(), world.hostDirectory)))
            if (!name.empty()) return name;
        return "none";
    }
    ProgramResult html(const std::vector<std::string>& arguments = {}) {
        // Arguments given replace the default ones altogether, so a test that passes its own must
        // name --html and the folder again.
        std::vector<std::string> all = {"--html", site()};
        if (!arguments.empty()) all = arguments;
        return runProgram("brevbull", all, world.engineDirectory);
    }
    std::string site() const { return folder / "site"; }
    std::string inSite(const std::string& name) const { return site() + "/" + name; }
    void stampNight(const std::string& date) {
        // The second line is the date the program takes for the night; without a new stamp another
        // run counts as a rerun of the same night.
        writeFileBytes(world.engineDirectory + "npctime.dat", "2053\r\n" + date + "\r\n");
    }
    // Takes the first ten characters of each line after the head and does not go through
    // parseHistory, so an error in the parser cannot hide itself here.
    std::vector<std::string> historyNights() {
        std::vector<std::string> nights;
        std::vector<std::string> lines = readTextLines(testDisk(), inSite("brevbull-history.csv"));
        for (std::size_t i = 1; i < lines.size(); ++i)
            nights.push_back(lines[i].substr(0, 10));
        return nights;
    }

    ScratchFolder folder;
    SampleWorld world;
};

TEST_F(WebSite, EachNightIsRecordedOnce) {
    // The first night is run twice: its four lines must not be doubled, which makes eight lines in
    // all and not twelve.
    for (const char* night : {"2031-01-01", "2031-01-01", "2031-01-02"}) {
        stampNight(night);
        ProgramResult result = html();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    std::vector<std::string> expected(4, "2031-01-01");
    expected.insert(expected.end(), 4, "2031-01-02");
    EXPECT_EQ(historyNights(), expected);
    EXPECT_NE(readFileBytes(inSite("index.html")).find("2031-01-02</time>"), std::string::npos);
}

TEST_F(WebSite, DamagedHistoryIsSetAsideWithAWarning) {
    stampNight("2031-01-01");
    ASSERT_EQ(html().exitCode, 0);
    std::string history = readFileBytes(inSite("brevbull-history.csv"));
    // Cuts into the end of the file and adds a line that breaks off, as after an interrupted
    // write; "half a li" has too few fields for either head.
    std::string damaged = history.substr(0, history.size() - 9) + "\r\nhalf a li";
    writeFileBytes(inSite("brevbull-history.csv"), damaged);
    stampNight("2031-01-02");

    ProgramResult result = html();

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("brevbull: " + inSite("brevbull-history.csv") + " is damaged ("),
              std::string::npos)
        << result.err;
    // The damaged file is kept byte for byte under a name with the night of the run, and a new
    // history starts from that night, so what was left of 2031-01-01 lives on only in the copy.
    EXPECT_EQ(readFileBytes(inSite("brevbull-history.csv.damaged-2031-01-02")), damaged);
    EXPECT_EQ(historyNights(), std::vector<std::string>(4, "2031-01-02"));
}

TEST_F(WebSite, FilesTheSiteDidNotWriteAreNeverReplaced) {
    struct Case {
        const char* what;
        std::string name; // a file of the sysop's own in the folder
    };
    const std::vector<Case> cases = {
        {"an index of the sysop's own", "index.html"},
        {"the same name in capitals", "NEWS.HTML"},
        {"a page that would be an NPC's", firstNpcPage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(site());
        std::filesystem::create_directories(site());
        writeFileBytes(inSite(c.name), "<p>my board</p>\n");
        std::map<std::string, std::string> before = folderContents(site());

        ProgramResult result = html();

        EXPECT_EQ(result.exitCode, EEXIST);
        EXPECT_NE(result.err.find("was not written by brevbull"), std::string::npos) << result.err;
        EXPECT_EQ(folderContents(site()), before);
    }
}

TEST_F(WebSite, LeftoversOfOursGoAndOtherFilesStay) {
    std::filesystem::create_directories(site());
    writeFileBytes(inSite("notes.txt"), "keep me");
    // The name of a temporary file: a dot, the final name, a dot and six characters. This one
    // belongs to a page of the site and may go; .notes.txt.Ab12Cd has the same form but belongs to
    // no page, so it must stay.
    writeFileBytes(inSite(".index.html.Ab12Cd"), "<p>half a pa");
    writeFileBytes(inSite(".notes.txt.Ab12Cd"), "the sysop's");
    writeFileBytes(inSite("npc-mine.html"), "<p>not a page of brevbull</p>");
    ASSERT_EQ(html().exitCode, 0);
    std::string ownPage = readFileBytes(inSite(firstNpcPage()));
    // A real page under the name of an NPC that is not in player.dat, as when one has left the
    // game: this is the leftover that goes, while npc-mine.html has only the name of such a page
    // and stays.
    writeFileBytes(inSite("npc-gone-by.html"), ownPage);
    // What a crash before the end's sync can leave of a page.
    writeFileBytes(inSite("news.html"), "");

    ASSERT_EQ(html().exitCode, 0);

    EXPECT_FALSE(pathExists(inSite("npc-gone-by.html")));
    // The file was empty and bore no mark, yet it must count as the program's own; refusing it
    // would stop the runs that follow a crash.
    EXPECT_NE(readFileBytes(inSite("news.html")).find(pageMark), std::string::npos);
    EXPECT_EQ(readFileBytes(inSite("notes.txt")), "keep me");
    EXPECT_EQ(readFileBytes(inSite("npc-mine.html")), "<p>not a page of brevbull</p>");
    EXPECT_TRUE(pathExists(inSite(firstNpcPage())));
    EXPECT_FALSE(pathExists(inSite(".index.html.Ab12Cd")));
    EXPECT_EQ(readFileBytes(inSite(".notes.txt.Ab12Cd")), "the sysop's");
}

TEST_F(WebSite, MissingGameFilesStopBeforeTheFolderIsMade) {
    struct Case {
        const char* what;
        std::string removed, said;
    };
    const std::vector<Case> cases = {
        {"no player.dat", world.hostDirectory + "player.dat", "player.dat: No such file"},
        {"no npcbull.cfg", world.engineDirectory + "npcbull.cfg", "npcbull.cfg: is missing"},
    };
    for (const Case& c : cases) {
        // The file is not put back, so in the second case both are missing and the message must
        // still name npcbull.cfg: its absence is reported ahead of that of player.dat. The order
        // of the cases therefore matters.
        std::filesystem::remove(c.removed);
        ProgramResult result = html();
        EXPECT_EQ(result.exitCode, ENOENT) << c.what;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_FALSE(pathExists(site())) << c.what;
    }
}

TEST_F(WebSite, OldNightsGoPastTheLimitTheSysopSets) {
    for (const char* night : {"2030-12-31", "2031-01-01", "2031-01-02"}) {
        stampNight(night);
        // The limit is a count of nights: with 2, the third run drops 2030-12-31 from the history,
        // the archive folder and the calendar alike, so that no link is left to a page that is
        // gone.
        ProgramResult result = html({"--html", site(), "--keep-nights", "2"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    std::vector<std::string> expected(4, "2031-01-01");
    expected.insert(expected.end(), 4, "2031-01-02");
    EXPECT_EQ(historyNights(), expected);
    std::vector<std::string> archived;
    for (const auto& entry : std::filesystem::directory_iterator(inSite("news")))
        archived.push_back(entry.path().filename());
    std::sort(archived.begin(), archived.end());
    EXPECT_EQ(archived, (std::vector<std::string>{"2031-01-01.html", "2031-01-02.html"}));
    std::string calendar = readFileBytes(inSite("archive.html"));
    EXPECT_EQ(calendar.find("2030-12-31.html"), std::string::npos);
    EXPECT_NE(calendar.find("news/2031-01-01.html"), std::string::npos);
    // Without the option a year is kept: the next night keeps all three.
    stampNight("2031-01-03");
    ASSERT_EQ(html().exitCode, 0);
    EXPECT_EQ(historyNights().size(), 12u);

    // A missing value, nought, a word, a number that is too large and an unknown option must each
    // end in the usage text; none may fall back to the default of a year.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--html", site(), "--keep-nights"},
          {"--html", site(), "--keep-nights", "0"},
          {"--html", site(), "--keep-nights", "x"},
          {"--html", site(), "--keep-nights", "36501"},
          {"--html", site(), "--keep", "2"}}) {
        ProgramResult result = html(wrong);
        EXPECT_EQ(result.exitCode, exitUsage) << wrong.back();
        EXPECT_NE(result.err.find("usage: brevbull"), std::string::npos);
    }
}

TEST_F(WebSite, TheArchiveFolderAndItsPagesAreOursOrLeftAlone) {
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"a page of the sysop's for tonight",
         [&] {
             std::filesystem::create_directories(inSite("news"));
             writeFileBytes(inSite("news/2031-01-01.html"), "<p>my night</p>");
         }},
        {"news as a link to a folder elsewhere",
         [&] {
             std::filesystem::create_directories(folder / "elsewhere");
             std::filesystem::create_directories(site());
             // Writing through the link would put pages outside the site folder, so it is refused
             // even though the folder behind it is empty.
             std::filesystem::create_directory_symlink(folder / "elsewhere", inSite("news"));
         }},
        {"a feed of another program",
         [&] {
             std::filesystem::create_directories(site());
             writeFileBytes(inSite("news.atom"), "<feed/>");
         }},
        {"a JSON of another program",
         [&] {
             std::filesystem::create_directories(site());
             writeFileBytes(inSite("rankings.json"), "{}");
         }},
    };
    stampNight("2031-01-01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all takes away a link itself and not the folder it leads to, so elsewhere
        // outlives its case and is looked at again in the later ones.
        std::filesystem::remove_all(site());
        c.plant();
        std::map<std::string, std::string> before = folderContents(site());

        ProgramResult result = html();

        EXPECT_EQ(result.exitCode, EEXIST) << result.err;
        EXPECT_NE(result.err.find("brevbull"), std::string::npos) << result.err;
        EXPECT_EQ(folderContents(site()), before);
        EXPECT_TRUE(!pathExists(folder / "elsewhere") ||
                    std::filesystem::is_empty(folder / "elsewhere"))
            << "a file written through the link";
    }
}

TEST_F(WebSite, WrongArgumentsAreRefused) {
    // No folder, an empty name, one argument too many and an unknown option. html() uses its
    // defaults only for an empty list, so "--html" alone does reach the program without a folder.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--html"}, {"--html", ""}, {"--html", "a", "b"}, {"--web"}}) {
        ProgramResult result = html(arguments);
        EXPECT_EQ(result.exitCode, exitUsage) << arguments.size();
        EXPECT_NE(result.err.find("usage: brevbull"), std::string::npos);
    }
    EXPECT_FALSE(pathExists(site()));
}

} // namespace
