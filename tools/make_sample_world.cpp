// make_sample_world: writes a sample installation for trying Brevock.
//   make_sample_world FOLDER [--npcs N] [--humans N] [--eager] [--mail N]

#include "io_error.h"
#include "sample_world.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_sample_world FOLDER [--npcs N] [--humans N] [--eager] "
                             "[--mail N]\n");
        return 2;
    }
    SampleWorldOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string flag = argv[i];
        auto number = [&]() { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (flag == "--npcs")
            options.npcs = number();
        else if (flag == "--humans")
            options.humans = number();
        else if (flag == "--mail")
            options.mailPerNpc = number();
        else if (flag == "--eager")
            options.eagerNpcs = true;
        else {
            std::fprintf(stderr, "make_sample_world: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    try {
        SampleWorld world = makeSampleWorld(argv[1], options);
        std::printf("host game: %s\nengine:    %s\n", world.hostDirectory.c_str(),
                    world.engineDirectory.c_str());
    } catch (const IoError& error) {
        return reportIoError("make_sample_world", error);
    }
    return 0;
}
