// A program killed or interrupted while it waits at the terminal must hand the terminal back
// as it found it: echo and line editing on.

#include "sample_world.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads from the terminal's master side until text appears or two seconds pass.
bool waitForText(int master, const std::string& text, std::string& seen) {
    for (int tries = 0; tries < 40 && seen.find(text) == std::string::npos; ++tries) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        char buffer[512];
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen.find(text) != std::string::npos;
}

bool waitForRawMode(int master) {
    for (int tries = 0; tries < 200; ++tries) {
        termios now;
        ::tcgetattr(master, &now);
        if ((now.c_lflag & (ICANON | ECHO)) == 0) return true;
        ::usleep(10000);
    }
    return false;
}

TEST(TerminalRestore, SignalWhileReadingALineRestoresTheTerminal) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        ScratchFolder folder;
        SampleWorld world = makeSampleWorld(folder.path());
        std::string binary = std::string(BREVOCK_BIN_DIR) + "/orvane";
        int master = -1;
        pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::chdir(world.engineDirectory.c_str()) != 0) ::_exit(126);
            ::execl(binary.c_str(), binary.c_str(), "1", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string seen;
        ASSERT_TRUE(waitForText(master, "What will his/her name be? > ", seen)) << seen;
        // The prompt may show a moment before the line is read: wait for raw mode, so the
        // signal comes while the line is being read.
        EXPECT_TRUE(waitForRawMode(master)) << "raw while a line is edited";

        ::kill(child, signalNumber);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        termios after;
        ::tcgetattr(master, &after);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO))
            << "signal " << signalNumber;
        ::close(master);
        EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(), 5u)
            << "nothing was added";
    }
}

} // namespace
