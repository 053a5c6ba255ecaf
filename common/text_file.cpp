#include "text_file.h"

std::vector<std::string> readTextLines(FileSystem& fs, const std::string& path) {
    return splitTextLines(readWholeFile(fs, path));
}

void writeTextLines(FileSystem& fs, const std::string& path,
                    const std::vector<std::string>& lines) {
    replaceWholeFile(fs, path, joinTextLines(lines));
}

void appendTextLines(FileSystem& fs, const std::string& path, const std::vector<std::string>& lines,
                     bool createWhenMissing) {
    fs.append(fs.resolve(path), joinTextLines(lines), createWhenMissing, true);
}

void applyWholeFileWrite(FileSystem& fs, const WholeFileWrite& write) {
    if (write.content)
        replaceWholeFile(fs, write.path, *write.content);
    else if (fileExists(fs, write.path))
        removeFile(fs, write.path);
}
