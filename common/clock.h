#pragma once
// The time of day behind one small interface, so tests can fix the date a run sees.

#include <ctime>

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::time_t now() = 0;
};

class SystemClock : public Clock {
  public:
    std::time_t now() override { return std::time(nullptr); }
};

// A clock that stands still: a test's, or a run's that has read the system clock once so a
// night that crosses midnight keeps one date.
class FixedClock : public Clock {
  public:
    explicit FixedClock(std::time_t moment) : moment_(moment) {}
    std::time_t now() override { return moment_; }

  private:
    std::time_t moment_;
};
