/*
 * Cuts path strings at their last folder separator and matches names and directories. The
 * splitting functions are pure string work over one shared search from the end; only liesIn asks
 * the file system, since it compares directories by their real paths.
 */
#include "paths.h"

#include "file_system.h"
#include "system.h"

#include <algorithm>
#include <strings.h>

namespace {

// Where the last folder separator stands; npos for none.
std::size_t lastSeparator(const std::string& path) {
    auto found = std::find_if(path.rbegin(), path.rend(), isFolderSeparator);
    // The distance to rend is one more than the index: for "a/b" it is 2, giving 1.
    return found == path.rend() ? std::string::npos
                                : static_cast<std::size_t>(path.rend() - found) - 1;
}

} // namespace

std::string directoryOf(const std::string& path) {
    std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

void splitPath(const std::string& path, std::string& directory, std::string& base) {
    std::size_t slash = lastSeparator(path);
    if (slash == std::string::npos) {
        directory = "";
        base = path;
    } else {
        directory = path.substr(0, slash + 1);
        base = path.substr(slash + 1);
    }
}

std::string nameOf(const std::string& path) {
    std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string nameInAnyCase(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& candidate : names)
        if (::strcasecmp(candidate.c_str(), name.c_str()) == 0) return candidate;
    return "";
}

bool liesIn(FileSystem& fs, const std::string& path, const std::string& directory) {
    std::string parent, base;
    splitPath(path, parent, base);
    // A path ending in a separator leaves an empty base and is refused here, before the disk is
    // asked.
    if (base.empty() || base == "." || base == "..") return false;
    std::string real = fs.realPath(parent);
    // Two empty answers must not count as the same directory.
    return !real.empty() && real == fs.realPath(directory);
}
