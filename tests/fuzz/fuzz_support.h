#pragma once
// What every fuzz target shares: a scratch folder of its own for the files the readers open,
// and the expected ways a reader turns bad input down.

#include "file_system.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A folder under /dev/shm (or /tmp) made once per process and removed when it ends; ends in "/".
const std::string& fuzzFolder();

// The disk the readers read through: nothing in the folder needs to survive a crash, so
// nothing is synced.
FileSystem& fuzzDisk();

// Writes the bytes as fuzzFolder() + name, replacing what was there.
void writeFuzzFile(const std::string& name, const std::uint8_t* data, std::size_t size);
void writeFuzzFile(const std::string& name, const std::string& bytes);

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
