#pragma once
// DOS text files through the file system: lines read whole, written whole, appended.

#include "dos_text.h"
#include "file_system.h"
#include "paths.h"

#include <optional>
#include <string>
#include <vector>

std::vector<std::string> readTextLines(FileSystem& fs, const std::string& path);
void writeTextLines(FileSystem& fs, const std::string& path, const std::vector<std::string>& lines);
// The lines start on a line of their own: after an unfinished last line, CR LF comes first.
void appendTextLines(FileSystem& fs, const std::string& path, const std::vector<std::string>& lines,
                     bool createWhenMissing);

// A file's new content as a whole, or its removal (no content): one of several that belong
// together and are worked out before the first is made.
struct WholeFileWrite {
    std::string path;
    std::optional<std::string> content;
};
void applyWholeFileWrite(FileSystem& fs, const WholeFileWrite& write);
