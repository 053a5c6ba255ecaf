#include "simulate.h"

#include "config_files.h"
#include "console.h"
#include "engine_run.h"
#include "exit_codes.h"
#include "game_day_files.h"
#include "io_error.h"
#include "journal.h"
#include "mail_files.h"
#include "night.h"
#include "player_record.h"
#include "random.h"
#include "real_file_system.h"
#include "simulation_board.h"
#include "system.h"
#include "text_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The plain files of a directory (through links too), by name.
std::vector<std::string> regularFiles(FileSystem& disk, const std::string& directory) {
    std::vector<std::string> names;
    for (const FolderEntry& entry : disk.listEntries(directory)) {
        if (entry.kind == EntryKind::file) {
            names.push_back(entry.name);
        } else if (entry.kind == EntryKind::link) {
            FileStatus status = disk.status(directory + entry.name);
            if (status.exists && !status.directory) names.push_back(entry.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

NpcHistory* historyOf(std::vector<NpcHistory>& npcs, const std::string& name) {
    for (NpcHistory& npc : npcs)
        if (npc.name == name) return &npc;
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

// The folder a simulation works in, removed at the end unless the sysop keeps it. It is
// scratch: a crash loses nothing worth a sync.
struct WorkFolder {
    RealFileSystem scratch{false, playerFileName};
    std::string path; // ends in "/"
    bool keep = false;
    ~WorkFolder() {
        if (keep || path.empty()) return;
        try {
            scratch.removeFolderTree(path);
        } catch (const IoError&) {
        }
    }
};

void makeWorkFolder(WorkFolder& folder, const std::string& keepDirectory) {
    RealFileSystem& disk = folder.scratch;
    if (keepDirectory.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        folder.path =
            disk.makeNewFolder(std::string(tmp && *tmp ? tmp : "/tmp") + "/brevock-sim-") + "/";
        return;
    }
    FileStatus status = disk.status(keepDirectory);
    if (status.exists && (!status.directory || !disk.listEntries(keepDirectory).empty())) {
        throw ProgramExit{exitUsage,
                          "--keep " + keepDirectory + ": the folder must be new or empty"};
    }
    disk.makeFolder(keepDirectory);
    folder.path = disk.realPath(keepDirectory);
    if (folder.path.back() != '/') folder.path += '/';
    folder.keep = true;
}

// The nights run in memory. The start of a file longer than heldInMemory is set aside when
// nobody read it whole (a year of news and of the humans' mail, to the work folder on disk),
// and so is the start of the longest others while the files in memory take more than
// filesInMemory (the NPCs' mailboxes, to the board's line table: cheap to set aside and take
// back, so little is held whole).
constexpr std::size_t heldInMemory = 2 * 1024;
constexpr std::size_t filesInMemory = 256 * 1024;

// The real directory's files into the copy in memory; the copy's directory is made on disk
// too, for the long files' starts and a kept copy.
void copyFiles(FileSystem& fromDisk, FileSystem& scratch, SimulatedBoard& copy,
               const std::string& from, const std::string& to) {
    scratch.makeFolder(to);
    if (!fromDisk.status(from.empty() ? "." : from).directory) return;
    for (const std::string& name : regularFiles(fromDisk, from))
        copy.files()[to + name] = readWholeFile(fromDisk, from + name);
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
    if (!errorsGoToTerminal()) return;
    std::fprintf(stderr, "\rbrevock: simulating night %d of %d", night, nights);
    std::fflush(stderr);
}

void endProgressLine(bool stopped) {
    if (!errorsGoToTerminal()) return;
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
    std::string text = std::to_string(value);
    return value > 0 ? "+" + text : text;
}

// Columns right-aligned under their headings, one blank between them, so that even a
// figure wider than its column stays apart from its neighbours.
std::string columns(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ' ';
        line += padLeft(cells[i], widths[i]);
    }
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

void runNightsOnCopy(FileSystem& disk, WorkFolder& folder, const std::string& engineDirectory,
                     const std::string& hostDirectory, const SimulateOptions& options,
                     Random& random, Clock& clock, SimulationReport& report) {
    SimulatedBoard copy;
    // The work folder on disk holds the long files' starts and a kept copy.
    RealFileSystem& scratch = folder.scratch;
    makeWorkFolder(folder, options.keepDirectory);
    const std::string engineCopy = folder.path + "brevock/";
    const std::string hostCopy = folder.path + "wyrmhold/";
    copyFiles(disk, scratch, copy, engineDirectory, engineCopy);
    // What a stopped real night left behind names the real files: it is the real night's to
    // take back, never the copy's.
    for (const char* state : {nightRecordFile, mailboxProgressFile})
        if (fileExists(copy, engineCopy + state)) removeFile(copy, engineCopy + state);
    copyFiles(disk, scratch, copy, hostDirectory, hostCopy);
    pointEngineConfigAt(copy, engineCopy + "brevock.cfg", hostCopy);
    // A stopped simulation keeps what its nights left too; the stop is what is reported.
    auto keepStoppedCopy = [&] {
        if (!folder.keep) return;
        try {
            copy.moveAllTo(scratch);
        } catch (const IoError&) {
        }
    };
    // The NPCs' start; a copy the night cannot run on stops in the night itself, with the
    // night's message.
    std::vector<PlayerRecord> before;
    try {
        before = readPlayerFile(copy, hostCopy);
    } catch (const IoError&) {
    }

    for (int night = 1; night <= options.nights; ++night) {
        showProgressLine(night, options.nights);
        if (night > 1) startNextDay(copy, engineCopy, hostCopy);
        // The run guard belongs to the real nights: a simulation may run at any time.
        if (fileExists(copy, engineCopy + "npctime.dat"))
            removeFile(copy, engineCopy + "npctime.dat");
        QuietConsole console;
        NightCounts counts;
        NightStack stack(copy, NightStack::Kind::inMemory);
        EngineRun run(console, random, stack, counts, clock);
        run.engineDirectory = engineCopy;
        try {
            runNight(run);
        } catch (const ProgramExit& stop) {
            endProgressLine(true);
            keepStoppedCopy();
            // The night's own message, as its screen would have shown it.
            for (const ShownLine& line : stop.shown)
                std::printf("%s\n", line.text.c_str());
            std::string where = "the simulation stopped in night " + std::to_string(night) +
                                " of " + std::to_string(options.nights);
            std::string reason = namingRealFile(
                namingRealFile(stop.reason, hostCopy, hostDirectory), engineCopy, engineDirectory);
            throw ProgramExit{stop.code, reason.empty() ? where : where + ": " + reason};
        } catch (const IoError& error) {
            endProgressLine(true);
            keepStoppedCopy();
            throw namingRealFile(namingRealFile(error, hostCopy, hostDirectory), engineCopy,
                                 engineDirectory);
        }
        NightFigures figures = counts.figures();
        figures.night = night;
        figures.dayNumber = run.dayNumber;
        // The night's table is what it saved: the next night starts from it.
        followNpcs(report.npcs, before, run.table.records, counts.npcDeaths(), figures);
        before = std::move(run.table.records);
        report.nights.push_back(figures);
        copy.setAsideStarts(scratch, heldInMemory, filesInMemory);
    }
    endProgressLine(false);
    if (folder.keep) copy.moveAllTo(scratch);
}

} // namespace

void followNpcs(std::vector<NpcHistory>& npcs, const std::vector<PlayerRecord>& before,
                const std::vector<PlayerRecord>& after, const std::vector<std::string>& deaths,
                NightFigures& night) {
    for (const PlayerRecord& record : after)
        if (isNpc(record) && historyOf(npcs, record.name) == nullptr)
            npcs.push_back(startingHistory(record, npcRecordNamed(before, record.name)));
    for (const std::string& name : deaths)
        if (NpcHistory* npc = historyOf(npcs, name)) ++npc->deaths;
    for (NpcHistory& npc : npcs) {
        const PlayerRecord* now = npcRecordNamed(after, npc.name);
        if (now == nullptr) continue;
        npc.level = now->level;
        npc.experience = now->experience;
        npc.alive = now->dead == 0;
        npc.kills = now->playerKills - npc.startKills;
        npc.gold = now->gold;
        npc.bank = now->bank;
    }
    levelFigures(after, night);
}

SimulationReport simulateNights(FileSystem& disk, const std::string& engineDirectory,
                                const SimulateOptions& options, Random& random, Clock& clock,
                                std::uint64_t seed) {
    SimulationReport report;
    report.nightsAsked = options.nights;
    report.seed = seed;
    EngineConfig config = loadEngineConfig(disk, engineDirectory + "brevock.cfg");

    WorkFolder folder;
    runNightsOnCopy(disk, folder, engineDirectory, config.wyrmholdPath, options, random, clock,
                    report);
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
    lines.push_back("");
    lines.push_back(nightLine({"night", "day", "NPCs", "forest", "fights", "levels", "dragon",
                               "news", "bar", "mail", "answered", "banked"}));
    for (const NightFigures& night : report.nights)
        lines.push_back(
            nightLine({std::to_string(night.night), std::to_string(night.dayNumber),
                       std::to_string(night.npcsTookPart), std::to_string(night.forestDeaths),
                       std::to_string(night.fightDeaths), std::to_string(night.levelsGained),
                       std::to_string(night.dragonKills), std::to_string(night.newsEntries),
                       std::to_string(night.barEntries), std::to_string(night.mailSent),
                       std::to_string(night.mailAnswered), signedNumber(night.goldBanked)}));
    lines.push_back("");
    lines.push_back(padRight("NPC", 20) + " " +
                    npcLine({"level", "experience", "alive", "kills", "deaths", "gold", "bank"}));
    for (const NpcHistory& npc : report.npcs)
        lines.push_back(padRight(printableText(npc.name), 20) + " " +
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
              // Once a lower bound for a bar that overflowed; bars are counted whole now,
              // and the column stays for the spreadsheets made before.
              0LL, static_cast<long long>(night.mailSent),
              static_cast<long long>(night.mailAnswered), night.goldBanked})
            line += std::to_string(value) + ",";
        line += fixed2(night.averageLevel) + "," + std::to_string(night.highestLevel);
        lines.push_back(line);
    }
    return lines;
}
