// brevedit: the configuration editor.

#include <cstdio>

int main() {
    std::fprintf(stderr, "brevedit: the configuration editor is not built yet.\n");
    return 2;
}
