#pragma once
// The host game's two one-number files beside player.dat: the day (time.dat) and the
// barmaid's husband (marrage.dat).

#include "file_system.h"

#include <cstdint>
#include <string>

// The first whole number of directory + "time.dat".
std::int16_t readDayNumber(FileSystem& fs, const std::string& directory);
// The player number married to the barmaid in directory + "marrage.dat"; -1 when the file
// is missing or names nobody.
int readBarmaidHusband(FileSystem& fs, const std::string& directory);
