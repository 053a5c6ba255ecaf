#pragma once
// What every fuzz target shares: in-memory files for the readers to open, and the expected
// ways a reader turns bad input down.

#include "file_system.h"
#include "memory_file_system.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One input's files, in memory: made afresh for every input, so no input sees another's.
struct FuzzFiles {
    MemoryFileSystem disk;
    std::string folder = "/fuzz/";
    // Writes the bytes as folder + name, replacing what was there.
    void write(const std::string& name, const std::uint8_t* data, std::size_t size);
    void write(const std::string& name, const std::string& bytes);
};

// Runs the reader; an IoError or a fixed stop is how bad input is refused, anything else
// escapes and the fuzzer reports it.
template <class Reader> void refusingBadInput(Reader reader);

#include "io_error.h"

template <class Reader> void refusingBadInput(Reader reader) {
    try {
        reader();
    } catch (const IoError&) {
    } catch (const ProgramExit&) {
    } catch (const EndOfInput&) {
    }
}
