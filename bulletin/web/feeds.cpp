/*
 * Produces what other programs and pages can take from the site: JSON files for the rankings, the
 * news and single NPCs, an Atom feed of the news, and two HTML fragments. Each is returned as one
 * finished string built from the site input; the feed also takes its own former text, out of which
 * it carries earlier nights over. JSON is put together from the inside out, so the helpers that
 * join members and elements expect values that are already valid JSON.
 */
#include "feeds.h"

#include "archive.h"
#include "colour_text.h"
#include "game_rules.h"
#include "sha256.h"

#include <algorithm>
#include <cstdio>

// Has to match, character for character, what fileHead and object write for the first member, down
// to the space after the colon.
const std::string jsonMark = "\"generator\": \"brevbull\"";
const std::string feedMark = "<generator>brevbull</generator>";
const std::string fragmentMark = "<!-- written by brevbull, replaced every night -->";

std::string jsonUtf8(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        // Without the cast a byte from 0x80 up may be negative as a char and would then test as
        // below 0x20.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '<' || c == '>' || c == '&' || byte < 0x20 || byte == 0x7f) {
            // Markup characters too, so the text stays text where a page takes it in whole.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Conversion comes first, because jsonUtf8 expects UTF-8. Text that is already converted must go
// to jsonUtf8 directly, or it would be converted twice.
std::string jsonText(std::string_view cp437) {
    return jsonUtf8(printableUtf8(cp437));
}

namespace {

std::string number(long long value) {
    return std::to_string(value);
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

// An object's members, one "name": value each; the file's head comes first, where the
// mark is looked for.
using Members = std::vector<std::pair<std::string, std::string>>;

// An object's members, one "name": value a line at indent; the file's head comes first,
// where the mark is looked for.
std::string object(const Members& members, const std::string& indent) {
    // Names and values go in unescaped, so names are fixed words and values finished JSON. The
    // indent is that of the closing brace; the opening one gets none, as it stands where the
    // caller puts the value.
    std::string json = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        json.append(i == 0 ? "\n" : ",\n").append(indent).append("  \"");
        json.append(members[i].first).append("\": ").append(members[i].second);
    }
    return json.append("\n").append(indent).append("}");
}

// The same on one line: a history's night, of which a year makes hundreds.
std::string lineObject(const Members& members) {
    std::string json = "{";
    for (std::size_t i = 0; i < members.size(); ++i)
        json.append(i == 0 ? "\"" : ", \"")
            .append(members[i].first)
            .append("\": ")
            .append(members[i].second);
    return json.append("}");
}

std::string array(const std::vector<std::string>& values, const std::string& indent) {
    // Elements stand two spaces deeper than the indent given, so an object inside an array at two
    // spaces is made with four.
    if (values.empty()) return "[]";
    std::string json = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        json.append(i == 0 ? "\n" : ",\n").append(indent).append("  ").append(values[i]);
    return json.append("\n").append(indent).append("]");
}

Members fileHead(const std::string& night) {
    return {{"generator", "\"brevbull\""},
            {"version", number(jsonVersion)},
            {"night", jsonUtf8(night)}};
}

// Page names are looked up by record number, not by place in the ranking, so the list needs an
// entry for each record ranked. An empty one means there is no page, and both links are left out.
std::string rankingJson(const SiteInput& input, RankingKind kind,
                        const std::vector<std::string>& pageNames) {
    static const char* const classLetters[3] = {"\"D\"", "\"M\"", "\"T\""};
    std::vector<std::string> rows;
    // Counts within one kind from 1; equal experience still gets separate ranks.
    int place = 0;
    for (int k : rankedRecords(input.ranking, kind)) {
        const PlayerRecord& record = input.ranking[k];
        std::vector<std::string> mastered;
        for (int skill = 0; skill < 3; ++skill)
            if (hasMastered(record, skill)) mastered.push_back(classLetters[skill]);
        Members row = {{"rank", number(++place)},
                       {"name", jsonText(record.name)},
                       {"female", boolean(record.sex == femaleSex)},
                       {"class", classLetters[classIndex(record)]},
                       {"experience", number(record.experience)},
                       {"level", number(record.level)},
                       {"mastered", "[" +
                                        [&] {
                                            // Joined by hand to stay on one line: skills 0 and 2
                                            // mastered give ["D", "T"], none gives [].
                                            std::string list;
                                            for (const std::string& letter : mastered)
                                                list += (list.empty() ? "" : ", ") + letter;
                                            return list;
                                        }() +
                                        "]"},
                       {"dead", boolean(record.dead == deadFlag)}};
        const std::string& page = pageNames[static_cast<std::size_t>(k - 1)];
        if (!page.empty()) {
            row.push_back({"page", jsonUtf8(page)});
            row.push_back({"json", jsonUtf8(npcJsonName(page))});
        }
        rows.push_back(object(row, "    "));
    }
    return array(rows, "  ");
}

std::string textOrNull(const std::string& cp437) {
    return cp437.empty() ? "null" : jsonText(cp437);
}

} // namespace

std::string npcJsonName(const std::string& pageName) {
    // Cuts the last five characters without looking at them, so the name has to end in .html:
    // grim.html becomes grim.json.
    return pageName.substr(0, pageName.size() - 5) + ".json";
}

std::string rankingsJson(const SiteInput& input, const std::vector<std::string>& pageNames) {
    auto members = fileHead(input.night);
    members.push_back({"npcs", rankingJson(input, RankingKind::npcs, pageNames)});
    members.push_back({"players", rankingJson(input, RankingKind::players, pageNames)});
    return object(members, "") + "\n";
}

std::string newsJson(const SiteInput& input) {
    std::vector<std::string> entries;
    for (const std::vector<std::string>& entry : newsEntries(input.news)) {
        std::vector<std::string> text, html;
        for (const std::string& line : entry)
            text.push_back(jsonText(stripColourCodes(line)));
        for (const std::string& line : colouredLines(entry))
            html.push_back(jsonUtf8(line));
        entries.push_back(
            object({{"text", array(text, "      ")}, {"html", array(html, "      ")}}, "    "));
    }
    auto members = fileHead(input.night);
    members.push_back({"entries", array(entries, "  ")});
    return object(members, "") + "\n";
}

std::string npcJson(const SiteInput& input, const PlayerRecord& npc, const std::string& pageName) {
    // The history is searched by the form historyName gives, not by the name as the record holds
    // it.
    std::string kept = historyName(npc.name);
    std::vector<std::string> nights;
    for (const HistoryLine& line : input.history) {
        if (line.name != kept) continue;
        nights.push_back(lineObject({{"night", jsonUtf8(line.night)},
                                     {"level", number(line.level)},
                                     {"experience", number(line.experience)},
                                     {"hitPointsMax", number(line.hitPointsMax)},
                                     {"gold", number(line.gold)},
                                     {"bank", number(line.bank)},
                                     {"playerKills", number(line.playerKills)},
                                     {"dead", boolean(line.dead)},
                                     {"lover", textOrNull(line.lover)}}));
    }
    auto members = fileHead(input.night);
    // Readers of the file depend on these names. Some are spelled unlike the fields, as with
    // defence and armour, so renaming a field should leave them alone.
    Members record = {{"name", jsonText(npc.name)},
                      {"page", jsonUtf8(pageName)},
                      {"level", number(npc.level)},
                      {"experience", number(npc.experience)},
                      {"hitPoints", number(npc.hitPoints)},
                      {"hitPointsMax", number(npc.hitPointsMax)},
                      {"strength", number(npc.strength)},
                      {"defence", number(npc.defense)},
                      {"weapon", jsonText(npc.weaponName)},
                      {"armour", jsonText(npc.armorName)},
                      {"gold", number(npc.gold)},
                      {"bank", number(npc.bank)},
                      {"playerKills", number(npc.playerKills)},
                      {"dead", boolean(npc.dead == deadFlag)},
                      {"blood", number(npc.bloodLevel)},
                      {"talkative", number(npc.talkativeLevel)},
                      {"romance", number(npc.romanceLevel)},
                      {"lover", textOrNull(loverName(input.allRecords, npc))},
                      {"admires", textOrNull(npc.admiredName)},
                      {"history", array(nights, "  ")}};
    members.insert(members.end(), record.begin(), record.end());
    return object(members, "") + "\n";
}

namespace {

// A name-based id of our own: the digest of the board and the night, as a UUID (version 8,
// the one for ids made to their own rule).
std::string uuidOf(const std::string& name) {
    // Only the first 16 of the 32 bytes are used. The top four bits of byte 6 become the version
    // and the top two of byte 8 the variant: 0x3c turns into 0x8c, 0xff into 0xbf. The same name
    // gives the same id, so a second run for a night keeps its entry's id.
    std::array<std::uint8_t, 32> digest = sha256(name);
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0f) | 0x80);
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3f) | 0x80);
    std::string text = "urn:uuid:";
    for (std::size_t i = 0; i < 16; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
        // Dashes after these bytes give the groups of 8, 4, 4, 4 and 12 digits.
        if (i == 3 || i == 5 || i == 7 || i == 9) text += '-';
    }
    return text;
}

// newsFeed both writes these and searches the former feed for them, so a changed text would lose
// the nights already there.
const std::string entryOpen = "<entry>\n", entryClose = "</entry>\n";

// The night an entry of ours is of, from its link to the night's page; empty when none.
std::string nightOfEntry(const std::string& entry) {
    // Must agree with archiveFolder, from which newsFeed builds the link.
    const std::string link = "href=\"news/";
    std::size_t at = entry.find(link);
    if (at == std::string::npos) return "";
    std::string night = entry.substr(at + link.size(), 10);
    return isNightDate(night) ? night : "";
}

} // namespace

// Tonight's entry is made first and heads the list, so an entry of the same night in the former
// feed counts as known and is dropped: a second run replaces it instead of adding another. The
// feed's own id comes from the board id alone and so stays the same from night to night.
std::string newsFeed(const SiteInput& input, const std::string& formerFeed,
                     const std::string& boardId, const std::string& updated, int keepNights) {
    std::string html;
    for (const std::vector<std::string>& entry : newsEntries(input.news)) {
        html += "<p>";
        for (std::size_t i = 0; i < entry.size(); ++i)
            html += (i == 0 ? "" : "<br>") + escapeText(stripColourCodes(entry[i]));
        html += "</p>\n";
    }
    if (html.empty()) html = "<p>Nothing happened.</p>\n";
    // The content is HTML carried as text, so it is escaped a second time, on top of the escaping
    // of the news lines; a feed reader undoes one layer and gets the HTML.
    std::vector<std::pair<std::string, std::string>> entries = {
        {input.night, entryOpen + "<title>The news of " + input.night + "</title>\n<id>" +
                          uuidOf(boardId + "\n" + input.night) + "</id>\n<updated>" + updated +
                          "</updated>\n<link rel=\"alternate\" type=\"text/html\" href=\"" +
                          archivePageName(input.night) + "\"/>\n<content type=\"html\">" +
                          escapeMarkup(html) + "</content>\n" + entryClose}};
    // Our own entries of other nights, as the feed before held them: every text in them was
    // escaped when it was written, so an entry ends at the first close.
    for (std::size_t at = formerFeed.find(entryOpen); at != std::string::npos;
         at = formerFeed.find(entryOpen, at + 1)) {
        std::size_t end = formerFeed.find(entryClose, at);
        if (end == std::string::npos) break;
        std::string entry = formerFeed.substr(at, end + entryClose.size() - at);
        std::string night = nightOfEntry(entry);
        bool known = std::any_of(entries.begin(), entries.end(),
                                 [&](const auto& kept) { return kept.first == night; });
        // An entry leads to its night's page: none of a night the archive no longer keeps.
        bool kept = !night.empty() && dayNumberOf(night) > dayNumberOf(input.night) - keepNights;
        // Tonight counts as one of the nights: with 3 to keep and tonight as day 100, days 98 and
        // 99 stay and 97 goes.
        if (kept && !known) entries.push_back({night, entry});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Sorted first, so the cut takes the oldest nights.
    if (entries.size() > feedNights) entries.resize(feedNights);
    std::string feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n" +
                       feedMark + "\n<title>Wyrmhold - the news</title>\n<id>" + uuidOf(boardId) +
                       "</id>\n<updated>" + updated +
                       "</updated>\n<author><name>Wyrmhold</name></author>\n"
                       "<link rel=\"alternate\" type=\"text/html\" href=\"news.html\"/>\n";
    for (const auto& [night, entry] : entries)
        feed += entry;
    return feed + "</feed>\n";
}

// A piece to be set into another page: it has no page head or end, and the prefix on its class
// names sets them apart from that page's own.
std::string sidebarFragment(const SiteInput& input) {
    std::string html = "<!--Wyrmhold-->\n" + fragmentMark +
                       "\n<div class=\"brevbull-sidebar\">\n<h4 class=\"brevbull-title\">Wyrmhold: "
                       "the top NPCs</h4>\n<ol class=\"brevbull-top\">\n";
    std::vector<int> ranked = rankedRecords(input.ranking, RankingKind::npcs);
    // Cut only when longer: resizing a shorter list would add zeros, and record numbers start at
    // 1.
    if (ranked.size() > 5) ranked.resize(5);
    for (int k : ranked)
        html += "<li><span class=\"brevbull-name\">" + escapeText(input.ranking[k].name) +
                "</span> <span class=\"brevbull-level\">level " +
                std::to_string(input.ranking[k].level) + "</span></li>\n";
    return html + "</ol>\n<p class=\"brevbull-night\">After the night of " + input.night +
           ".</p>\n</div>\n";
}

std::string rankingsFragment(const SiteInput& input) {
    // Both tables get the same class and prefix, so the same style rules fit either.
    return "<!--Wyrmhold rankings-->\n" + fragmentMark +
           "\n<div class=\"brevbull-rankings\">\n<h3 class=\"brevbull-title\">NPC Rankings</h3>\n" +
           rankingTable(input, RankingKind::npcs, {}, "class=\"brevbull-table\"", "brevbull-") +
           "<h3 class=\"brevbull-title\">Player Rankings</h3>\n" +
           rankingTable(input, RankingKind::players, {}, "class=\"brevbull-table\"", "brevbull-") +
           "<p class=\"brevbull-night\">After the night of " + input.night + ".</p>\n</div>\n";
}
