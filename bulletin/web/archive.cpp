/*
 * Builds the archive's pages as HTML text: one night's news, a calendar that links the kept
 * nights, and the hall of fame. Nights are handled as YYYY-MM-DD text, so sorting the text sorts
 * by time and a slice gives the month. The hall of fame is gathered from the history in a single
 * pass that relies on the lines running from old to new, then sorted and cut; the page function
 * turns the result into tables and escapes the names.
 */
#include "archive.h"

#include <algorithm>
#include <map>
#include <set>

const std::string archiveFolder = "news/";

std::string archivePageName(const std::string& night) {
    return archiveFolder + night + ".html";
}

// A date of 10 characters and the 5 of the ending make 15, so 2024-03-09.html passes and
// index.html fails on length; a name with the folder in front fails too.
std::string nightOfArchivePage(const std::string& name) {
    if (name.size() != 15 || name.compare(10, 5, ".html") != 0) return "";
    std::string night = name.substr(0, 10);
    return isNightDate(night) ? night : "";
}

std::string archivePage(const SiteInput& input) {
    return pageHead("Wyrmhold - The news of " + input.night, "../") + "<h1>The news of " +
           input.night + "</h1>\n" + newsBoxes(input.news) + pageEnd;
}

namespace {

const char* const monthNames[12] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};

// Divisible by 4 is not enough for a century: 2000 was a leap year, 1900 was not. The month must
// be 1 to 12, as it indexes the table unchecked.
int daysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string twoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// One month as a table of weeks from Monday; the nights kept link to their pages.
std::string monthTable(int year, int month, const std::set<std::string>& nights) {
    std::string first = std::to_string(year) + "-" + twoDigits(month) + "-01";
    // 1970-01-01 was a Thursday: three days after a Monday.
    int blanks = static_cast<int>(((dayNumberOf(first) % 7) + 7 + 3) % 7);
    std::string html = "<table class=\"calendar\">\n<caption>" +
                       std::string(monthNames[month - 1]) + " " + std::to_string(year) +
                       "</caption>\n<thead><tr><th>Mo</th><th>Tu</th><th>We</th><th>Th</th>"
                       "<th>Fr</th><th>Sa</th><th>Su</th></tr></thead>\n<tbody>\n<tr>";
    int column = 0;
    for (; column < blanks; ++column)
        html += "<td></td>";
    for (int day = 1; day <= daysInMonth(year, month); ++day, ++column) {
        // The new row opens before an eighth cell, not after the seventh, so a month that ends on
        // a Sunday leaves no empty row.
        if (column == 7) {
            html += "</tr>\n<tr>";
            column = 0;
        }
        std::string night = first.substr(0, 8) + twoDigits(day);
        html += nights.count(night) > 0 ? "<td><a href=\"" + archivePageName(night) + "\">" +
                                              std::to_string(day) + "</a></td>"
                                        : "<td>" + std::to_string(day) + "</td>";
    }
    for (; column < 7; ++column)
        html += "<td></td>";
    return html + "</tr>\n</tbody>\n</table>\n";
}

} // namespace

std::string calendarPage(const SiteInput& input, std::vector<std::string> nights) {
    std::set<std::string> kept(nights.begin(), nights.end());
    std::string html = pageHead("Wyrmhold - Past nights") +
                       "<h1>Past nights</h1>\n<p>The news of every night kept, up to the night "
                       "of " +
                       input.night + ".</p>\n";
    if (kept.empty()) return html + "<p>Nothing yet.</p>\n" + pageEnd;
    html += "<div class=\"months\">\n";
    // Only months with a kept night get a table. The year comes first in the key, so walking the
    // set backwards runs from the newest month to the oldest.
    std::set<std::string> months;
    for (const std::string& night : kept)
        months.insert(night.substr(0, 7));
    for (auto month = months.rbegin(); month != months.rend(); ++month)
        html += monthTable(std::stoi(month->substr(0, 4)), std::stoi(month->substr(5, 2)), kept);
    return html + "</div>\n" + pageEnd;
}

HallOfFame hallOfFame(const std::vector<HistoryLine>& history) {
    HallOfFame fame;
    std::map<std::string, const HistoryLine*> last;
    std::map<std::string, HallOfFame::Mark> levels, kills;
    // The lovers' run each NPC is in, and the longest of each couple.
    std::map<std::string, HallOfFame::Lovers> runs;
    std::map<std::pair<std::string, std::string>, HallOfFame::Lovers> couples;
    // Ends an NPC's run and keeps it if it beats the couple's best; on a tie the one stored first
    // stays. Ordering the two names gives A with B and B with A the same key. The names are copied
    // into the pair before the run they come from is erased.
    auto closeRun = [&](const std::string& name) {
        auto run = runs.find(name);
        if (run == runs.end()) return;
        std::pair<std::string, std::string> couple =
            std::minmax(run->second.name, run->second.lover);
        HallOfFame::Lovers& best = couples[couple];
        if (run->second.nights > best.nights) best = run->second;
        runs.erase(run);
    };
    for (const HistoryLine& line : history) {
        auto before = last.find(line.name);
        // Compares with the NPC's line before this one, so the update of last has to wait until
        // the end of the loop. Levels 12, 12, 1 give one kill, on the third night; 11 to 1 gives
        // none.
        if (before != last.end() && before->second->level >= 12 && line.level < 12)
            fame.dragonKills.push_back({line.night, line.name});
        // Only a higher figure replaces the mark, so the night stays the first one: levels 5, 7,
        // 7, 3 leave 7 with the second night.
        auto reach = [&](std::map<std::string, HallOfFame::Mark>& marks, long long figure) {
            auto mark = marks.find(line.name);
            if (mark == marks.end() || figure > mark->second.figure)
                marks[line.name] = {line.name, figure, line.night};
        };
        reach(levels, line.level);
        if (line.playerKills > 0) reach(kills, line.playerKills);
        auto run = runs.find(line.name);
        // A change of lover, or having none, ends the old run before the new one is counted;
        // otherwise the nights would add up across lovers.
        if (run != runs.end() && run->second.lover != line.lover) closeRun(line.name);
        if (!line.lover.empty()) {
            HallOfFame::Lovers& current = runs[line.name];
            // A count of 0 means the lookup has just made the entry.
            if (current.nights == 0) current = {line.name, line.lover, 0, line.night, ""};
            ++current.nights;
            current.to = line.night;
        }
        last[line.name] = &line;
    }
    // Runs still going at the end of the history are closed as well. Their names are copied first,
    // because closeRun erases from the map the loop would be walking.
    std::vector<std::string> open;
    for (const auto& [name, run] : runs)
        open.push_back(name);
    for (const std::string& name : open)
        closeRun(name);

    std::reverse(fame.dragonKills.begin(), fame.dragonKills.end());
    auto ranked = [](const std::map<std::string, HallOfFame::Mark>& marks) {
        std::vector<HallOfFame::Mark> list;
        for (const auto& [name, mark] : marks)
            list.push_back(mark);
        // Ties go to the earlier night, then to the name, since the map delivers names in order
        // and the sort is stable.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.figure != b.figure ? a.figure > b.figure : a.night < b.night;
        });
        if (list.size() > famePlaces) list.resize(famePlaces);
        return list;
    };
    fame.highestLevels = ranked(levels);
    fame.mostKills = ranked(kills);
    for (const auto& [couple, lovers] : couples)
        fame.longestLovers.push_back(lovers);
    std::stable_sort(fame.longestLovers.begin(), fame.longestLovers.end(),
                     [](const auto& a, const auto& b) {
                         return a.nights != b.nights ? a.nights > b.nights : a.from < b.from;
                     });
    if (fame.longestLovers.size() > famePlaces) fame.longestLovers.resize(famePlaces);
    return fame;
}

namespace {

// Cells go in as they are, so callers escape them. The second column is styled as the name, and
// each table below puts the NPC there.
std::string fameTable(const std::vector<std::string>& heads,
                      const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return "<p>Nobody yet.</p>\n";
    std::string html = "<table class=\"fame\">\n<thead><tr>";
    for (const std::string& head : heads)
        html += "<th>" + head + "</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (const std::vector<std::string>& row : rows) {
        html += "<tr>";
        for (std::size_t i = 0; i < row.size(); ++i)
            html += (i == 1 ? "<td class=\"name\">" : "<td>") + row[i] + "</td>";
        html += "</tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

} // namespace

std::string hallOfFamePage(const SiteInput& input) {
    HallOfFame fame = hallOfFame(input.history);
    std::vector<std::vector<std::string>> kills, levels, killers, lovers;
    for (const HallOfFame::DragonKill& kill : fame.dragonKills)
        kills.push_back({kill.night, escapeText(kill.name)});
    for (const HallOfFame::Mark& mark : fame.highestLevels)
        levels.push_back({mark.night, escapeText(mark.name), std::to_string(mark.figure)});
    for (const HallOfFame::Mark& mark : fame.mostKills)
        killers.push_back({mark.night, escapeText(mark.name), groupedNumber(mark.figure)});
    for (const HallOfFame::Lovers& couple : fame.longestLovers)
        lovers.push_back({couple.from + " to " + couple.to, escapeText(couple.name),
                          escapeText(couple.lover), std::to_string(couple.nights)});
    std::string first = input.history.empty() ? input.night : input.history.front().night;
    return pageHead("Wyrmhold - Hall of fame") + "<h1>Hall of fame</h1>\n<p>From the night of " +
           first + " to the night of " + input.night + ".</p>\n<h2>The Red Dragon slain</h2>\n" +
           fameTable({"Night", "NPC"}, kills) + "<h2>The highest levels</h2>\n" +
           fameTable({"First reached", "NPC", "Level"}, levels) +
           "<h2>The most players killed</h2>\n" +
           fameTable({"First reached", "NPC", "Players killed"}, killers) +
           "<h2>The longest-lasting lovers</h2>\n" +
           fameTable({"When", "NPC", "Lover", "Nights together"}, lovers) + pageEnd;
}
