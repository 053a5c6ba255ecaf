#pragma once
// The engine's own settings files: brevock.cfg, logwrite.cfg, popup.cfg, npctime.dat, and
// the equipment name lists weapons.txt and armor.txt.

#include "file_system.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class Console;

struct EngineConfig {
    std::uint8_t forestFightsPerDay = 0;
    std::uint8_t playerFightsPerDay = 0;
    std::uint8_t levelRange = 0;
    std::string wyrmholdPath; // the host game's directory, ending in "/"
    std::uint8_t levelsPerDay = 0;
    std::uint8_t barChance = 0;
    bool runEveryDay = false;
    bool handOverKids = false;
};

struct LogSwitches {
    bool logMonsterKills = true;
    bool logLays = true;
    bool logPlayerFights = true;
    bool logGameWins = true;
    bool logMasterWins = true;
};

struct PopupTexts {
    std::string marryText, winText, loseText, winMailText, loseMailText, laidText, gameWinText,
        laidBardText, laidBarmaidText;
};

EngineConfig loadEngineConfig(FileSystem& fs, const std::string& path = "brevock.cfg");
// Only line 4 of brevock.cfg, the host game's directory: the other lines are not checked.
std::string readWyrmholdPath(FileSystem& fs, const std::string& path);
// Rewrites line 4 of brevock.cfg to name another host directory; the other lines stay.
void pointEngineConfigAt(FileSystem& fs, const std::string& path, const std::string& hostDirectory);
// Rewrites brevock.cfg whole: the eleven lines, the three reserved ones empty.
void saveEngineConfig(FileSystem& fs, const EngineConfig& config,
                      const std::string& path = "brevock.cfg");
LogSwitches loadLogSwitches(FileSystem& fs, const std::string& path = "logwrite.cfg");
// Writes the switches as lines of "Y" or "N".
void saveLogSwitches(FileSystem& fs, const LogSwitches& switches,
                     const std::string& path = "logwrite.cfg");
// The switches in the file's order.
std::array<bool*, 5> logSwitchList(LogSwitches& switches);

// A pop-up text holds at most this many characters.
constexpr std::size_t popupTextMax = 80;
PopupTexts loadPopupTexts(FileSystem& fs, const std::string& path = "popup.cfg");
void savePopupTexts(FileSystem& fs, PopupTexts texts, const std::string& path = "popup.cfg");
// The texts in the file's order.
std::array<std::string*, 9> popupTextList(PopupTexts& texts);

// A switch line is off only when it starts with "N" or "n".
bool switchIsOn(const std::string& line);

// Puts the other player's name for every "%N" of a pop-up text; a text that begins with
// "%N" is used unchanged.
std::string replaceNameCodes(const std::string& text, const std::string& name);

struct Date {
    int year = 0, month = 0, day = 0;
};
// The local date at a moment, and now.
Date dateAt(std::time_t moment);
Date today();
std::string isoDate(const Date& date);

// The once-a-day guard. Line 1 holds year + month + day; line 2 the full date, because the
// sum repeats across dates (16 November and 15 December 2026 both give 2053). Stops the
// program (ProgramExit 0) when today's run has already been made, else stamps the file.
void checkAndStampRunGuard(FileSystem& fs, Console& console, const Date& date,
                           const std::string& path = "npctime.dat");
// True when the guard holds today's stamp (it only reads the file).
bool alreadyRunToday(FileSystem& fs, const Date& date, const std::string& path = "npctime.dat");

// weapons.txt or armor.txt: the names of items 1 to 15.
struct ItemNames {
    std::vector<std::string> lines;
};
ItemNames loadItemNames(FileSystem& fs, const std::string& path);
// The name of item n, cut to 20 characters; empty when the list is shorter.
std::string itemName(const ItemNames& names, int n);
