// brevock.cfg as a sysop or an editor of another system may leave it.

#include "config_files.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFiles files;
    files.write("brevock.cfg", data, size);
    refusingBadInput([&] {
        EngineConfig config = loadEngineConfig(files.disk, files.folder + "brevock.cfg");
        if (config.wyrmholdPath.size() > 255) std::abort();
    });
    return 0;
}
