/*
 * Each reader takes its number from the first line only and passes the path and line number 1 to
 * requireNumber; a missing marrage.dat gives -1 before any line is read.
 */
#include "game_day_files.h"

#include "text_file.h"

std::int16_t readDayNumber(FileSystem& fs, const std::string& directory) {
    std::string path = fs.resolve(directory + "time.dat");
    std::vector<std::string> lines = readTextLines(fs, path);
    return static_cast<std::int16_t>(requireNumber(lines.empty() ? "" : lines[0], path, 1));
}

int readBarmaidHusband(FileSystem& fs, const std::string& directory) {
    std::string path = directory + "marrage.dat";
    if (!fileExists(fs, path)) return -1;
    std::vector<std::string> lines = readTextLines(fs, path);
    return static_cast<int>(requireNumber(lines.empty() ? "" : lines[0], fs.resolve(path), 1));
}
