#pragma once
// brevedit's run-wide state, its start-up and the screens of brevock.cfg.

#include "config_files.h"
#include "journal_disk.h"

#include <string>
#include <vector>

class Console;

struct EditorRun {
    Console& console;
    JournalDisk& fs; // the back-end: the saves after a Delete are journalled on it
    EngineConfig config;
    std::string editorDirectory; // "" for the current directory, else ending in "/"
    // The set-up ran: the menu names the files a night needs that are still missing.
    bool namingMissingFiles = false;

    std::string editorPath(const std::string& file) const { return editorDirectory + file; }
    const std::string& hostDirectory() const { return config.wyrmholdPath; }
};

// The longest host-game path the editor keeps.
constexpr std::size_t wyrmholdPathMax = 100;
// A typed host-game directory with the separator its file names are joined with.
std::string withClosingSeparator(std::string path);

// Start-up: the set-up questions when brevock.cfg is missing, the settings, the main menu.
void runEditor(EditorRun& run);
// The first-run questions; writes brevock.cfg.
void askSetUpQuestions(EditorRun& run);
// The files a night needs that are not here yet, and how to get them, as lines for the
// menu screen after the set-up; none when nothing is missing.
std::vector<std::string> missingFilesNotice(EditorRun& run);
// Reads brevock.cfg as the editor keeps it.
void loadEditorConfig(EditorRun& run);
// The main menu until Q.
void runMainMenu(EditorRun& run);
// The configuration screen (key E); saves brevock.cfg when left.
void editConfiguration(EditorRun& run);
