#pragma once
// One run at a time: a night, its taking back, the editor's save of the player file and the
// generator's appends each hold an advisory lock on one file in the engine's directory and on
// that directory itself, and the night on the game's directory as well: a lock file removed
// meanwhile, or a second engine directory naming the same game, does not let a second run in.
// The file names the holder (process number and program) for whoever finds it taken.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The lock file's name in the engine's directory.
extern const char* const runLockFile;

// Held until destroyed (or the process ends, which a kill does too).
class RunLock {
  public:
    RunLock() = default;
    ~RunLock();
    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool held() const { return fd_ >= 0; }
    void release();

  private:
    friend RunLock takeRunLock(const std::string&, const std::string&,
                               const std::function<void(const std::string&)>&);
    friend void lockGameDirectory(RunLock&, const std::string&,
                                  const std::function<void(const std::string&)>&);
    // A file number and the directories locked, held open (on Windows: the lock file's
    // handle and the directories' mutexes).
    std::intptr_t fd_ = -1;
    std::vector<std::intptr_t> folders_;
};

// The holder a lock file's text names, fit for a terminal ("another run" for none).
std::string holderNamedIn(std::string text);

// Takes the lock for program. When another run holds it: without `waiting`, stops at once
// with ProgramExit{exitLocked} naming the holder, having changed nothing; with it, calls
// waiting (with the holder's text) once and then waits until the lock is free.
RunLock takeRunLock(const std::string& engineDirectory, const std::string& program,
                    const std::function<void(const std::string& holder)>& waiting = nullptr);
// Adds the game's directory to a lock held, in the same way; nothing when it is the engine's
// own or missing (the run then stops at its missing player file).
void lockGameDirectory(RunLock& lock, const std::string& gameDirectory,
                       const std::function<void(const std::string& holder)>& waiting = nullptr);
