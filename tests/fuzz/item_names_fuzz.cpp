// weapons.txt and armor.txt as a sysop may leave them.

#include "config_files.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFiles files;
    files.write("weapons.txt", data, size);
    refusingBadInput([&] {
        ItemNames names = loadItemNames(files.disk, files.folder + "weapons.txt");
        // The numbers run from -1 to 17, so one below zero is asked for too; a name past 20
        // characters aborts, which refusingBadInput does not catch.
        for (int item = -1; item <= 17; ++item)
            if (itemName(names, item).size() > 20) std::abort();
    });
    return 0;
}
