#include "init.h"

#include "check.h"
#include "default_files.h"
#include "io_error.h"
#include "schedule.h"
#include "system.h"
#include "text_file.h"

#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

// The host game's directory as brevock.cfg holds it: absolute, so the night finds it from
// wherever cron starts it, and ending in the system's separator ("/", or "\" on Windows).
std::string hostPath(const std::string& given) {
    std::string path = std::filesystem::absolute(given).lexically_normal().string();
    if (path.empty() || !isFolderSeparator(path.back())) path += folderSeparator;
    return path;
}

} // namespace

EngineConfig startingConfig(const std::string& wyrmholdPath) {
    EngineConfig config;
    config.forestFightsPerDay = 10;
    config.playerFightsPerDay = 3;
    config.levelRange = 2;
    config.wyrmholdPath = wyrmholdPath;
    config.levelsPerDay = 1;
    config.barChance = 3;
    // Every NPC lives every day: left to their meters, orvane's NPCs take part in only a
    // night or two a month, and a new board looks empty.
    config.runEveryDay = true;
    config.handOverKids = false;
    return config;
}

std::vector<std::string> initEngineDirectory(FileSystem& fs, const std::string& engineDirectory,
                                             const std::string& wyrmholdDirectory) {
    std::string host = hostPath(wyrmholdDirectory);
    std::vector<std::string> lines;
    auto once = [&](const std::string& name, const std::function<void()>& write) {
        if (fileExists(fs, engineDirectory + name)) {
            lines.push_back("left    " + name + " (it is there already)");
            return;
        }
        write();
        lines.push_back("wrote   " + name);
    };
    once("brevock.cfg",
         [&] { saveEngineConfig(fs, startingConfig(host), engineDirectory + "brevock.cfg"); });
    if (lines.back().rfind("wrote", 0) == 0) {
        lines.back() += " (Wyrmhold directory " + host + ")";
    } else {
        // The sysop's brevock.cfg names the game; npcbull.cfg follows it, and a different
        // directory given here is said, not taken.
        try {
            std::string named = loadEngineConfig(fs, engineDirectory + "brevock.cfg").wyrmholdPath;
            if (named != host)
                lines.back() += "; it names " + named + ", not " + host + " (brevedit's E, then " +
                                "6, or line 4 of brevock.cfg changes it)";
            host = named;
        } catch (const IoError&) {
        }
    }
    for (const ShippedFile& file : shippedFiles())
        once(file.name, [&] { writeShippedFile(fs, engineDirectory, file.name); });
    once("npcbull.cfg", [&] {
        writeTextLines(fs, engineDirectory + "npcbull.cfg",
                       {host, "npcrank.ans", "npcrank.txt", "plrank.ans", "plrank.txt"});
    });
    return lines;
}

int printInit(FileSystem& fs, const std::string& engineDirectory,
              const std::string& wyrmholdDirectory, Clock& clock) {
    for (const std::string& line : initEngineDirectory(fs, engineDirectory, wyrmholdDirectory))
        std::printf("%s\n", line.c_str());
    std::printf("\n");
    int code = printCheck(fs, engineDirectory, clock);
    std::string kinds;
    for (const std::string& kind : scheduleKinds())
        kinds += (kinds.empty() ? "" : ", ") + kind;
    std::printf("\nTo run the night once a day, \"brevock --schedule KIND\" here prints a schedule "
                "for this installation, KIND one of %s.\n",
                kinds.c_str());
    return code;
}
