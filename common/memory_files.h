#pragma once
// Files held in memory (MemoryFiles, file_system.h): what the in-memory back-end and the
// simulation's board share. A folder exists when it was made or when a file
// lies in it; a path is taken as written, "." and ".." worked out by its letters (there are
// no links in memory).

#include "file_system.h"

#include <string>
#include <vector>

// The status of a path that names no file: a folder, or nothing.
FileStatus folderStatus(const MemoryFiles& memory, const std::string& path);
// The names of the files in a directory named with its slash ("dir/", "" for the current one).
std::vector<std::string> fileNamesIn(const MemoryFiles& memory, const std::string& directory);
std::vector<FolderEntry> entriesIn(const MemoryFiles& memory, const std::string& directory);
EntryKind kindIn(const MemoryFiles& memory, const std::string& path);
// Makes the folder and those above it; IoError when a file stands under the name.
void makeFolderIn(MemoryFiles& memory, const std::string& path);
// The files a removal of the folder tree takes, then the removal itself.
std::vector<std::string> filesUnder(const MemoryFiles& memory, const std::string& path);
void removeFolderTreeIn(MemoryFiles& memory, const std::string& path);
std::string realPathIn(const MemoryFiles& memory, const std::string& path);
std::string makeNewFolderIn(MemoryFiles& memory, const std::string& prefix);

// What an append to a file held in memory adds at `at` (where its end marks start): with
// textLines, a line end first when the file ends in an unfinished line, the two then joined
// in `joined`.
std::string_view bytesAppendedTo(const std::string& file, std::size_t at, std::string_view bytes,
                                 bool textLines, std::string& joined);
