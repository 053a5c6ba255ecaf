/*
 * Turns small line-based text files into settings structs and back, where a value's meaning rests
 * on its line number alone. Loaders wrap the file's lines in a TextReader and take them strictly
 * in order, so each read must match the line order that the matching save function writes. The
 * switches and pop-up texts go through one pointer list for both directions, which keeps load and
 * save in step. The run guard works on the same kind of file: it compares the stored stamp with
 * the given date, then either ends the program or writes a new stamp.
 */
#include "config_files.h"

#include "console.h"
#include "io_error.h"
#include "text_file.h"

#include <cerrno>
#include <ctime>

namespace {

// The reader stops counting at the end of the file, so the caller names the line.
std::uint8_t byteSetting(TextReader& reader, const std::string& path, int lineNumber) {
    if (reader.atEnd())
        throwParseError("read", path,
                        "line " + std::to_string(lineNumber) + " is missing: the file has only " +
                            std::to_string(reader.lines().size()) + " lines");
    // Only the low eight bits are kept, so 255 stays 255 while 256 becomes 0 and 300 becomes 44.
    return static_cast<std::uint8_t>(requireNumber(reader.next(), path, lineNumber) & 0xFF);
}

bool trueSetting(TextReader& reader) {
    // The match is exact: "true" or "Yes" reads as false.
    return reader.next(80) == "TRUE";
}

// Line 4 of brevock.cfg names the host game's directory.
constexpr int wyrmholdPathLine = 4;
constexpr std::size_t wyrmholdPathRoom = 255;

} // namespace

std::string readWyrmholdPath(FileSystem& fs, const std::string& path) {
    TextReader reader(readTextLines(fs, path));
    for (int line = 1; line < wyrmholdPathLine; ++line)
        reader.next();
    return reader.next(wyrmholdPathRoom);
}

void pointEngineConfigAt(FileSystem& fs, const std::string& path,
                         const std::string& hostDirectory) {
    std::vector<std::string> lines = readTextLines(fs, path);
    // The length is checked before the write, so a refusal leaves the file as it was. The limit is
    // the one both readers of this line pass to the reader.
    if (hostDirectory.size() > wyrmholdPathRoom)
        throwCapacityError("write", path, "the copy's folder name is too long");
    if (lines.size() < wyrmholdPathLine) lines.resize(wyrmholdPathLine);
    lines[wyrmholdPathLine - 1] = hostDirectory;
    writeTextLines(fs, path, lines);
}

EngineConfig loadEngineConfig(FileSystem& fs, const std::string& path) {
    TextReader reader(readTextLines(fs, path));
    EngineConfig config;
    // The number passed along serves the error message only; the reader's own position decides
    // which line is read, so the calls must stay in file order.
    config.forestFightsPerDay = byteSetting(reader, path, 1);
    config.playerFightsPerDay = byteSetting(reader, path, 2);
    config.levelRange = byteSetting(reader, path, 3);
    config.wyrmholdPath = reader.next(wyrmholdPathRoom);
    for (int reserved = 5; reserved <= 7; ++reserved)
        reader.next();
    config.levelsPerDay = byteSetting(reader, path, 8);
    config.barChance = byteSetting(reader, path, 9);
    config.runEveryDay = trueSetting(reader);
    config.handOverKids = trueSetting(reader);
    return config;
}

void saveEngineConfig(FileSystem& fs, const EngineConfig& config, const std::string& path) {
    // A std::uint8_t is promoted to int in std::to_string, so 65 is written as "65" and not as the
    // letter A.
    auto number = [](std::uint8_t value) { return std::to_string(value); };
    auto truth = [](bool value) { return std::string(value ? "TRUE" : "FALSE"); };
    writeTextLines(fs, path,
                   {number(config.forestFightsPerDay), number(config.playerFightsPerDay),
                    number(config.levelRange), config.wyrmholdPath, "", "", "",
                    number(config.levelsPerDay), number(config.barChance),
                    truth(config.runEveryDay), truth(config.handOverKids)});
}

bool switchIsOn(const std::string& line) {
    return line.empty() || (line[0] != 'N' && line[0] != 'n');
}

std::array<bool*, 5> logSwitchList(LogSwitches& switches) {
    // The pointers lead into the caller's struct and are good only while it lives. Changing their
    // order changes the file format.
    return {&switches.logMonsterKills, &switches.logLays, &switches.logPlayerFights,
            &switches.logGameWins, &switches.logMasterWins};
}

LogSwitches loadLogSwitches(FileSystem& fs, const std::string& path) {
    TextReader reader(readTextLines(fs, path));
    LogSwitches switches;
    for (bool* flag : logSwitchList(switches))
        *flag = switchIsOn(reader.next());
    return switches;
}

void saveLogSwitches(FileSystem& fs, const LogSwitches& switches, const std::string& path) {
    // The list hands out writable pointers, so it needs a copy of the const argument.
    LogSwitches copy = switches;
    std::vector<std::string> lines;
    for (bool* flag : logSwitchList(copy))
        lines.emplace_back(*flag ? "Y" : "N");
    writeTextLines(fs, path, lines);
}

std::array<std::string*, 9> popupTextList(PopupTexts& texts) {
    return {&texts.marryText,   &texts.winText,      &texts.loseText,
            &texts.winMailText, &texts.loseMailText, &texts.laidText,
            &texts.gameWinText, &texts.laidBardText, &texts.laidBarmaidText};
}

PopupTexts loadPopupTexts(FileSystem& fs, const std::string& path) {
    TextReader reader(readTextLines(fs, path));
    PopupTexts texts;
    for (std::string* text : popupTextList(texts))
        *text = reader.next(popupTextMax);
    return texts;
}

void savePopupTexts(FileSystem& fs, PopupTexts texts, const std::string& path) {
    std::vector<std::string> lines;
    // Cut to the same length that loading allows.
    for (std::string* text : popupTextList(texts))
        lines.push_back(cutText(*text, popupTextMax));
    writeTextLines(fs, path, lines);
}

std::string replaceNameCodes(const std::string& text, const std::string& name) {
    std::size_t first = text.find("%N");
    // A leading code also leaves later ones alone: "%N met %N" comes back whole.
    if (first == std::string::npos || first == 0) return text;
    std::string result;
    std::size_t from = 0;
    // With "You beat %N!" and "Ann", the code is found at 9, from becomes 11 and the tail "!"
    // follows, giving "You beat Ann!". The search runs over the original text, so a "%N" inside
    // the name is not replaced again.
    for (std::size_t at = first; at != std::string::npos; at = text.find("%N", from)) {
        result.append(text, from, at - from);
        result += name;
        from = at + 2;
    }
    result.append(text, from, std::string::npos);
    return result;
}

Date dateAt(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    // tm_year counts from 1900 and tm_mon from 0.
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Date today() {
    return dateAt(std::time(nullptr));
}

std::string isoDate(const Date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

bool alreadyRunToday(FileSystem& fs, const Date& date, const std::string& path) {
    if (!fileExists(fs, path)) return false;
    TextReader reader(readTextLines(fs, path));
    std::string key = reader.next(255);
    std::string stampedDate = reader.next(255);
    // 5 March and 4 April 2026 both sum to 2034, so the second line decides between them. A stamp
    // without a second line is accepted on the sum alone.
    return key == std::to_string(date.year + date.month + date.day) &&
           (stampedDate.empty() || stampedDate == isoDate(date));
}

void checkAndStampRunGuard(FileSystem& fs, Console& console, const Date& date,
                           const std::string& path) {
    if (alreadyRunToday(fs, date, path)) {
        console.clearScreen();
        throw ProgramExit{0,
                          "already run today (" + isoDate(date) + "): " + fs.resolve(path) +
                              " is stamped; delete it to run again",
                          {{"You've already run Maintenance today!"},
                           {"To run it again (today) delete \"NPCTIME.DAT\"", 15}},
                          exitStrictAlreadyRun};
    }
    // Stamped as soon as the check passes: a run that stops later still counts as the day's run
    // while the file stands.
    writeTextLines(fs, path, {std::to_string(date.year + date.month + date.day), isoDate(date)});
}

ItemNames loadItemNames(FileSystem& fs, const std::string& path) {
    ItemNames names;
    names.lines = readTextLines(fs, path);
    // Names past the fifteenth are dropped, so itemName gives an empty text for item 16.
    if (names.lines.size() > 15) names.lines.resize(15);
    return names;
}

std::string itemName(const ItemNames& names, int n) {
    // Items count from 1 and the vector from 0; zero and negative numbers must be turned away
    // before the index is taken.
    if (n < 1 || n > static_cast<int>(names.lines.size())) return "";
    return cutText(names.lines[n - 1], 20);
}
