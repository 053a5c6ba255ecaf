// brevbull: the rankings bulletin writer.

#include <cstdio>

int main() {
    std::fprintf(stderr, "brevbull: the rankings bulletin writer is not built yet.\n");
    return 2;
}
