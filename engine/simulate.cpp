#include "simulate.h"

#include "config_files.h"
#include "console.h"
#include "engine_run.h"
#include "exit_codes.h"
#include "game_day_files.h"
#include "io_error.h"
#include "mail_files.h"
#include "news_and_bars.h"
#include "night.h"
#include "night_record.h"
#include "random.h"
#include "text_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesIfPresent(FileSystem& disk, const std::string& path) {
    if (!fileExists(disk, path)) return {};
    return readTextLines(disk, path);
}

std::vector<std::string> regularFiles(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(directory.empty() ? "." : directory, error);
    if (error) throwIoError("list", directory, error.value(), error.message());
    for (const fs::directory_entry& entry : it) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored)) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The lines appended since the earlier look; all of them when the file was rewritten.
std::vector<std::string> addedLines(const std::vector<std::string>& before,
                                    const std::vector<std::string>& after) {
    bool appended =
        after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin());
    return std::vector<std::string>(after.begin() + (appended ? before.size() : 0), after.end());
}

struct Death {
    std::string victim;
    bool cut = false; // the line ends inside the victim's name
    bool inFight = false;
};

// A death in the news: "... `0KILLER `2has killed `5VICTIM `2in ...". A killer that is a
// record of the player file fought a player fight; any other is a forest monster.
std::vector<Death> deathsInNews(const std::vector<std::string>& lines,
                                const std::vector<PlayerRecord>& records) {
    static const std::string killed = " `2has killed `5";
    std::vector<Death> deaths;
    bool entryStart = true;
    for (const std::string& line : lines) {
        bool headline = entryStart;
        entryStart = line == newsDivider;
        if (!headline) continue;
        std::size_t at = line.find(killed);
        std::size_t killerAt = line.find("`0");
        if (at == std::string::npos || killerAt == std::string::npos || killerAt > at) continue;
        std::string killer = line.substr(killerAt + 2, at - killerAt - 2);
        std::string victim = line.substr(at + killed.size());
        std::size_t victimEnd = victim.find(" `2");
        bool inFight = std::any_of(records.begin(), records.end(),
                                   [&](const PlayerRecord& r) { return r.name == killer; });
        deaths.push_back({victim.substr(0, victimEnd), victimEnd == std::string::npos, inFight});
    }
    return deaths;
}

NpcHistory* historyOf(std::vector<NpcHistory>& npcs, const std::string& name) {
    for (NpcHistory& npc : npcs)
        if (npc.name == name) return &npc;
    return nullptr;
}

// The NPC a news line names: the whole name, or the start of it where the line was cut.
NpcHistory* npcNamed(std::vector<NpcHistory>& npcs, const Death& death) {
    const std::string& shown = death.victim;
    if (NpcHistory* npc = historyOf(npcs, shown)) return npc;
    if (!death.cut || shown.empty()) return nullptr;
    for (NpcHistory& npc : npcs)
        if (npc.name.compare(0, shown.size(), shown) == 0) return &npc;
    return nullptr;
}

// An NPC's history from the record it starts with; an arrival of tonight has none.
NpcHistory startingHistory(const PlayerRecord& now, const PlayerRecord* was) {
    NpcHistory npc;
    npc.name = now.name;
    npc.startLevel = was ? was->level : 1;
    npc.startKills = was ? was->playerKills : 0;
    return npc;
}

const PlayerRecord* npcRecordNamed(const std::vector<PlayerRecord>& records,
                                   const std::string& name) {
    for (const PlayerRecord& record : records)
        if (isNpc(record) && record.name == name) return &record;
    return nullptr;
}

struct MailCount {
    int messages = 0;
    int answers = 0;
};

// Every message the engine writes has a separator line under its header; a reply to a
// note quotes it right under the separator, an answer to a request has the short one.
MailCount countMessages(const std::vector<std::string>& lines) {
    MailCount count;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == shortSeparator) {
            ++count.messages;
            ++count.answers;
        } else if (lines[i] == noteSeparator) {
            ++count.messages;
            if (i + 1 < lines.size() && lines[i + 1].compare(0, 4, "`0> ") == 0) ++count.answers;
        }
    }
    return count;
}

MailCount mailAdded(const WorldSnapshot& before, const WorldSnapshot& after) {
    MailCount total;
    for (const auto& [name, bytes] : after.mailbox) {
        auto old = before.mailbox.find(name);
        std::string oldBytes = old == before.mailbox.end() ? std::string() : old->second;
        // A mailbox its NPC read tonight holds only what came after; others only grew.
        std::string added = bytes.compare(0, oldBytes.size(), oldBytes) == 0
                                ? bytes.substr(oldBytes.size())
                                : bytes;
        MailCount count = countMessages(splitTextLines(added));
        total.messages += count.messages;
        total.answers += count.answers;
    }
    return total;
}

void levelFigures(const std::vector<PlayerRecord>& records, NightFigures& night) {
    int npcs = 0;
    long long levels = 0;
    for (const PlayerRecord& record : records) {
        if (!isNpc(record)) continue;
        ++npcs;
        levels += record.level;
        night.highestLevel = std::max<int>(night.highestLevel, record.level);
    }
    night.averageLevel = npcs == 0 ? 0 : static_cast<double>(levels) / npcs;
}

// The folder a simulation works in, removed at the end unless the sysop keeps it.
struct WorkFolder {
    std::string path; // ends in "/"
    bool keep = false;
    ~WorkFolder() {
        if (keep || path.empty()) return;
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

void makeWorkFolder(WorkFolder& folder, const std::string& keepDirectory) {
    if (keepDirectory.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brevock-sim-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) throwIoError("create", pattern);
        folder.path = std::string(name.data()) + "/";
        return;
    }
    std::error_code error;
    if (fs::exists(keepDirectory, error) && !fs::is_empty(keepDirectory, error)) {
        throw ProgramExit{exitUsage,
                          "--keep " + keepDirectory + ": the folder must be new or empty"};
    }
    fs::create_directories(keepDirectory, error);
    if (error) throwIoError("create", keepDirectory, error.value(), error.message());
    folder.path = fs::absolute(keepDirectory).lexically_normal().string();
    if (folder.path.back() != '/') folder.path += '/';
    folder.keep = true;
}

void copyFiles(FileSystem& disk, const std::string& from, const std::string& to) {
    std::error_code error;
    fs::create_directories(to, error);
    if (error) throwIoError("create", to, error.value(), error.message());
    if (!fs::is_directory(from.empty() ? "." : from, error)) return;
    for (const std::string& name : regularFiles(from))
        replaceWholeFile(disk, to + name, readWholeFile(disk, from + name));
}

// What the host game's own maintenance does between two nights: the day moves on by one.
// Only the number at the front of time.dat changes; the rest stays as the game wrote it.
void startNextDay(FileSystem& disk, const std::string& engineCopy, const std::string& hostCopy) {
    if (fileExists(disk, engineCopy + "npctime.dat")) removeFile(disk, engineCopy + "npctime.dat");
    std::string timePath = disk.resolve(hostCopy + "time.dat");
    std::vector<std::string> lines = readTextLines(disk, timePath);
    std::int16_t day = readDayNumber(disk, hostCopy);
    std::string& first = lines.at(0);
    std::size_t start = first.find_first_not_of(" \t");
    std::size_t end = first.find_first_not_of("+-0123456789", start);
    first.replace(start, end == std::string::npos ? std::string::npos : end - start,
                  std::to_string(day == INT16_MAX ? day : day + 1));
    writeTextLines(disk, timePath, lines);
}

void showProgressLine(int night, int nights) {
    if (!::isatty(STDERR_FILENO)) return;
    std::fprintf(stderr, "\rbrevock: simulating night %d of %d", night, nights);
    std::fflush(stderr);
}

void endProgressLine(bool stopped) {
    if (!::isatty(STDERR_FILENO)) return;
    // A stop's own lines start on a new line; a finished run leaves no trace of it.
    std::fprintf(stderr, stopped ? "\n" : "\r%60s\r", "");
    std::fflush(stderr);
}

// A failure in the copy names the real file, which is the one to put right.
std::string namingRealFile(std::string text, const std::string& copy, const std::string& real) {
    const std::string name = real.empty() ? "./" : real;
    for (std::size_t at = text.find(copy); at != std::string::npos;
         at = text.find(copy, at + name.size()))
        text.replace(at, copy.size(), name);
    return text;
}

IoError namingRealFile(IoError error, const std::string& copy, const std::string& real) {
    error.file = namingRealFile(error.file, copy, real);
    return error;
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string fixed2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string signedNumber(long long value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

std::string barText(const NightFigures& night) {
    return std::to_string(night.barEntries) + (night.barOverflowed ? "+" : "");
}

// Columns right-aligned under their headings, one blank between them, so that even a
// figure wider than its column stays apart from its neighbours.
std::string columns(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i)
        line += (i == 0 ? "" : " ") + padLeft(cells[i], widths[i]);
    return line;
}

std::string nightLine(const std::vector<std::string>& cells) {
    return columns(cells, {5, 5, 4, 6, 6, 6, 6, 4, 4, 4, 8, 10});
}

// An NPC's line after its name.
std::string npcLine(const std::vector<std::string>& cells) {
    return columns(cells, {6, 10, 5, 5, 6, 10, 10});
}

// The level chart: three columns a level, "=" up to the average, "+" on to the highest.
std::vector<std::string> levelChart(const std::vector<NightFigures>& nights) {
    std::vector<std::string> lines = {"NPC levels night by night (= average, + up to the highest):",
                                      "night   avg high |  1  2  3  4  5  6  7  8  9 10 11 12"};
    for (const NightFigures& night : nights) {
        int average = static_cast<int>(std::lround(night.averageLevel * 3));
        int highest = std::max(average, night.highestLevel * 3);
        lines.push_back(padLeft(std::to_string(night.night), 5) + " " +
                        padLeft(fixed2(night.averageLevel), 5) + " " +
                        padLeft(std::to_string(night.highestLevel), 4) + " |" +
                        std::string(static_cast<std::size_t>(average), '=') +
                        std::string(static_cast<std::size_t>(highest - average), '+'));
    }
    return lines;
}

} // namespace

WorldSnapshot takeSnapshot(FileSystem& disk, const std::string& hostDirectory) {
    WorldSnapshot snapshot;
    snapshot.records = readPlayerFile(disk, hostDirectory);
    snapshot.dayNumber = readDayNumber(disk, hostDirectory);
    snapshot.news = linesIfPresent(disk, hostDirectory + "lognow.txt");
    snapshot.bar = linesIfPresent(disk, hostDirectory + "bar.txt");
    snapshot.darkBar = linesIfPresent(disk, hostDirectory + "darkbar.txt");
    for (const std::string& name : regularFiles(hostDirectory))
        if (isMailFileName(name))
            snapshot.mailbox[name] = readWholeFile(disk, hostDirectory + name);
    return snapshot;
}

BarCount barEntriesAdded(const std::vector<std::string>& before,
                         const std::vector<std::string>& after) {
    constexpr std::size_t windowLines = 18;
    std::vector<std::string> old = before, now = after;
    old.resize(windowLines);
    now.resize(windowLines);
    // A line moved up may have been cut to the narrower width of a later entry.
    auto same = [](const std::string& was, const std::string& is) {
        return was == is || (is.size() >= 80 && was.compare(0, is.size(), is) == 0);
    };
    for (std::size_t entries = 0; entries < windowLines / 2; ++entries) {
        std::size_t shift = 2 * entries;
        bool matches = true;
        for (std::size_t i = 0; i + shift < windowLines && matches; ++i)
            matches = same(old[i + shift], now[i]);
        if (matches) return {static_cast<int>(entries), false};
    }
    return {static_cast<int>(windowLines / 2), true};
}

NightFigures compareNight(const WorldSnapshot& before, const WorldSnapshot& after,
                          std::vector<NpcHistory>& npcs) {
    NightFigures night;
    night.dayNumber = after.dayNumber;

    std::vector<std::string> news = addedLines(before.news, after.news);
    night.newsEntries = static_cast<int>(std::count(news.begin(), news.end(), newsDivider));
    for (const auto& [was, is] :
         {std::pair(&before.bar, &after.bar), std::pair(&before.darkBar, &after.darkBar)}) {
        BarCount count = barEntriesAdded(*was, *is);
        night.barEntries += count.entries;
        night.barOverflowed = night.barOverflowed || count.overflowed;
    }
    MailCount mail = mailAdded(before, after);
    night.mailSent = mail.messages;
    night.mailAnswered = mail.answers;

    for (const PlayerRecord& record : after.records)
        if (isNpc(record) && historyOf(npcs, record.name) == nullptr)
            npcs.push_back(startingHistory(record, npcRecordNamed(before.records, record.name)));

    std::vector<std::string> diedTonight;
    for (const Death& death : deathsInNews(news, after.records)) {
        NpcHistory* npc = npcNamed(npcs, death);
        if (npc == nullptr) continue; // a human player killed by an NPC
        ++npc->deaths;
        ++(death.inFight ? night.fightDeaths : night.forestDeaths);
        diedTonight.push_back(npc->name);
    }

    for (NpcHistory& npc : npcs) {
        const PlayerRecord* now = npcRecordNamed(after.records, npc.name);
        if (now == nullptr) continue;
        const PlayerRecord* was = npcRecordNamed(before.records, npc.name);
        int startLevel = was ? was->level : 1;
        // A dragon kill starts the hero over at level 1; only the masters raise a level.
        bool slewDragon = startLevel == 12 && now->level < 12;
        night.dragonKills += slewDragon ? 1 : 0;
        night.levelsGained += now->level - startLevel + (slewDragon ? 11 : 0);
        if (was) night.goldBanked += static_cast<long long>(now->bank) - was->bank;
        // The dragon writes no news of the NPCs it kills, nor does a death whose logging
        // is switched off: the dead mark shows them.
        bool dead = now->dead != 0;
        if (dead &&
            std::find(diedTonight.begin(), diedTonight.end(), npc.name) == diedTonight.end()) {
            ++npc.deaths;
            ++night.forestDeaths;
        }
        npc.level = now->level;
        npc.experience = now->experience;
        npc.alive = !dead;
        npc.kills = now->playerKills - npc.startKills;
        npc.gold = now->gold;
        npc.bank = now->bank;
    }
    levelFigures(after.records, night);
    return night;
}

SimulationReport simulateNights(FileSystem& disk, const std::string& engineDirectory,
                                const SimulateOptions& options, Random& random,
                                std::uint64_t seed) {
    SimulationReport report;
    report.nightsAsked = options.nights;
    report.seed = seed;
    EngineConfig config = loadEngineConfig(disk, engineDirectory + "brevock.cfg");
    LogSwitches logSwitches = loadLogSwitches(disk, engineDirectory + "logwrite.cfg");
    report.deathsLeftOutOfNews = !logSwitches.logMonsterKills || !logSwitches.logPlayerFights;

    WorkFolder folder;
    makeWorkFolder(folder, options.keepDirectory);
    const std::string engineCopy = folder.path + "brevock/";
    const std::string hostCopy = folder.path + "wyrmhold/";
    copyFiles(disk, engineDirectory, engineCopy);
    // What a stopped real night left behind names the real files: it is the real night's to
    // take back, never the copy's.
    for (const char* state : {nightRecordFile, mailboxProgressFile})
        if (fileExists(disk, engineCopy + state)) removeFile(disk, engineCopy + state);
    copyFiles(disk, config.wyrmholdPath, hostCopy);
    pointEngineConfigAt(disk, engineCopy + "brevock.cfg", hostCopy);

    for (int night = 1; night <= options.nights; ++night) {
        showProgressLine(night, options.nights);
        if (night > 1) startNextDay(disk, engineCopy, hostCopy);
        // The run guard belongs to the real nights: a simulation may run at any time.
        if (fileExists(disk, engineCopy + "npctime.dat"))
            removeFile(disk, engineCopy + "npctime.dat");
        // A copy the night cannot run on stops in the night itself, with the night's message.
        WorldSnapshot before;
        try {
            before = takeSnapshot(disk, hostCopy);
        } catch (const IoError&) {
        }
        QuietConsole console;
        EngineRun run(console, random, disk);
        run.engineDirectory = engineCopy;
        try {
            runNight(run);
        } catch (const ProgramExit& stop) {
            endProgressLine(true);
            std::fputs(console.kept().c_str(), stdout);
            std::string where = "the simulation stopped in night " + std::to_string(night) +
                                " of " + std::to_string(options.nights);
            std::string reason =
                namingRealFile(namingRealFile(stop.reason, hostCopy, config.wyrmholdPath),
                               engineCopy, engineDirectory);
            throw ProgramExit{stop.code, reason.empty() ? where : where + ": " + reason};
        } catch (const IoError& error) {
            endProgressLine(true);
            throw namingRealFile(namingRealFile(error, hostCopy, config.wyrmholdPath), engineCopy,
                                 engineDirectory);
        }
        NightFigures figures = compareNight(before, takeSnapshot(disk, hostCopy), report.npcs);
        figures.night = night;
        figures.npcsTookPart = run.npcsTookPart;
        report.nights.push_back(figures);
    }
    endProgressLine(false);
    if (folder.keep) report.keptIn = folder.path;
    if (!options.csvFile.empty()) writeTextLines(disk, options.csvFile, csvLines(report));
    return report;
}

std::vector<std::string> reportLines(const SimulationReport& report) {
    std::vector<std::string> lines = {
        "Simulated " + std::to_string(report.nightsAsked) +
            " nights on a copy: human players do not play in a simulation.",
        "BREVOCK_SEED=" + std::to_string(report.seed) + " repeats it; " +
            (report.keptIn.empty() ? std::string("the copy has been removed.")
                                   : "the copy is kept in " + report.keptIn)};
    if (report.deathsLeftOutOfNews)
        lines.push_back("logwrite.cfg keeps some deaths out of the news; those that leave no "
                        "news count as forest deaths.");
    lines.push_back("");
    lines.push_back(nightLine({"night", "day", "NPCs", "forest", "fights", "levels", "dragon",
                               "news", "bar", "mail", "answered", "banked"}));
    for (const NightFigures& night : report.nights)
        lines.push_back(
            nightLine({std::to_string(night.night), std::to_string(night.dayNumber),
                       std::to_string(night.npcsTookPart), std::to_string(night.forestDeaths),
                       std::to_string(night.fightDeaths), std::to_string(night.levelsGained),
                       std::to_string(night.dragonKills), std::to_string(night.newsEntries),
                       barText(night), std::to_string(night.mailSent),
                       std::to_string(night.mailAnswered), signedNumber(night.goldBanked)}));
    if (std::any_of(report.nights.begin(), report.nights.end(),
                    [](const NightFigures& night) { return night.barOverflowed; }))
        lines.push_back("(bar 9+: a bar keeps only its last nine entries, so at least that many)");
    lines.push_back("");
    lines.push_back(padRight("NPC", 20) + " " +
                    npcLine({"level", "experience", "alive", "kills", "deaths", "gold", "bank"}));
    for (const NpcHistory& npc : report.npcs)
        lines.push_back(padRight(npc.name, 20) + " " +
                        npcLine({std::to_string(npc.startLevel) + "->" + std::to_string(npc.level),
                                 std::to_string(npc.experience), npc.alive ? "yes" : "no",
                                 std::to_string(npc.kills), std::to_string(npc.deaths),
                                 std::to_string(npc.gold), std::to_string(npc.bank)}));
    lines.push_back("");
    for (const std::string& line : levelChart(report.nights))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> csvLines(const SimulationReport& report) {
    std::vector<std::string> lines = {
        "night,day,npcs_taking_part,forest_deaths,fight_deaths,levels_gained,dragon_kills,"
        "news_entries,bar_entries,bar_overflowed,mail_sent,mail_answered,gold_banked,"
        "average_level,highest_level"};
    for (const NightFigures& night : report.nights) {
        std::string line;
        for (long long value :
             {static_cast<long long>(night.night), static_cast<long long>(night.dayNumber),
              static_cast<long long>(night.npcsTookPart),
              static_cast<long long>(night.forestDeaths), static_cast<long long>(night.fightDeaths),
              static_cast<long long>(night.levelsGained), static_cast<long long>(night.dragonKills),
              static_cast<long long>(night.newsEntries), static_cast<long long>(night.barEntries),
              static_cast<long long>(night.barOverflowed ? 1 : 0),
              static_cast<long long>(night.mailSent), static_cast<long long>(night.mailAnswered),
              night.goldBanked})
            line += std::to_string(value) + ",";
        line += fixed2(night.averageLevel) + "," + std::to_string(night.highestLevel);
        lines.push_back(line);
    }
    return lines;
}
