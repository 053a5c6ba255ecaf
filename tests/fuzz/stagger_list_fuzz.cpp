// stagger.dat as orvane, a sysop's editor or a damaged disk may leave it, met by a player
// file of any size the engine loads: arrivals never take the file past 148 records.

#include "activities.h"
#include "engine_run.h"
#include "fuzz_support.h"
#include "player_record.h"
#include "sample_world.h"
#include "text_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets how full player.dat is; the rest is the list.
    const std::size_t before = 1 + data[0] % engineTableCapacity;
    static const std::vector<PlayerRecord> humans = [] {
        std::vector<PlayerRecord> records;
        for (int i = 0; i < engineTableCapacity; ++i)
            records.push_back(sampleHuman("Player " + std::to_string(i + 1), 1 + i % 12));
        return records;
    }();
    FuzzFiles files;
    files.write("weapons.txt", "Oaken Stick\r\nIron Knife\r\n");
    files.write("armor.txt", "Cloth Vest\r\nPadded Coat\r\n");
    writePlayerFile(files.disk, files.folder,
                    std::vector<PlayerRecord>(humans.begin(), humans.begin() + before));
    files.write("stagger.dat", data + 1, size - 1);

    ScreenConsole console;
    SeededRandom random(size);
    NightEvents unheard;
    FixedClock clock(1797249600); // any fixed date
    EngineRun run(console, random, files.disk, unheard, clock);
    run.engineDirectory = files.folder;
    run.config.wyrmholdPath = files.folder;
    refusingBadInput([&] { addStaggeredNpcs(run); });

    std::vector<PlayerRecord> after = readPlayerFile(files.disk, files.folder);
    if (after.size() < before || after.size() > std::max<std::size_t>(before, 148)) std::abort();
    for (std::size_t i = before; i < after.size(); ++i)
        if (!isNpc(after[i]) || after[i].name.empty()) std::abort();
    return 0;
}
