/*
 * Builds the site's HTML pages as strings: rankings, news, bars and one page per NPC, with the
 * history drawn as SVG charts. A page is pageHead, a body and pageEnd; the game's texts pass
 * through escapeText on the way, or through colouredLines where their colour codes count. pageHead
 * embeds the style sheet together with a policy that holds its hash, so the two must come from the
 * same string. The ranking table and the news boxes are functions of their own, and the page
 * functions only put such pieces together.
 */
#include "pages.h"

#include "code_page.h"
#include "colour_text.h"
#include "game_rules.h"
#include "io_error.h"
#include "news_and_bars.h"
#include "rankings.h"
#include "sha256.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

const std::string pageMark = "<meta name=\"generator\" content=\"brevbull\">";

// Chosen so that every colour reads on the game's black with a contrast of at least 4.5;
// the console's dark blue, red and magenta are lightened for that.
const char* const pageColours[16] = {
    "#8c8c8c", "#7f9cff", "#33c233", "#2ec4c4", "#f06060", "#e070e0", "#d09a3a", "#c0c0c0",
    "#9a9a9a", "#a0b4ff", "#60ff60", "#60ffff", "#ff7a7a", "#ff80ff", "#ffff60", "#ffffff"};
const char* const gameBackground = "#000000";

namespace {

// The rules c0 to c15 added at the end are the classes colouredLines gives its spans, so the
// numbers here must stay the game's colour numbers.
std::string buildStyleSheet() {
    std::string css =
        "*{box-sizing:border-box}"
        "html{background:#111;color:#d8d8d8;color-scheme:dark}"
        "body{margin:0 auto;max-width:64rem;padding:.75rem;font-family:sans-serif;"
        "line-height:1.4}"
        "a{color:#8fb8ff}a:visited{color:#d0a8ff}"
        "nav a{display:inline-block;margin:0 1rem .3rem 0}"
        "h1{font-size:1.4rem;margin:.4rem 0}h2{font-size:1.15rem;margin:1.2rem 0 .4rem}"
        ".scroll{overflow-x:auto;max-width:100%}"
        "table{border-collapse:collapse;font-variant-numeric:tabular-nums}"
        "th,td{padding:.2rem .5rem;text-align:left;white-space:nowrap}"
        // On a phone the rankings fit the screen: tighter cells, and a long name wraps.
        "@media (max-width:40rem){body{padding:.4rem}table{font-size:.72rem}"
        "th,td{padding:.15rem .15rem}td.name{white-space:normal;overflow-wrap:break-word}}"
        "th{color:#ffff60;border-bottom:1px solid #666}"
        "tbody tr:nth-child(even){background:#1c1c1c}"
        ".n{text-align:right}"
        ".game{font-family:monospace;background:#000;padding:.5rem;margin:0 0 .6rem;"
        "overflow-wrap:anywhere}"
        // Blanks kept as the game lines them up; the lines between the paragraphs are not text.
        ".game p{margin:0;white-space:pre-wrap}"
        "dl.card{display:grid;grid-template-columns:max-content 1fr;gap:.15rem 1rem;margin:0}"
        "dt{color:#60ffff}dd{margin:0}"
        "meter{width:7rem}"
        // The past nights, a month to a table, side by side while the screen allows.
        ".months{display:flex;flex-wrap:wrap;gap:1rem}"
        "table.calendar th,table.calendar td{text-align:center;padding:.15rem .35rem}"
        "table.calendar caption{color:#ffff60;text-align:left}"
        "table.fame td.name{white-space:normal}"
        "svg{display:block;max-width:100%;height:auto;background:#000;margin:0 0 .6rem}";
    for (int c = 0; c < 16; ++c)
        css += ".c" + std::to_string(c) + "{color:" + pageColours[c] + "}";
    return css;
}

} // namespace

// The title goes in as it is and must be escaped by the caller. root is put before each link of
// the navigation, so a page in a subdirectory can pass the way back up.
std::string pageHead(const std::string& title, const std::string& root) {
    // The policy stands before the style element because a policy in a meta element governs only
    // what comes after it. Nothing may be added between the style tags but styleSheet itself: the
    // browser hashes the element's whole text, and one more blank would make it drop the styles.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" + pageMark +
           "\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
           securityPolicy() + "\">\n<title>" + title + "</title>\n<style>" + styleSheet +
           "</style>\n</head>\n<body>\n<nav><a href=\"" + root +
           "index.html\">Rankings</a><a href=\"" + root + "news.html\">Today's news</a><a href=\"" +
           root + "bar.html\">The bars</a><a href=\"" + root +
           "archive.html\">Past nights</a><a href=\"" + root +
           "hall-of-fame.html\">Hall of fame</a></nav>\n<main>\n";
}

const std::string pageEnd = "</main>\n</body>\n</html>\n";

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Each call starts colouredLines afresh, so a colour left open in one box does not run on into the
// next.
std::string gameBox(const std::vector<std::string>& lines) {
    if (lines.empty()) return "<p>Nothing yet.</p>\n";
    return "<div class=\"game\">\n" + joined(colouredLines(lines)) + "</div>\n";
}

} // namespace

// attributes and classPrefix are written into the markup unescaped. pageNames is either empty, for
// a table without links, or holds one place for each record of the ranking; an empty place leaves
// that name without a link.
std::string rankingTable(const SiteInput& input, RankingKind kind,
                         const std::vector<std::string>& pageNames, const std::string& attributes,
                         const std::string& classPrefix) {
    static const char* const classLetters[3] = {"D", "M", "T"};
    const std::string number = "<td class=\"" + classPrefix + "n\">";
    std::string html = "<table " + attributes + ">\n<thead><tr><th class=\"" + classPrefix +
                       "n\">Rank</th><th>Sex</th><th>Class</th><th>Name</th><th class=\"" +
                       classPrefix + "n\">Experience</th><th class=\"" + classPrefix +
                       "n\">Level</th><th>Mastered</th><th>Status</th></tr></thead>\n<tbody>\n";
    int place = 0;
    // rankedRecords gives record numbers that count from 1, while pageNames counts from 0, hence
    // the k - 1 below. The rank shown is the place in this order, so records with equal experience
    // still get different ranks.
    for (int k : rankedRecords(input.ranking, kind)) {
        const PlayerRecord& record = input.ranking[k];
        std::string name = escapeText(record.name);
        if (!pageNames.empty() && !pageNames[static_cast<std::size_t>(k - 1)].empty())
            name =
                "<a href=\"" + pageNames[static_cast<std::size_t>(k - 1)] + "\">" + name + "</a>";
        std::string mastered;
        // The letters serve both the class and the skills, so both numberings must follow the same
        // order. Skills 0 and 2 mastered give "D T".
        for (int skill = 0; skill < 3; ++skill)
            if (hasMastered(record, skill))
                mastered += (mastered.empty() ? "" : " ") + std::string(classLetters[skill]);
        html += "<tr>" + number + std::to_string(++place) + "</td><td>" +
                (record.sex == femaleSex ? "F" : "") + "</td><td>" +
                classLetters[classIndex(record)] + "</td><td class=\"" + classPrefix + "name\">" +
                name + "</td>" + number + groupedNumber(record.experience) + "</td><td class=\"" +
                classPrefix + "n " + classPrefix + "level\">" + std::to_string(record.level) +
                "</td><td>" + mastered + "</td><td>" +
                (record.dead == deadFlag ? "Dead" : "Alive") + "</td></tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

namespace {

std::string figureRow(const std::string& label, const std::string& value) {
    return "<dt>" + label + "</dt><dd>" + value + "</dd>\n";
}

// The figure stands inside the meter for browsers that cannot draw one, and again after it as
// text. That text shows the value as it is, even where the bar can only show its nearest end.
std::string meterRow(const std::string& label, int value, MeterRange range) {
    std::string v = std::to_string(value);
    return "<dt>" + label + "</dt><dd><meter min=\"" + std::to_string(range.lowest) + "\" max=\"" +
           std::to_string(range.highest) + "\" value=\"" + v + "\">" + v + "</meter> " + v +
           " of " + std::to_string(range.highest) + "</dd>\n";
}

} // namespace

// Starts with one open entry, so lines before the first divider have a place to go. The lines A,
// divider, B, divider give two entries, A and B.
std::vector<std::vector<std::string>> newsEntries(const std::vector<std::string>& news) {
    std::vector<std::vector<std::string>> entries(1);
    for (const std::string& line : news) {
        // The divider closes an entry; on a page the entry's own box divides.
        if (line == newsDivider)
            entries.emplace_back();
        else
            entries.back().push_back(line);
    }
    // A divider at the end, or no news at all, leaves an empty last entry; dropping it lets
    // newsBoxes tell that there is nothing to show.
    if (entries.back().empty()) entries.pop_back();
    return entries;
}

std::string loverName(const std::vector<PlayerRecord>& allRecords, const PlayerRecord& npc) {
    // Lover numbers count from 1 in the list of all records, not in the ranking. Zero, a negative
    // number or one past the end means no lover and gives an empty name.
    if (npc.loverNumber < 1 || npc.loverNumber > static_cast<int>(allRecords.size())) return "";
    return allRecords[static_cast<std::size_t>(npc.loverNumber - 1)].name;
}

std::string groupedNumber(long long number) {
    // The size is worked out in unsigned arithmetic because the lowest long long has no positive
    // counterpart; negating it as a signed number would overflow.
    unsigned long long size = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                         : static_cast<unsigned long long>(number);
    std::string digits = std::to_string(size);
    // Commas go in from the right so that the places still to come do not shift: 1234567 becomes
    // 1234,567 and then 1,234,567. The loop stops at three digits or fewer, so no comma ever
    // leads.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return number < 0 ? "-" + digits : digits;
}

// Built once at start-up. The colours it reads are constants that need no initialisation at run
// time, but code that runs during the start-up of another source file cannot count on this string
// being ready.
const std::string styleSheet = buildStyleSheet();

// The hash is taken from styleSheet on each call, so a change to the rules needs no change here.
// It allows that one style element only: style attributes in the markup would be ignored, which is
// why the charts set their colours with SVG attributes such as fill. Scripts, images and other
// outside content are refused as well.
std::string securityPolicy() {
    std::array<std::uint8_t, 32> digest = sha256(styleSheet);
    return "default-src 'none'; script-src 'none'; style-src 'sha256-" +
           base64(digest.data(), digest.size()) + "'; base-uri 'none'; form-action 'none'";
}

std::string printableUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    // Control characters must be replaced while the text is still one byte per character; after
    // the conversion a character may take several bytes.
    for (char c : printableText(cp437))
        appendCp437AsUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Both kinds of quote are replaced too, so the result fits inside an attribute as well as between
// tags. Going byte by byte does no harm to UTF-8, since the bytes of its longer characters are
// 0x80 or above and match none of the cases. Escaping a text twice would show the entities
// themselves.
std::string escapeMarkup(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string escapeText(std::string_view cp437) {
    return escapeMarkup(printableUtf8(cp437));
}

std::vector<std::string> colouredLines(const std::vector<std::string>& lines) {
    std::vector<std::string> html;
    // Declared outside the loop because a colour holds until the next code, even across lines. The
    // first line starts in light grey.
    int colour = colour::lightGrey;
    for (const std::string& line : lines) {
        std::string out = "<p>";
        std::string piece;
        // Ends the run of characters gathered so far in the colour still in force. An empty run
        // writes nothing, so two codes in a row leave no empty span.
        auto closePiece = [&] {
            if (!piece.empty())
                out += "<span class=\"c" + std::to_string(colour) + "\">" + escapeText(piece) +
                       "</span>";
            piece.clear();
        };
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '`') {
                piece += line[i];
                continue;
            }
            // The run must be closed before the colour changes, or the text before the code would
            // take the new colour. The character after the backtick is then skipped; a backtick at
            // the line's end has none and is simply dropped.
            closePiece();
            if (i + 1 < line.size()) colour = colourOfCode(line[i + 1]);
            ++i;
        }
        closePiece();
        // An empty line keeps its height.
        html.push_back(out + (out.size() == 3 ? "<br>" : "") + "</p>");
    }
    return html;
}

// Gives one place per record, in the ranking's order, with players left empty. The names hold only
// a-z, 0-9, dashes and the ending, so they can go into links without escaping.
std::vector<std::string> npcPageNames(const PlayerTable& ranking) {
    std::vector<std::string> names(static_cast<std::size_t>(ranking.count()));
    std::set<std::string> taken;
    for (int k = 1; k <= ranking.count(); ++k) {
        if (!isNpc(ranking[k])) continue;
        std::string slug;
        for (char c : ranking[k].name) {
            unsigned char byte = static_cast<unsigned char>(c);
            // Other characters become a dash, a run of them only one, and none at the start: "Old
            // Tom's" gives old-tom-s. The test against 0x80 keeps bytes of the upper half out,
            // whatever the locale calls a letter.
            if (std::isalnum(byte) && byte < 0x80)
                slug += static_cast<char>(std::tolower(byte));
            else if (!slug.empty() && slug.back() != '-')
                slug += '-';
        }
        while (!slug.empty() && slug.back() == '-')
            slug.pop_back();
        if (slug.empty()) slug = "unnamed";
        std::string name = "npc-" + slug + ".html";
        // Trying each number against the names taken also covers a name that already ends in one:
        // Tom, Tom 2 and Tom again give npc-tom.html, npc-tom-2.html and npc-tom-3.html. The
        // numbers follow the order of the records, so a namesake's file name can change when that
        // order does.
        for (int more = 2; taken.count(name) > 0; ++more)
            name = "npc-" + slug + "-" + std::to_string(more) + ".html";
        taken.insert(name);
        names[static_cast<std::size_t>(k - 1)] = name;
    }
    return names;
}

// Both tables take the same pageNames, since it is indexed by record number; the players' places
// in it are empty, so their names carry no links.
std::string indexPage(const SiteInput& input, const std::vector<std::string>& pageNames) {
    return pageHead("Wyrmhold - Rankings") +
           "<h1>Wyrmhold - Rankings</h1>\n<p>After the night of <time datetime=\"" + input.night +
           "\">" + input.night + "</time>.</p>\n<h2>NPC Rankings</h2>\n" +
           "<div class=\"scroll\">\n" +
           rankingTable(input, RankingKind::npcs, pageNames, "id=\"npc-rankings\"", "") +
           "</div>\n<h2>Player Rankings</h2>\n<div class=\"scroll\">\n" +
           rankingTable(input, RankingKind::players, pageNames, "id=\"player-rankings\"", "") +
           "</div>\n" + pageEnd;
}

std::string newsBoxes(const std::vector<std::string>& news) {
    std::vector<std::vector<std::string>> entries = newsEntries(news);
    if (entries.empty()) return "<p>Nothing yet.</p>\n";
    std::string html;
    for (const std::vector<std::string>& entry : entries)
        html += "<section class=\"entry\">\n" + gameBox(entry) + "</section>\n";
    return html;
}

std::string newsPage(const SiteInput& input) {
    return pageHead("Wyrmhold - Today's news") + "<h1>Today's news</h1>\n<p>The news of " +
           input.night + ".</p>\n" + newsBoxes(input.news) + pageEnd;
}

std::string barPage(const SiteInput& input) {
    return pageHead("Wyrmhold - The bars") + "<h1>The bars</h1>\n<h2>The bar</h2>\n" +
           gameBox(input.bar) + "<h2>The dark bar</h2>\n" + gameBox(input.darkBar) + pageEnd;
}

// values and nights must be of equal length, as each point takes its date from the same index. The
// title is written as markup and must be escaped already. Points are spaced by their index, so a
// night without a line leaves no gap.
std::string nightChart(const std::string& title, const std::vector<std::string>& nights,
                       const std::vector<long long>& values) {
    const int width = 600, height = 180, left = 70, right = 20, top = 28, bottom = 30;
    // Starting from 0 and 1 keeps zero on the scale and makes high - low at least 1, so yOf never
    // divides by zero, not even with no values or only zeros.
    long long low = 0, high = 1;
    for (long long value : values) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    auto xOf = [&](std::size_t i) {
        // A single value would make the divisor below zero, so it is put in the middle, at x =
        // 325. Three values stand at 70, 325 and 580.
        if (values.size() < 2) return left + (width - left - right) / 2;
        return left + static_cast<int>(i * (width - left - right) / (values.size() - 1));
    };
    // SVG counts y downwards, so the distance is taken from high. On a scale of 0 to 10 the value
    // 10 lies at 28, 5 at 89 and 0 at 150, the height of the lower axis.
    auto yOf = [&](long long value) {
        return top + static_cast<int>((high - value) * (height - top - bottom) / (high - low));
    };
    std::string svg =
        "<svg class=\"chart\" role=\"img\" viewBox=\"0 0 " + std::to_string(width) + " " +
        std::to_string(height) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
        std::to_string(height) + "\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + title +
        "</title>\n<text x=\"8\" y=\"18\" fill=\"#ffff60\" font-size=\"14\">" + title + "</text>\n";
    for (long long mark : {low, high})
        svg += "<text x=\"" + std::to_string(left - 6) + "\" y=\"" + std::to_string(yOf(mark) + 4) +
               "\" fill=\"#c0c0c0\" font-size=\"12\" text-anchor=\"end\">" + groupedNumber(mark) +
               "</text>\n";
    svg += "<polyline fill=\"none\" stroke=\"#666\" points=\"" + std::to_string(left) + "," +
           std::to_string(top) + " " + std::to_string(left) + "," +
           std::to_string(height - bottom) + " " + std::to_string(width - right) + "," +
           std::to_string(height - bottom) + "\"/>\n";
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i)
        line += std::to_string(xOf(i)) + "," + std::to_string(yOf(values[i])) + " ";
    // One point makes no line; its circle below shows it.
    if (values.size() > 1)
        svg += "<polyline fill=\"none\" stroke=\"#60ffff\" stroke-width=\"2\" points=\"" + line +
               "\"/>\n";
    for (std::size_t i = 0; i < values.size(); ++i)
        svg += "<circle class=\"point\" cx=\"" + std::to_string(xOf(i)) + "\" cy=\"" +
               std::to_string(yOf(values[i])) + "\" r=\"4\" fill=\"#ffff60\"><title>" + nights[i] +
               ": " + groupedNumber(values[i]) + "</title></circle>\n";
    if (!nights.empty()) {
        svg += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(height - 8) +
               "\" fill=\"#c0c0c0\" font-size=\"12\">" + nights.front() + "</text>\n";
        // With one night the first and the last date are the same, so it is written once.
        if (nights.size() > 1)
            svg += "<text x=\"" + std::to_string(width - right) + "\" y=\"" +
                   std::to_string(height - 8) +
                   "\" fill=\"#c0c0c0\" font-size=\"12\" text-anchor=\"end\">" + nights.back() +
                   "</text>\n";
    }
    return svg + "</svg>\n";
}

std::string npcPage(const SiteInput& input, const PlayerRecord& npc) {
    std::string name = escapeText(npc.name);
    // The history keeps names in this form, so the raw name would not match a line where a control
    // character was replaced.
    std::string kept = historyName(npc.name);
    std::vector<std::string> nights;
    std::vector<long long> levels, experience;
    int deaths = 0;
    for (const HistoryLine& line : input.history) {
        // The three lists grow together, and the charts show the nights in the order the history
        // holds them. Deaths are counted only over the lines still in the history.
        if (line.name != kept) continue;
        nights.push_back(line.night);
        levels.push_back(line.level);
        experience.push_back(line.experience);
        deaths += line.dead ? 1 : 0;
    }
    std::string lover = loverName(input.allRecords, npc);
    std::string card =
        figureRow("Level", std::to_string(npc.level)) +
        figureRow("Experience", groupedNumber(npc.experience)) +
        figureRow("Hit points",
                  groupedNumber(npc.hitPoints) + " of " + groupedNumber(npc.hitPointsMax)) +
        figureRow("Strength", groupedNumber(npc.strength)) +
        figureRow("Defence", groupedNumber(npc.defense)) +
        figureRow("Weapon", escapeText(npc.weaponName)) +
        figureRow("Armour", escapeText(npc.armorName)) +
        figureRow("Gold", groupedNumber(npc.gold)) + figureRow("Bank", groupedNumber(npc.bank)) +
        figureRow("Players killed", groupedNumber(npc.playerKills)) +
        figureRow("Nights found dead", std::to_string(deaths)) +
        figureRow("Status", npc.dead == deadFlag ? "Dead" : "Alive") +
        meterRow("Blood", npc.bloodLevel, bloodRange) +
        meterRow("Talkative", npc.talkativeLevel, talkativeRange) +
        meterRow("Romance", npc.romanceLevel, romanceRange);
    // Lover and admired player only when they name someone.
    if (!lover.empty()) card += figureRow("Lover", escapeText(lover));
    if (!npc.admiredName.empty()) card += figureRow("Admires", escapeText(npc.admiredName));
    std::vector<std::string> named;
    // An empty name would be found in every line. The search runs on the line without its colour
    // codes, so a code in the middle of a name does not hide it, but the line is kept with them
    // for gameBox to colour.
    if (!npc.name.empty())
        for (const std::string& line : input.news)
            if (stripColourCodes(line).find(npc.name) != std::string::npos) named.push_back(line);
    return pageHead("Wyrmhold - " + name) + "<h1>" + name + "</h1>\n<dl class=\"card\">\n" + card +
           "</dl>\n<h2>In today's news</h2>\n" + gameBox(named) + "<h2>Night by night</h2>\n" +
           nightChart("Level", nights, levels) + nightChart("Experience", nights, experience) +
           pageEnd;
}
