/*
 * Stores fuzz input as in-memory files; the explicit size carries zero bytes through to the disk.
 */
#include "fuzz_support.h"

void FuzzFiles::write(const std::string& name, const std::uint8_t* data, std::size_t size) {
    write(name, std::string(reinterpret_cast<const char*>(data), size));
}

void FuzzFiles::write(const std::string& name, const std::string& bytes) {
    replaceWholeFile(disk, folder + name, bytes);
}
