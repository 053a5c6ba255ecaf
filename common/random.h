#pragma once
// Random draws behind one small interface, so tests can script every chance.

#include <cstdint>
#include <deque>
#include <random>
#include <utility>

class Random {
  public:
    virtual ~Random() = default;
    // A uniform draw from 0 to n - 1; 0 when n is 0 or less.
    virtual int draw(int n) = 0;
};

// The production generator: seeded from BREVOCK_SEED (a decimal number) when it is set,
// otherwise from the clock.
class SeededRandom : public Random {
  public:
    SeededRandom();
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    int draw(int n) override;

  private:
    std::mt19937_64 engine_;
};

// The seed a run uses: BREVOCK_SEED when set and a number, else the clock.
std::uint64_t runSeed();

// Test draws: each entry names the range the code must ask for and the value it gets.
// Asking for another range, or for more draws than scripted, throws std::logic_error.
class ScriptedRandom : public Random {
  public:
    struct Draw {
        int range;
        int value;
    };
    ScriptedRandom() = default;
    ScriptedRandom(std::initializer_list<Draw> draws) : draws_(draws) {}
    void add(int range, int value) { draws_.push_back({range, value}); }
    int draw(int n) override;
    bool finished() const { return draws_.empty(); }
    std::size_t left() const { return draws_.size(); }

  private:
    std::deque<Draw> draws_;
};
