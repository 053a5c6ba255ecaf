/*
 * Gathers errors and warnings about an installation into one report, carrying on after a finding
 * so that a single run shows as much as possible. checkInstallation first settles the Wyrmhold
 * directory from brevock.cfg, because the host checks depend on it; without one they are skipped
 * and the engine's own files are still checked. The check functions share one Checker, whose
 * findings keep the order in which they were made. Loaders run through Checker::reads, which turns
 * an IoError into a finding. checkReportLines then makes the text and printCheck the exit code,
 * both decided by errors alone.
 */
#include "check.h"

#include "console.h"
#include "engine_run.h"
#include "exit_codes.h"
#include "fight_phrases.h"
#include "forest.h"
#include "game_day_files.h"
#include "io_error.h"
#include "journal.h"
#include "mail_files.h"
#include "message_files.h"
#include "night.h"
#include "paths.h"
#include "player_record.h"
#include "random.h"
#include "rollback.h"
#include "system.h"
#include "text_file.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

// The working state of one check: the findings so far and the file system it reads through, which
// is held by reference and must outlive the checker.
struct Checker {
    explicit Checker(FileSystem& files) : fs(files) {}
    FileSystem& fs;
    CheckReport report;
    void error(const std::string& where, const std::string& what) {
        report.findings.push_back({true, where, what});
    }
    void warning(const std::string& where, const std::string& what) {
        report.findings.push_back({false, where, what});
    }
    // Runs a reader; its failure becomes an error naming the file.
    bool reads(const std::string& shownAs, const std::function<void()>& reader) {
        // Only IoError becomes a finding; any other exception passes on to the caller. A lambda
        // that assigns its result to a variable outside leaves that variable as it was when the
        // loader throws, so callers look at the returned bool, or at a value that started empty.
        try {
            reader();
            return true;
        } catch (const IoError& failure) {
            error(shownAs, failure.detail);
        }
        return false;
    }
};

std::string lineOf(const std::string& file, std::size_t index) {
    return file + " line " + std::to_string(index + 1);
}

// The case of letters is ignored. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which a plain char holding a byte above 127 may have.
bool isPlaceholder(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("fill me in") != std::string::npos;
}

// True for an empty text and for one of spaces only; a tab counts as text.
bool blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// A text that would reach players as it stands: a placeholder, or nothing at all.
void checkText(Checker& checker, const std::string& file, const std::vector<std::string>& lines,
               std::size_t index, const char* whatItIs) {
    // An index past the end reads as an empty text, so callers may ask for lines a short file
    // lacks and get the "empty" warning for them.
    const std::string text = index < lines.size() ? lines[index] : std::string();
    if (isPlaceholder(text))
        checker.warning(lineOf(file, index),
                        "placeholder text \"" + text + "\" would reach players");
    else if (blank(text))
        checker.warning(lineOf(file, index), std::string("empty ") + whatItIs);
}

// The words files the night reads at the first NPC that needs them: a missing or damaged one
// stops the night there, so it is an error here.
void checkWords(Checker& checker, const std::string& engine) {
    // Reports a missing file itself and returns false, so the && chains below skip the loader and
    // each absent file gives one error.
    auto present = [&](const char* name) {
        if (fileExists(checker.fs, engine + name)) return true;
        checker.error(name, "missing; \"brevock --init WYRMHOLD_DIR\" writes the shipped one");
        return false;
    };
    for (const char* name : {"weapons.txt", "armor.txt"})
        if (present(name))
            checker.reads(name, [&] {
                if (loadItemNames(checker.fs, engine + name).lines.size() < 15)
                    checker.warning(name, "names fewer than 15 items; the others have no name");
            });
    if (present("logwrite.cfg"))
        checker.reads("logwrite.cfg",
                      [&] { loadLogSwitches(checker.fs, engine + "logwrite.cfg"); });
    // The lines are looked at one by one only after the loader has accepted the file, so a damaged
    // one gives its error without a trail of warnings about its texts.
    if (present("popup.cfg") &&
        checker.reads("popup.cfg", [&] { loadPopupTexts(checker.fs, engine + "popup.cfg"); })) {
        std::vector<std::string> lines = readTextLines(checker.fs, engine + "popup.cfg");
        for (std::size_t i = 0; i < 9; ++i)
            checkText(checker, "popup.cfg", lines, i, "text");
    }
    if (present("phrases.txt") &&
        checker.reads("phrases.txt", [&] { loadPhraseFile(checker.fs, engine); })) {
        // Raised to at least 1, so that a count of zero or below still has its first phrase
        // checked and cannot turn into a huge unsigned number.
        std::size_t promised = std::max(1, loadPhraseFile(checker.fs, engine).count);
        std::vector<std::string> lines = readTextLines(checker.fs, engine + "phrases.txt");
        std::size_t there = lines.size() - 1;
        for (std::size_t i = 1; i <= std::min(promised, there); ++i)
            checkText(checker, "phrases.txt", lines, i, "phrase");
        if (promised > there)
            checker.warning("phrases.txt line 1", "promises " + std::to_string(promised) +
                                                      " phrases and " + std::to_string(there) +
                                                      " follow; the missing ones are said as "
                                                      "nothing");
    }
    if (present("aireply.cfg") &&
        checker.reads("aireply.cfg", [&] { loadReplyTable(checker.fs, engine); })) {
        std::vector<std::string> lines = readTextLines(checker.fs, engine + "aireply.cfg");
        // Only a placeholder matters here, so checkText takes its first branch and the empty
        // description is never printed.
        if (!lines.empty() && isPlaceholder(lines[0]))
            checkText(checker, "aireply.cfg", lines, 0, "");
        // Line 1 empty means: no answer without a keyword. An empty reply to a keyword is mail.
        if (lines.empty() || lines[0] != "DON'T")
            for (std::size_t keyword = 1; keyword < lines.size(); keyword += 2)
                if (!blank(lines[keyword]))
                    checkText(checker, "aireply.cfg", lines, keyword + 1, "reply");
    }
    if (present("aimail.cfg") &&
        checker.reads("aimail.cfg", [&] { loadRandomMail(checker.fs, engine); })) {
        std::vector<std::string> lines = readTextLines(checker.fs, engine + "aimail.cfg");
        if (!loadRandomMail(checker.fs, engine).switchedOff)
            for (std::size_t i = 1; i < std::max<std::size_t>(2, lines.size()); ++i)
                checkText(checker, "aimail.cfg", lines, i, "mail text");
    }
    if (present("attached.cfg") &&
        checker.reads("attached.cfg", [&] { loadAttachedTexts(checker.fs, engine); })) {
        std::vector<std::string> lines = readTextLines(checker.fs, engine + "attached.cfg");
        if (!loadAttachedTexts(checker.fs, engine).never())
            for (std::size_t i = 0; i < 3; ++i)
                checkText(checker, "attached.cfg", lines, i, "mail text");
    }
    // These two are only warnings: they serve orvane and brevbull, so their absence leaves the
    // verdict on the night unchanged.
    if (!fileExists(checker.fs, engine + "names.txt"))
        checker.warning("names.txt", "missing; \"orvane COUNT -a\" takes its names from it");
    if (!fileExists(checker.fs, engine + "npcbull.cfg"))
        checker.warning("npcbull.cfg", "missing; brevbull reads its settings from it");
}

// A file the night rewrites or appends to: written in place when we may write it, else
// replaced by a new file, which keeps owner, group and mode only when the file is ours.
void checkRewritable(Checker& checker, const std::string& path, const std::string& shownAs) {
    // The resolved path is judged, and with it the directory that file really lies in, since a
    // replacement would be made there; shownAs keeps the report to the name the user knows.
    std::string real = checker.fs.resolve(path);
    std::string directory = directoryOf(real);
    std::optional<WriteAccess> access = writeAccessOf(real, directory);
    // Callers pass names without testing that the files exist; where writeAccessOf has no answer,
    // nothing is reported.
    if (!access) return;
    // Made read-only by its owner: never written, whoever runs the night (root too).
    if (checker.fs.status(real).readOnly) {
        checker.error(shownAs,
                      "read-only (no write bit for its owner); the night does not write it");
        return;
    }
    // A file that can be written in place needs nothing from its directory. Only otherwise do the
    // two conditions for replacing it count: being able to create a file beside it, and the new
    // file keeping owner, group and mode.
    if (access->mayWrite) return;
    if (!access->mayCreateBeside)
        checker.error(shownAs, "the engine may not write it, nor replace it in its directory" +
                                   access->whose);
    else if (!access->keptByNewFile)
        checker.error(shownAs, "the engine may not write it, and a new file in its place would "
                               "not keep its owner, group and mode" +
                                   access->whose);
}

// A night with no NPC and none arriving still stamps the day: NPCs made afterwards wait for
// the next day unless npctime.dat goes.
void checkSomeNpc(Checker& checker, const PlayerTable& table, const std::string& player,
                  const std::string& engine) {
    // Records are numbered from 1 up to and including count(); the first NPC found settles the
    // matter.
    for (int record = 1; record <= table.count(); ++record)
        if (isNpc(table[record])) return;
    // Only the presence of stagger.dat is tested, not whether an arrival in it is due.
    if (fileExists(checker.fs, engine + "stagger.dat")) return;
    checker.warning(player, "holds no NPC: a night now only stamps npctime.dat, and NPCs made "
                            "after it (\"orvane COUNT -a\") wait for the next day unless "
                            "npctime.dat is deleted");
}

// The days from the last night, by the date line of npctime.dat, to today; none when the
// file holds no such line.
std::optional<int> daysSinceLastNight(Checker& checker, const std::string& path,
                                      const Date& today) {
    std::vector<std::string> lines = readTextLines(checker.fs, path);
    int year = 0;
    unsigned month = 0, day = 0;
    char rest = 0;
    // The final %c catches anything after the day: a clean yyyy-mm-dd gives exactly 3 conversions,
    // while even one trailing character gives 4 and the line is refused.
    if (lines.size() < 2 ||
        std::sscanf(lines[1].c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &rest) != 3)
        return std::nullopt;
    using namespace std::chrono;
    year_month_day night{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    year_month_day now{std::chrono::year(today.year),
                       std::chrono::month(static_cast<unsigned>(today.month)),
                       std::chrono::day(static_cast<unsigned>(today.day))};
    // The numbers may parse and still name no day, such as month 13; sys_days would give a
    // meaningless count for those.
    if (!night.ok() || !now.ok()) return std::nullopt;
    // Counts calendar days, not hours: 0 for a night stamped today, 1 for yesterday, and a
    // negative number for a stamp later than today.
    return static_cast<int>((sys_days(now) - sys_days(night)).count());
}

// Needs host to end in "/", because file names are appended to it directly.
void checkHostFiles(Checker& checker, const std::string& host, const std::string& engine,
                    Clock& clock) {
    // Leaves at once, so that a wrong directory gives one error instead of one for each file in
    // it.
    if (!checker.fs.status(host).directory) {
        checker.error("brevock.cfg line 4", "the Wyrmhold directory " + host + " does not exist");
        return;
    }
    const std::string player = host + "player.dat";
    if (!fileExists(checker.fs, player)) {
        checker.error(player, "missing (\"PLAYER.DAT does not exist where you said it did!\")");
    } else {
        // The table is examined only when it loaded; an empty one left by a failed read would
        // otherwise also be reported as holding no NPC.
        PlayerTable table;
        if (checker.reads(player, [&] { table = loadPlayerTable(checker.fs, host); })) {
            if (!onlineRecords(table).empty())
                checker.error(player, "marked on-line: " + onlineRecordsText(table) +
                                          "; a night waits until the game clears the mark: " +
                                          onlineMarkCleared);
            checkSomeNpc(checker, table, player, engine);
        }
    }
    if (!fileExists(checker.fs, host + "time.dat"))
        checker.error(host + "time.dat", "missing; the night reads the game's day from it");
    else
        checker.reads(host + "time.dat", [&] { readDayNumber(checker.fs, host); });
    if (!fileExists(checker.fs, host + "lenemy.dat"))
        checker.error(host + "lenemy.dat", "missing; the forest's monsters come from it");
    else
        checker.reads(host + "lenemy.dat",
                      [&] { readMonsterFile(checker.fs, host + "lenemy.dat"); });
    // phraseList wants a whole EngineRun, so a throwaway one is built that plays no night: its
    // seed does not matter and its events go to a plain NightEvents. The path must be set before
    // the first call, as it is what ties this run to the game's directory.
    ScreenConsole console;
    SeededRandom random(0);
    NightEvents unheard;
    EngineRun run(console, random, checker.fs, unheard, clock);
    run.config.wyrmholdPath = host;
    for (const char* name : {"normsay.dat", "goodsay.dat", "badsay.dat"}) {
        if (!fileExists(checker.fs, host + name))
            checker.error(host + name, "missing; the news of a fight takes its phrase from it");
        else
            checker.reads(host + name, [&] { phraseList(run, name); });
    }

    if (!mayCreateFilesIn(host))
        checker.error(host, "the engine may not create files here (a player's first mail)");
    for (const char* name : {"player.dat", "lognow.txt", "bar.txt", "darkbar.txt", "marrage.dat"})
        checkRewritable(checker, host + name, host + name);
    // Mailboxes have no fixed list, so they are picked out of the directory by name and each is
    // checked by itself; one that cannot be rewritten is enough for an error.
    for (const std::string& name : namesIn(checker.fs, host)) {
        if (isMailFileName(name)) checkRewritable(checker, host + name, host + name);
    }
}

} // namespace

int CheckReport::errors() const {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                          [](const CheckFinding& f) { return f.error; }));
}

// A finding is either an error or a warning, so the two counts add up to the number of findings.
int CheckReport::warnings() const {
    return static_cast<int>(findings.size()) - errors();
}

CheckReport checkInstallation(FileSystem& fs, const std::string& engineDirectory, Clock& clock) {
    Checker checker(fs);
    const std::string& engine = engineDirectory;
    // An empty engine directory means the current one. File names are still built on the empty
    // string, but the test for creating files and the messages need a real path.
    const std::string here =
        engine.empty() ? std::filesystem::current_path().string() + "/" : engine;
    // Stays empty when brevock.cfg is missing or its fourth line cannot be had; the host checks
    // are then left out.
    std::string host;
    if (!fileExists(checker.fs, engine + "brevock.cfg")) {
        checker.error("brevock.cfg", "missing; \"brevock --init WYRMHOLD_DIR\" writes it");
    } else if (!checker.reads("brevock.cfg", [&] {
                   host = loadEngineConfig(checker.fs, engine + "brevock.cfg").wyrmholdPath;
               })) {
        // The other settings are wrong; the directory may still be read.
        try {
            // Skips three lines and takes the fourth as the directory. A failure here adds no
            // finding, since reads has already reported the file.
            TextReader reader(readTextLines(checker.fs, engine + "brevock.cfg"));
            for (int line = 1; line <= 3; ++line)
                reader.next();
            host = reader.next();
        } catch (const IoError&) {
        }
    }
    if (!host.empty()) checkHostFiles(checker, host, engine, clock);
    std::vector<std::string> directories = {engine};
    if (!host.empty()) directories.push_back(host);
    // The engine's directory is listed even when it is "", but is then reported under its full
    // path. A directory that cannot be listed gives one error.
    for (const std::string& directory : directories) {
        std::vector<std::string> links;
        if (checker.reads(directory.empty() ? here : directory,
                          [&] { links = foreignLinksIn(checker.fs, directory, isRunFileName); }))
            for (const std::string& link : links)
                checker.error(link, "a link made by another user; the night will not follow it");
    }
    checkWords(checker, engine);

    if (!mayCreateFilesIn(here))
        checker.error(here, "the engine may not create files here (npctime.dat, night.rec)");
    for (const char* name : {"npctime.dat", "stagger.dat"})
        checkRewritable(checker, engine + name, name);
    // A record that reads well is only a warning, since the next night can go on from it; one that
    // cannot be read is an error and changes the verdict.
    if (fileExists(checker.fs, engine + nightRecordFile)) {
        NightLog log;
        if (checker.reads(nightRecordFile,
                          [&] { log = readNightLog(checker.fs, engine + nightRecordFile); }))
            checker.warning(nightRecordFile,
                            whereItStopped(log) +
                                "; the next night carries it on, \"brevock --rollback\" takes "
                                "it back");
    }
    if (fileExists(checker.fs, engine + "npctime.dat") &&
        alreadyRunToday(checker.fs, dateAt(clock.now()), engine + "npctime.dat"))
        checker.warning("npctime.dat", "the night has already run today; the next runs tomorrow");
    if (fileExists(checker.fs, engine + "npctime.dat")) {
        std::optional<int> days;
        checker.reads("npctime.dat", [&] {
            days = daysSinceLastNight(checker, engine + "npctime.dat", dateAt(clock.now()));
        });
        // One day since the last night is the normal rhythm, so warnings start at 2, which means 1
        // missed night; 4 days mean 3. No value, from a failed read or a missing date line, gives
        // no warning here.
        if (days && *days > 1)
            checker.warning("npctime.dat",
                            "the last night ran " + std::to_string(*days) +
                                " days before today: the nightly maintenance missed " +
                                std::to_string(*days - 1) + (*days == 2 ? " night" : " nights") +
                                "; \"brevock --schedule KIND\" prints a schedule that runs it");
    }
    return checker.report;
}

// Findings come in the order they were made. The verdict is added last, so the result is never
// empty.
std::vector<std::string> checkReportLines(const CheckReport& report) {
    std::vector<std::string> lines;
    for (const CheckFinding& finding : report.findings)
        lines.push_back(std::string(finding.error ? "error: " : "warning: ") + finding.where +
                        ": " + finding.what);
    auto count = [](int n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    // Warnings do not count towards the verdict: no errors and 3 warnings give "0 errors, 3
    // warnings: a night would run."
    lines.push_back(count(report.errors(), "error") + ", " + count(report.warnings(), "warning") +
                    (report.errors() == 0 ? ": a night would run." : ": a night would not run."));
    return lines;
}

int printCheck(FileSystem& fs, const std::string& engineDirectory, Clock& clock) {
    CheckReport report = checkInstallation(fs, engineDirectory, clock);
    // Printed through "%s" because findings quote paths and file texts, which may hold per cent
    // signs.
    for (const std::string& line : checkReportLines(report))
        std::printf("%s\n", line.c_str());
    // The same test as in the verdict line, so the exit code and the printed text agree.
    return report.errors() == 0 ? exitOk : exitCheckFailed;
}
