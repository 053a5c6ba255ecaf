#pragma once
// The words and lists Brevock ships with (share/brevock/defaults, built into the programs):
// a new installation and the sample world start from the same files.

#include "file_system.h"

#include <string>
#include <vector>

struct ShippedFile {
    std::string name;     // "phrases.txt"
    std::string contents; // as in the source tree, lines ending in LF
};

// Every shipped file of the engine's directory, in the order --init lists them.
const std::vector<ShippedFile>& shippedFiles();

// The lines of one shipped file; throws std::out_of_range for a name that is not shipped.
std::vector<std::string> shippedLines(const std::string& name);

// Writes the shipped file into directory as DOS text (CR LF).
void writeShippedFile(FileSystem& fs, const std::string& directory, const std::string& name);
