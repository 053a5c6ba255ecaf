#pragma once
// The editors of the engine's text files, each opened from the main menu and saved on Q:
// phrases.txt and its importer, weapons.txt and armor.txt, popup.cfg, logwrite.cfg,
// aireply.cfg, aimail.cfg and attached.cfg.

#include <string>

struct EditorRun;

void runPhraseEditor(EditorRun& run);
void importBarText(EditorRun& run);
void runItemEditor(EditorRun& run, const std::string& file, const char* title);
void runPopupEditor(EditorRun& run);
void runLogWriteEditor(EditorRun& run);
void runReplyEditor(EditorRun& run);
void runMailEditor(EditorRun& run);
void runAttachedEditor(EditorRun& run);
