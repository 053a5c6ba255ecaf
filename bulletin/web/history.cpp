/*
 * Turns NPC records into CSV lines and reads such lines back, giving up the whole text at the
 * first bad line. Writing goes through historyLineOf and formatHistoryLine; reading goes through
 * parseHistory, which cuts each line with splitFields and then checks its date and figures. The
 * head, formatHistoryLine and parseHistory share one column order, so a change to one needs the
 * same change in the other two. latestNights and holdsNight work on lines already parsed.
 */
#include "history.h"

#include "io_error.h"
#include "text_file.h"

#include <cctype>

const std::string historyFileName = "brevbull-history.csv";
const std::string historyHeaderWithoutLovers =
    "night,name,level,experience,hitPointsMax,gold,bank,kills,dead";
// Needs the constant above to be defined first: strings of one file are initialised in the order
// they are written.
const std::string historyHeader = historyHeaderWithoutLovers + ",lover";

bool isNightDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // The length and the dashes are settled by now, so these eight places exist; once they are
    // known to be digits, the stoi calls below cannot throw.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

long long dayNumberOf(const std::string& night) {
    // Days from the civil calendar, years counted from March so that February ends them.
    long long year = std::stoll(night.substr(0, 4)), month = std::stoll(night.substr(5, 2)),
              day = std::stoll(night.substr(8, 2));
    // January and February count as months 10 and 11 of the year before. For 1970-01-01 the year
    // becomes 1969, the era 4, the day of the year 306 and the day of the era 135080, and 4 *
    // 146097 + 135080 - 719468 gives 0.
    year -= month <= 2 ? 1 : 0;
    long long era = (year >= 0 ? year : year - 399) / 400;
    long long yearOfEra = year - era * 400;
    long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

namespace {

// Splits a line into its fields; the name may be quoted, with "" for a quote inside.
std::optional<std::vector<std::string>> splitFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and a single quote must be followed by
            // a comma or the line's end, so "a""b" reads as a"b while "a"b is refused.
            if (c != '"')
                fields.back() += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (i + 1 == line.size() || line[i + 1] == ',')
                quoted = false;
            else
                return std::nullopt;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '"' && fields.back().empty()) {
            quoted = true;
        } else {
            fields.back() += c;
        }
    }
    // A quote still open here means the line ended in the middle of a name.
    if (quoted) return std::nullopt;
    return fields;
}

} // namespace

std::string historyName(const std::string& name) {
    return printableText(name);
}

HistoryLine historyLineOf(const std::string& night, const PlayerRecord& npc,
                          const std::string& lover) {
    // The values fill HistoryLine by position, so their order must follow its fields.
    return {night,
            historyName(npc.name),
            npc.level,
            npc.experience,
            npc.hitPointsMax,
            npc.gold,
            npc.bank,
            npc.playerKills,
            npc.dead == deadFlag,
            historyName(lover)};
}

namespace {

std::string quoted(const std::string& text) {
    std::string field = "\"";
    for (char c : text)
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

} // namespace

std::string formatHistoryLine(const HistoryLine& line) {
    std::string text = line.night + "," + quoted(line.name);
    for (long long figure : {line.level, line.experience, line.hitPointsMax, line.gold, line.bank,
                             line.playerKills, static_cast<long long>(line.dead)})
        text += "," + std::to_string(figure);
    return text + "," + quoted(line.lover);
}

std::optional<std::vector<HistoryLine>> parseHistory(const std::vector<std::string>& lines,
                                                     std::string& wrong) {
    if (lines.empty() || (lines[0] != historyHeader && lines[0] != historyHeaderWithoutLovers)) {
        wrong = "the first line is not the history's head";
        return std::nullopt;
    }
    // An old head means nine fields in every line; the lover then stays empty.
    const std::size_t fieldCount = lines[0] == historyHeader ? 10 : 9;
    std::vector<HistoryLine> history;
    for (std::size_t number = 2; number <= lines.size(); ++number) {
        std::string where = "line " + std::to_string(number) + ": ";
        std::optional<std::vector<std::string>> fields = splitFields(lines[number - 1]);
        if (!fields || fields->size() != fieldCount) {
            wrong =
                where + "it does not hold the " + (fieldCount == 10 ? "ten" : "nine") + " fields";
            return std::nullopt;
        }
        HistoryLine line;
        line.night = (*fields)[0];
        line.name = (*fields)[1];
        if (fieldCount == 10) line.lover = (*fields)[9];
        if (!isNightDate(line.night)) {
            wrong = where + "\"" + historyName(line.night) + "\" is not a date";
            return std::nullopt;
        }
        long long* figures[] = {&line.level, &line.experience, &line.hitPointsMax,
                                &line.gold,  &line.bank,       &line.playerKills};
        for (std::size_t i = 0; i < 7; ++i) {
            const std::string& field = (*fields)[2 + i];
            std::optional<long long> value = leadingNumber(field);
            // Writing the number out again must give the same text, which refuses forms such as
            // 007 or 12x. The bounds are those of a signed 32-bit number, and the seventh figure,
            // the dead flag, may only be 0 or 1.
            if (!value || std::to_string(*value) != field || *value < -2147483648LL ||
                *value > 2147483647LL || (i == 6 && *value != 0 && *value != 1)) {
                wrong = where + "\"" + historyName(field) + "\" is not a figure it can hold";
                return std::nullopt;
            }
            if (i < 6)
                *figures[i] = *value;
            else
                line.dead = *value == 1;
        }
        history.push_back(line);
    }
    return history;
}

std::vector<HistoryLine> latestNights(const std::vector<HistoryLine>& history,
                                      const std::string& tonight, int keepNights) {
    // Tonight counts as one of the nights: with 30 to keep and tonight 2024-03-31, the first night
    // kept is 2024-03-02.
    long long first = dayNumberOf(tonight) - keepNights + 1;
    std::vector<HistoryLine> kept;
    for (const HistoryLine& line : history)
        if (dayNumberOf(line.night) >= first) kept.push_back(line);
    return kept;
}

bool holdsNight(const std::vector<HistoryLine>& history, const std::string& night) {
    for (const HistoryLine& line : history)
        if (line.night == night) return true;
    return false;
}
