/*
 * Turns a loaded player table into fixed-width ranking bulletins, NPCs and human players apart,
 * each in an ANSI and a plain form. Records are sorted by experience, filtered by kind and drawn
 * as rows under a common head; both forms share the row code, which drops the colour piece by
 * piece for the plain one, so the columns stay the same. The full run needs the settings first,
 * because they say where the player file lies, and writes no bulletin before the table is loaded.
 */
#include "rankings.h"

#include "colour_text.h"
#include "console.h"
#include "io_error.h"
#include "text_file.h"

#include <algorithm>
#include <cerrno>

namespace {

const char escape = '\x1b';
const std::string defaultAnsiFile = "temp.fil";
const std::string defaultPlainFile = "temp2.fil";

// A coloured piece: the plain form shows the text alone.
struct Mark {
    const char* colour;
    const char* text;
};

// No reset follows the text, so a colour holds until the next painted piece. Marks with an empty
// text use this to set the colour of what is appended after them.
std::string paint(const Mark& mark, BulletinForm form) {
    if (form == BulletinForm::plain) return mark.text;
    return escape + std::string(mark.colour) + mark.text;
}

// Class letters: a class number other than 1 or 2 shows as a thief.
const Mark classMarks[3] = {{"[1;32m", "D "}, {"[0;35m", "M "}, {"[1;34m", "T "}};
// The mastered columns paint the thief white, unlike the class column.
const Mark masteredMarks[3] = {{"[1;32m", "D "}, {"[0;35m", "M "}, {"[1;37m", "T "}};
const Mark femaleMark = {"[1;35m", "F "};
const Mark deadMark = {"[0;31m", "Dead"};
const Mark aliveMark = {"[1;37m", "Alive"};
const Mark nameColour = {"[0;32m", ""};
const Mark levelColour = {"[1;37m", ""};

// A number too long for the width is kept whole and pushes the later columns right; the comparison
// also keeps the unsigned subtraction from wrapping. In a width of 11, 1234 gets seven spaces in
// front.
std::string rightAligned(long long number, std::size_t width) {
    std::string digits = std::to_string(number);
    return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

std::string rankingRow(const PlayerRecord& record, BulletinForm form) {
    // Two blanks stand in for a letter that isn't shown, here and in the mastered columns, so that
    // what follows stays in line.
    std::string row = record.sex == femaleSex ? paint(femaleMark, form) : "  ";
    row += paint(classMarks[classIndex(record)], form);
    row += paint(nameColour, form);
    // A control character in a name would act on the caller's terminal, and a line end
    // would add a row of its own: "?" instead; colour codes pass as written.
    row += printableText(record.name);
    // Fills the name to 21 columns: 5 characters get 16 spaces, 20 or more get one. Without the
    // limit of 20 a longer name would wrap the unsigned subtraction into a huge count.
    row.append(21 - std::min<std::size_t>(record.name.size(), 20), ' ');
    row += rightAligned(record.experience, 11);
    row += "      " + paint(levelColour, form);
    row += rightAligned(record.level, 2);
    row += "       ";
    for (int skill = 0; skill < 3; ++skill)
        row += hasMastered(record, skill) ? paint(masteredMarks[skill], form) : "  ";
    row += "    ";
    row += paint(record.dead == deadFlag ? deadMark : aliveMark, form);
    return row;
}

void appendHead(std::vector<std::string>& lines, RankingKind kind, BulletinForm form) {
    std::string title = kind == RankingKind::npcs ? "                  Wyrmhold - NPC Rankings"
                                                  : "                  Wyrmhold - Player Rankings";
    // Back to the left edge on a black background, whatever the caller's screen held.
    if (form == BulletinForm::ansi)
        lines.push_back(escape + std::string("[255D") + escape + "[40m");
    lines.push_back("");
    lines.push_back(paint({"[1;37m", ""}, form) + title);
    lines.push_back("");
    lines.push_back(paint({"[0;32m", ""}, form) +
                    "    Name                  Experience    Level    Mastered    Status");
    std::string separator;
    for (int i = 0; i < 38; ++i)
        separator += "-=";
    separator += "-";
    lines.push_back(paint({"[0;1;32m", ""}, form) + separator);
}

void say(Console& console, int colour, const char* message) {
    console.setTextColour(colour);
    console.writeLine(message);
}

} // namespace

BulletinConfig readBulletinConfig(FileSystem& fs, const std::string& path) {
    TextReader reader(readTextLines(fs, path));
    if (reader.lines().size() < 5)
        throwParseError("read", path,
                        "holds " + std::to_string(reader.lines().size()) +
                            " lines; it needs five (game directory and four bulletin names)");
    BulletinConfig config;
    // The order of these pointers is the order of the lines in the file, so a new setting belongs
    // at the end, with the count above raised.
    for (std::string* setting :
         {&config.bulletinGamePath, &config.npcAnsiFile, &config.npcPlainFile,
          &config.playerAnsiFile, &config.playerPlainFile})
        *setting = reader.next(255);
    return config;
}

std::vector<int> rankingOrder(const PlayerTable& table) {
    std::vector<int> order(static_cast<std::size_t>(table.count()));
    for (int k = 1; k <= table.count(); ++k)
        order[static_cast<std::size_t>(k - 1)] = k;
    // Record numbers count from 1, unlike the slots. The comparison has to be strict, as the sort
    // requires: experience 50, 90, 50 gives records 2, 1, 3.
    std::stable_sort(order.begin(), order.end(),
                     [&table](int a, int b) { return table[a].experience > table[b].experience; });
    return order;
}

std::vector<int> rankedRecords(const PlayerTable& table, RankingKind kind) {
    std::vector<int> ranked;
    // Comparing two truth values serves both kinds: for players, a record passes when isNpc is
    // false. Filtering after the sort leaves the order as it is.
    for (int k : rankingOrder(table))
        if (isNpc(table[k]) == (kind == RankingKind::npcs)) ranked.push_back(k);
    return ranked;
}

// Stays within 0 to 2 whatever the record holds, so callers index three-place tables with it
// unchecked.
int classIndex(const PlayerRecord& record) {
    return record.charClass == 1 ? 0 : record.charClass == 2 ? 1 : 2;
}

bool hasMastered(const PlayerRecord& record, int skill) {
    // 40 is the first value that counts. The skill number isn't checked, so it must be 0 to 2.
    return record.classSkill[static_cast<std::size_t>(skill)] > 39;
}

std::vector<std::string> rankingLines(const PlayerTable& table, RankingKind kind,
                                      BulletinForm form) {
    std::vector<std::string> lines;
    appendHead(lines, kind, form);
    for (int k : rankedRecords(table, kind))
        lines.push_back(rankingRow(table[k], form));
    lines.push_back("");
    return lines;
}

void writeRanking(FileSystem& fs, const PlayerTable& table, RankingKind kind,
                  const std::string& ansiFile, const std::string& plainFile) {
    writeTextLines(fs, ansiFile.empty() ? defaultAnsiFile : ansiFile,
                   rankingLines(table, kind, BulletinForm::ansi));
    writeTextLines(fs, plainFile.empty() ? defaultPlainFile : plainFile,
                   rankingLines(table, kind, BulletinForm::plain));
}

void makeBulletins(FileSystem& fs, Console& console, const std::string& configPath) {
    console.clearScreen();
    console.writeLine();
    say(console, colour::yellow, "Reading in Config File...");
    if (!fileExists(fs, configPath)) {
        throw ProgramExit{
            0, "no settings file: " + configPath, {{"You're missing the NPCBULL.CFG file!"}, {""}}};
    }
    BulletinConfig config = readBulletinConfig(fs, fs.resolve(configPath));

    say(console, colour::white, "Reading in Player Data...");
    if (!fileExists(fs, config.bulletinGamePath + "player.dat")) {
        throw ProgramExit{0,
                          "no player file: " + config.bulletinGamePath + "player.dat",
                          {{"Player.dat does not exist where you said it did."}}};
    }
    // Loaded once for both rankings, so they show the same state of the player file.
    PlayerTable table = loadRankingTable(fs, config.bulletinGamePath);

    say(console, colour::lightMagenta, "Creating NPC Rankings Bulletin...");
    writeRanking(fs, table, RankingKind::npcs, config.npcAnsiFile, config.npcPlainFile);
    say(console, colour::lightRed, "Creating Normal Rankings Bulletin...");
    writeRanking(fs, table, RankingKind::players, config.playerAnsiFile, config.playerPlainFile);
    console.setTextColour(colour::lightCyan);
}
