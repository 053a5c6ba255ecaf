// lenemy.dat as the host game or a damaged disk may leave it.

#include "engine_run.h"
#include "forest.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFiles files;
    files.write("lenemy.dat", data, size);
    refusingBadInput([&] {
        std::vector<Monster> monsters = readMonsterFile(files.disk, files.folder + "lenemy.dat");
        if (monsters.size() != size / 239) std::abort();
        for (const Monster& monster : monsters)
            if (monster.name.size() > 60) std::abort();
    });
    return 0;
}
