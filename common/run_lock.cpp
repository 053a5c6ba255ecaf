// The run lock's part that is the same on every system; its back-ends are
// posix_run_lock.cpp and windows_run_lock.cpp.

#include "run_lock.h"

#include "io_error.h"

#include <string>

const char* const runLockFile = "brevock.lck";

RunLock::~RunLock() {
    release();
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(other.fd_), folders_(std::move(other.folders_)) {
    other.fd_ = -1;
    other.folders_.clear();
}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        folders_ = std::move(other.folders_);
        other.fd_ = -1;
        other.folders_.clear();
    }
    return *this;
}

std::string holderNamedIn(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? "another run" : printableText(text);
}
