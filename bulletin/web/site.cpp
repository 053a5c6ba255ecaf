#include "site.h"

#include "archive.h"
#include "config_files.h"
#include "feeds.h"
#include "history.h"
#include "io_error.h"
#include "journal.h"
#include "pages.h"
#include "rankings.h"
#include "text_file.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace {

// The date line npctime.dat holds after a night; the run's day when there is none to be had.
std::string nightDate(FileSystem& fs, const std::string& guardPath, Clock& clock) {
    if (fileExists(fs, guardPath)) {
        std::vector<std::string> lines = readTextLines(fs, fs.resolve(guardPath));
        if (lines.size() >= 2 && isNightDate(lines[1])) return lines[1];
    }
    return isoDate(dateAt(clock.now()));
}

std::vector<std::string> linesIfAny(FileSystem& fs, const std::string& path) {
    return fileExists(fs, path) ? readTextLines(fs, fs.resolve(path)) : std::vector<std::string>{};
}

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// A plain file itself, not a link to one.
bool isPlainFile(FileSystem& fs, const std::string& path) {
    return fs.status(path).kind == EntryKind::file;
}

// Whether a file of the site's own stands at path (a page with our mark, the history with
// its head); a link or anything but a plain file never counts as ours.
bool writtenBySite(FileSystem& fs, const std::string& path, const std::string& mark) {
    if (!isPlainFile(fs, path)) return false;
    std::string bytes = readWholeFile(fs, path);
    // A crash before the end's sync may leave a page of ours empty; an empty file holds
    // nothing to lose either way.
    return bytes.empty() || bytes.substr(0, 512).find(mark) != std::string::npos;
}

bool isPresent(FileSystem& fs, const std::string& path) {
    FileStatus found = fs.status(path);
    return found.kind == EntryKind::link || found.exists;
}

// A damaged history is kept beside under a name of its own, never thrown away.
std::string setAside(FileSystem& fs, const std::string& directory, const std::string& night) {
    std::string base = directory + historyFileName + ".damaged-" + night;
    std::string name = base;
    for (int more = 2; isPresent(fs, name); ++more)
        name = base + "-" + std::to_string(more);
    fs.rename(directory + historyFileName, name);
    return name;
}

// The history with tonight's figures added, unless the night is already recorded.
std::vector<HistoryLine> updatedHistory(FileSystem& fs, const std::string& directory,
                                        const SiteInput& input, SiteReport& report) {
    std::string path = directory + historyFileName;
    std::vector<HistoryLine> history;
    if (isPresent(fs, path)) {
        std::string wrong;
        std::optional<std::vector<HistoryLine>> read;
        if (isPlainFile(fs, path))
            read = parseHistory(readTextLines(fs, path), wrong);
        else
            wrong = "it is not a plain file";
        if (read) {
            history = *read;
        } else {
            std::string keptAs = setAside(fs, directory, input.night);
            report.warnings.push_back(path + " is damaged (" + wrong + "); kept as " + keptAs +
                                      ", and the charts start again from this night");
        }
    }
    if (!holdsNight(history, input.night))
        for (int k : rankedRecords(input.ranking, RankingKind::npcs))
            history.push_back(historyLineOf(input.night, input.ranking[k],
                                            loverName(input.allRecords, input.ranking[k])));
    return history;
}

std::string historyText(const std::vector<HistoryLine>& history) {
    std::vector<std::string> lines = {historyHeader};
    for (const HistoryLine& line : history)
        lines.push_back(formatHistoryLine(line));
    return joinTextLines(lines);
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isNpcFileName(const std::string& name) {
    return startsWith(name, "npc-") && name.size() >= 9 &&
           (endsWith(name, ".html") || endsWith(name, ".json"));
}

const char* const fixedNames[] = {
    "index.html",    "news.html", "bar.html",  "archive.html",          "hall-of-fame.html",
    "rankings.json", "news.json", "news.atom", "fragment-sidebar.html", "fragment-rankings.html"};

bool isSiteFileName(const std::string& name) {
    return name == historyFileName || isNpcFileName(name) ||
           std::find(std::begin(fixedNames), std::end(fixedNames), name) != std::end(fixedNames);
}

// The mark a file of the site carries, by its name.
const std::string& markOf(const std::string& name) {
    if (endsWith(name, ".json")) return jsonMark;
    if (endsWith(name, ".atom")) return feedMark;
    if (startsWith(name, "fragment-")) return fragmentMark;
    return pageMark;
}

// Our files of NPCs who are no longer ranked (deleted or renamed) go with them.
void removeOldNpcFiles(FileSystem& fs, const std::string& directory,
                       const std::map<std::string, std::string>& files) {
    for (const FolderEntry& entry : fs.listEntries(directory)) {
        const std::string& name = entry.name;
        if (!isNpcFileName(name) || files.count(name) > 0) continue;
        if (writtenBySite(fs, directory + name, markOf(name))) removeFile(fs, directory + name);
    }
}

// The nights the archive keeps, tonight's among them: its pages of the nights within the
// limit. Ours of older nights go.
std::vector<std::string> keptArchiveNights(FileSystem& fs, const std::string& directory,
                                           const std::string& tonight, int keepNights) {
    std::vector<std::string> nights = {tonight};
    long long first = dayNumberOf(tonight) - keepNights + 1;
    for (const FolderEntry& entry : fs.listEntries(directory + archiveFolder)) {
        std::string night = nightOfArchivePage(entry.name);
        std::string path = directory + archiveFolder + entry.name;
        if (night.empty() || night == tonight || !writtenBySite(fs, path, pageMark)) continue;
        if (dayNumberOf(night) >= first)
            nights.push_back(night);
        else
            removeFile(fs, path);
    }
    return nights;
}

std::string utcTime(std::time_t moment) {
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

SiteReport writeSite(JournalDisk& fs, Clock& clock, const std::string& directoryGiven,
                     int keepNights, const std::string& configPath, const std::string& guardPath) {
    if (!fileExists(fs, configPath))
        throwRefusedFile("open", configPath,
                         "is missing; brevbull runs in the directory that holds it",
                         exitFileMissing);
    BulletinConfig config = readBulletinConfig(fs, fs.resolve(configPath));

    SiteInput input;
    input.allRecords = readPlayerFile(fs, config.bulletinGamePath);
    input.ranking = loadRankingTable(fs, config.bulletinGamePath);
    input.night = nightDate(fs, guardPath, clock);
    input.news = linesIfAny(fs, config.bulletinGamePath + "lognow.txt");
    input.bar = linesIfAny(fs, config.bulletinGamePath + "bar.txt");
    input.darkBar = linesIfAny(fs, config.bulletinGamePath + "darkbar.txt");

    std::string directory = directoryGiven;
    if (directory.back() != '/') directory += '/';
    try {
        fs.makeFolder(directory);
    } catch (IoError& error) {
        error.file = directoryGiven; // the folder as the sysop named it
        throw;
    }
    // The archive's folder is a folder of ours, never a link that leads elsewhere.
    std::string archive = directory + archiveFolder;
    EntryKind archiveKind = fs.status(directory + "news").kind;
    if (archiveKind != EntryKind::none && archiveKind != EntryKind::folder)
        throwRefusedFile("write", directory + "news",
                         "is not a folder of brevbull's; it is left as it is and nothing was "
                         "written",
                         exitNotOurFile);

    // Every file is checked before anything is written, so a refusal leaves the folder as
    // it was.
    std::vector<std::string> pageNames = npcPageNames(input.ranking);
    std::map<std::string, std::string> files;
    for (const std::string& page : pageNames)
        if (!page.empty()) files[page] = files[npcJsonName(page)] = "";
    for (const char* name : fixedNames)
        files[name] = "";
    files[archivePageName(input.night)] = "";
    for (const auto& [name, unused] : files) {
        // The file layer would also take a PAGE.HTML for page.html.
        std::string real = fs.resolve(directory + name);
        if (isPresent(fs, real) && !writtenBySite(fs, real, markOf(name)))
            throwRefusedFile(
                "write", real,
                "was not written by brevbull; it is left as it is and nothing was written",
                exitNotOurFile);
    }

    // What a run killed between writing a file and putting it in place left behind.
    removeLeftoverTemporaries(fs, directory, isSiteFileName);
    SiteReport report;
    input.history =
        latestNights(updatedHistory(fs, directory, input, report), input.night, keepNights);
    std::string formerFeed;
    if (isPresent(fs, directory + "news.atom"))
        formerFeed = readWholeFile(fs, directory + "news.atom");
    std::string boardId =
        fs.realPath(config.bulletinGamePath.empty() ? "." : config.bulletinGamePath);
    for (int k = 1; k <= input.ranking.count(); ++k) {
        const std::string& page = pageNames[static_cast<std::size_t>(k - 1)];
        if (page.empty()) continue;
        files[page] = npcPage(input, input.ranking[k]);
        files[npcJsonName(page)] = npcJson(input, input.ranking[k], page);
    }
    files["news.html"] = newsPage(input);
    files["bar.html"] = barPage(input);
    files["rankings.json"] = rankingsJson(input, pageNames);
    files["news.json"] = newsJson(input);
    files["news.atom"] = newsFeed(input, formerFeed, boardId, utcTime(clock.now()), keepNights);
    files["fragment-sidebar.html"] = sidebarFragment(input);
    files["fragment-rankings.html"] = rankingsFragment(input);
    files["hall-of-fame.html"] = hallOfFamePage(input);
    files[archivePageName(input.night)] = archivePage(input);
    files["index.html"] = indexPage(input, pageNames);

    // The history is the one file the game's files cannot make again: synced at once.
    replaceWholeFile(fs, directory + historyFileName, historyText(input.history));
    fs.makeFolder(archive);
    removeLeftoverTemporaries(
        fs, archive, [](const std::string& name) { return !nightOfArchivePage(name).empty(); });
    files["archive.html"] =
        calendarPage(input, keptArchiveNights(fs, directory, input.night, keepNights));
    std::vector<std::string> written;
    auto writeFile = [&](const std::string& name) {
        replaceSyncedLater(fs, fs.resolve(directory + name), files[name]);
        written.push_back(directory + name);
    };
    for (const auto& [name, content] : files)
        if (name != "index.html") writeFile(name);
    // The index last: its links never lead to a page not yet written.
    writeFile("index.html");
    removeOldNpcFiles(fs, directory, files);
    // The pages are made again from the game's files every night: they went in without a sync
    // of their own, and one sync of the file system makes them all lasting at once.
    syncAllAtOnce(fs, written, {directory, directory + archiveFolder});
    report.indexPath = directory + "index.html";
    return report;
}
