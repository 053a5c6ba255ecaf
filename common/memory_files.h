#pragma once
// Files held in memory: what the in-memory back-end and the simulation's board share. A
// folder exists when it was made or when a file lies in it; a path is taken as written, "."
// and ".." worked out by its letters (there are no links in memory).

#include "journal_disk.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Files by path as written ("dir/player.dat"), and the folders made for them.
struct MemoryFiles {
    std::map<std::string, std::string> files;
    std::set<std::string> folders; // without their last "/"
};

// The status of a path: a file of size bytes (its start set aside counted), a folder, or
// nothing.
FileStatus statusIn(const MemoryFiles& memory, const std::string& path, std::uint64_t setAside);
std::vector<FolderEntry> entriesIn(const MemoryFiles& memory, const std::string& directory);
// Makes the folder and those above it; IoError when a file stands under the name.
void makeFolderIn(MemoryFiles& memory, const std::string& path);
// The files a removal of the folder tree takes, then the removal itself.
std::vector<std::string> filesUnder(const MemoryFiles& memory, const std::string& path);
void removeFolderTreeIn(MemoryFiles& memory, const std::string& path);
std::string realPathIn(const MemoryFiles& memory, const std::string& path);
std::string makeNewFolderIn(MemoryFiles& memory, const std::string& prefix);

// An append to a file of fs that is held in memory, looked at and ready (see
// JournalDisk::startAppend): nobody else writes there, so the file is as it was looked at.
std::unique_ptr<PendingAppend> startAppendIn(FileSystem& fs, bool exists, const std::string& path,
                                             std::string_view bytes, bool createWhenMissing,
                                             bool textLines);
