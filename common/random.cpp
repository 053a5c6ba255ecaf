/*
 * Supplies random draws, either from a seeded generator or from a script that must match the calls
 * in order and range.
 */
#include "random.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

std::uint64_t runSeed() {
    if (const char* text = std::getenv("BREVOCK_SEED")) {
        char* end = nullptr;
        unsigned long long value = std::strtoull(text, &end, 10);
        // The whole text must be a number: "12x" falls through to the clock.
        if (end != text && *end == '\0') return value;
    }
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

SeededRandom::SeededRandom() : engine_(runSeed()) {}

int SeededRandom::draw(int n) {
    // Returns before the distribution, whose upper bound must not be below 0; the engine doesn't
    // advance.
    if (n <= 0) return 0;
    std::uniform_int_distribution<int> pick(0, n - 1);
    return pick(engine_);
}

int ScriptedRandom::draw(int n) {
    if (draws_.empty()) throw std::logic_error("unscripted draw over " + std::to_string(n));
    Draw next = draws_.front();
    draws_.pop_front();
    if (next.range != n)
        throw std::logic_error("draw over " + std::to_string(n) + " where the script expects " +
                               std::to_string(next.range));
    return n <= 0 ? 0 : next.value;
}
