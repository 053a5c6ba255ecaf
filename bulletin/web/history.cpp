#include "history.h"

#include "io_error.h"
#include "text_file.h"

#include <cctype>

const std::string historyFileName = "brevbull-history.csv";
const std::string historyHeader = "night,name,level,experience,hitPointsMax,gold,bank,kills,dead";

bool isNightDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

namespace {

// Splits a line into its fields; the name may be quoted, with "" for a quote inside.
std::optional<std::vector<std::string>> splitFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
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
    if (quoted) return std::nullopt;
    return fields;
}

} // namespace

std::string historyName(const std::string& name) {
    return printableText(name);
}

HistoryLine historyLineOf(const std::string& night, const PlayerRecord& npc) {
    return {night,          historyName(npc.name), npc.level,
            npc.experience, npc.hitPointsMax,      npc.gold,
            npc.bank,       npc.playerKills,       npc.dead == deadFlag};
}

std::string formatHistoryLine(const HistoryLine& line) {
    std::string name;
    for (char c : line.name)
        name += c == '"' ? std::string("\"\"") : std::string(1, c);
    std::string text = line.night + ",\"" + name + "\"";
    for (long long figure : {line.level, line.experience, line.hitPointsMax, line.gold, line.bank,
                             line.playerKills, static_cast<long long>(line.dead)})
        text += "," + std::to_string(figure);
    return text;
}

std::optional<std::vector<HistoryLine>> parseHistory(const std::vector<std::string>& lines,
                                                     std::string& wrong) {
    if (lines.empty() || lines[0] != historyHeader) {
        wrong = "the first line is not the history's head";
        return std::nullopt;
    }
    std::vector<HistoryLine> history;
    for (std::size_t number = 2; number <= lines.size(); ++number) {
        std::string where = "line " + std::to_string(number) + ": ";
        std::optional<std::vector<std::string>> fields = splitFields(lines[number - 1]);
        if (!fields || fields->size() != 9) {
            wrong = where + "it does not hold the nine fields";
            return std::nullopt;
        }
        HistoryLine line;
        line.night = (*fields)[0];
        line.name = (*fields)[1];
        if (!isNightDate(line.night)) {
            wrong = where + "\"" + historyName(line.night) + "\" is not a date";
            return std::nullopt;
        }
        long long* figures[] = {&line.level, &line.experience, &line.hitPointsMax,
                                &line.gold,  &line.bank,       &line.playerKills};
        for (std::size_t i = 0; i < 7; ++i) {
            const std::string& field = (*fields)[2 + i];
            std::optional<long long> value = leadingNumber(field);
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

bool holdsNight(const std::vector<HistoryLine>& history, const std::string& night) {
    for (const HistoryLine& line : history)
        if (line.night == night) return true;
    return false;
}
