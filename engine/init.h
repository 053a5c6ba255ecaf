#pragma once
// brevock --init WYRMHOLD_DIR: fills the engine's directory with what a night needs.

#include "clock.h"
#include "config_files.h"
#include "file_system.h"

#include <string>
#include <vector>

// The settings a new installation starts from, pointing at the Wyrmhold directory.
EngineConfig startingConfig(const std::string& wyrmholdPath);

// Writes into the engine's directory ("" for the current one) brevock.cfg pointing at
// wyrmholdDirectory, npcbull.cfg and the shipped files, each only when it is missing; never
// overwrites a file. Returns one line a file: what was written and what was left.
std::vector<std::string> initEngineDirectory(FileSystem& fs, const std::string& engineDirectory,
                                             const std::string& wyrmholdDirectory);

// Prints what --init did, then the check of the result; returns the check's exit code.
int printInit(FileSystem& fs, const std::string& engineDirectory,
              const std::string& wyrmholdDirectory, Clock& clock);
