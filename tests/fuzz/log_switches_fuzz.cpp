// logwrite.cfg as a sysop may leave it.

#include "config_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFiles files;
    files.write("logwrite.cfg", data, size);
    refusingBadInput([&] { loadLogSwitches(files.disk, files.folder + "logwrite.cfg"); });
    return 0;
}
