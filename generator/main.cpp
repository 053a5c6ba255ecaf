// orvane: the NPC generator.

#include <cstdio>

int main() {
    std::fprintf(stderr, "orvane: the NPC generator is not built yet.\n");
    return 2;
}
