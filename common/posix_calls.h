#pragma once
// The real back-end's own helpers, shared by its files (posix_*.cpp); for them alone.

#include "real_file_system.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

// After a failed stat, lstat or open: returns when the name stands for nothing; throws any
// other failure as what it is.
void requireMissing(const char* operation, const std::string& path);
void closeKeepingErrno(int fd);
// The whole of an open file, read from its start.
std::string readOpen(int fd, const std::string& path);
// The old file of a rename, open as fd, which it closes when dropped.
std::unique_ptr<ReplacedFile> replacedFileOpen(int fd, const std::string& path);
// Writes all bytes where the file stands; the errno of the failure, 0 when they all went.
int writeAllOf(int fd, std::string_view bytes);
// Writes all bytes at offset; the errno of the failure, 0 when they all went.
int writeAllAt(int fd, std::string_view bytes, off_t at);
// Gives a file just made under the name made (path itself, or its temporary file) the mode
// a new file at path takes; on failure the file goes again, closed (IoError naming path).
void setNewFileMode(RealFileSystem& fs, int fd, const std::string& path, const std::string& made);
// The same; throws IoError naming file when that fails.
void writeAll(int fd, std::string_view bytes, const std::string& file);
// The owner rule of a foreign link (FileStatus), for a link whose lstat is known.
bool foreignOwner(const std::string& path, const struct stat& link);
// Opens path as open(2) does, refusing a foreign link.
int openRefusingForeignLink(const std::string& path, int flags, const char* operation);
bool madeReadOnly(const struct stat& file);
// What a mode says stands under a name.
EntryKind kindOfMode(mode_t mode);
// Refuses a write to a file its owner made read-only, whose status is known.
void refuseReadOnly(const std::string& path, const struct stat& file);
