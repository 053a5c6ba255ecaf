#pragma once
// Paths as the system writes them: a directory ends in "/" ("" is the current one), and
// host-game names may stand on the disk in another letter case.

#include <string>
#include <vector>

class FileSystem;

// The directory part of a path with its "/" ("./" for a bare name), ready to open or to
// have a name appended.
std::string directoryOf(const std::string& path);

// Splits a path after its last "/": the directory ("" for none) and the name.
void splitPath(const std::string& path, std::string& directory, std::string& base);

// The name after the last separator: the path itself when it has none.
std::string nameOf(const std::string& path);

// The first of names that equals name but for letter case; "" when none does.
std::string nameInAnyCase(const std::vector<std::string>& names, const std::string& name);

// True when path names a file directly inside directory ("" for the current one): its
// directory is that one, whatever way either is written, and its name is a plain name.
bool liesIn(FileSystem& fs, const std::string& path, const std::string& directory);
