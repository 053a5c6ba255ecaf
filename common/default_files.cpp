/*
 * Finds a built-in file by its exact name and splits it into lines; writing goes through the same
 * lookup, so an unknown name throws before anything is written.
 */
#include "default_files.h"

#include "text_file.h"

#include <stdexcept>

std::vector<std::string> shippedLines(const std::string& name) {
    for (const ShippedFile& file : shippedFiles())
        if (file.name == name) return splitTextLines(file.contents);
    throw std::out_of_range("no shipped file " + name);
}

void writeShippedFile(FileSystem& fs, const std::string& directory, const std::string& name) {
    writeTextLines(fs, directory + name, shippedLines(name));
}
