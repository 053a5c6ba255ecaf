#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string makeFolder() {
    // In memory where the system has it: every run writes several files.
    char inMemory[] = "/dev/shm/brevock-fuzz-XXXXXX";
    char onDisk[] = "/tmp/brevock-fuzz-XXXXXX";
    const char* name = ::mkdtemp(inMemory);
    if (!name) name = ::mkdtemp(onDisk);
    if (!name) std::abort();
    static std::string made = name;
    std::atexit([] { std::filesystem::remove_all(made); });
    return made + "/";
}

} // namespace

const std::string& fuzzFolder() {
    static const std::string folder = makeFolder();
    return folder;
}

FileSystem& fuzzDisk() {
    static RealFileSystem disk(false);
    return disk;
}

void writeFuzzFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(fuzzFolder() + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

void writeFuzzFile(const std::string& name, const std::string& bytes) {
    writeFuzzFile(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
