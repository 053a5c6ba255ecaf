// The terminal console's POSIX back-end: termios raw mode, the signals that stop or end the
// program, and the bytes of standard input and output.

#include "terminal_port.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal state to restore, and the raw state to take again after a stop; shared with
// the signal handlers.
termios savedTermios, rawTermios;
volatile sig_atomic_t rawModeOn = 0;
// A full-screen session holds the terminal: leaving it puts the cursor below the screen.
volatile sig_atomic_t fullScreenHeld = 0;
// Set when the program was continued after a stop: the screen must be drawn again.
volatile sig_atomic_t redrawWanted = 0;

// Colours reset and the cursor shown; when the screen was ours, the cursor goes to a fresh
// line below it, so what the shell writes next stands apart.
void handBackScreen() {
    static const char screenHeld[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
    static const char plain[] = "\x1b[0m\x1b[?25h\r\n";
    const char* text = fullScreenHeld ? screenHeld : plain;
    std::size_t length = fullScreenHeld ? sizeof screenHeld - 1 : sizeof plain - 1;
    if (::write(STDOUT_FILENO, text, length) < 0) {
    }
}

void onFatalSignal(int signalNumber) {
    restoreTerminal();
    handBackScreen();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void onContinue(int) {
    int savedErrno = errno;
    if (rawModeOn) ::tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios);
    redrawWanted = 1;
    errno = savedErrno;
}

// Installed without SA_RESTART, so a read waiting for a key returns and the screen is
// drawn again as soon as the program continues.
void installHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(signalNumber, &action, nullptr);
}

// Ctrl-Z: the terminal goes back as it was found before the program stops; when it
// continues, raw mode returns and the screen is redrawn.
void onStop(int) {
    int savedErrno = errno;
    bool wasRaw = rawModeOn != 0;
    restoreTerminal();
    handBackScreen();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    std::raise(SIGTSTP);
    // Here the program has been continued.
    installHandler(SIGTSTP, onStop);
    if (wasRaw) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios);
        rawModeOn = 1;
    }
    redrawWanted = 1;
    errno = savedErrno;
}

// How long the rest of an escape sequence or of a UTF-8 character is awaited.
constexpr std::chrono::milliseconds restOfKeyWait{50};

// The next byte of input; -1 at its end, or when not waiting and no byte follows soon.
int readByte(bool waiting, const std::function<void()>& continued) {
    for (;;) {
        if (!waiting) {
            pollfd ready{STDIN_FILENO, POLLIN, 0};
            int polled = ::poll(&ready, 1, static_cast<int>(restOfKeyWait.count()));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) return -1;
        }
        unsigned char byte;
        ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) {
            continued();
            continue;
        }
        return -1;
    }
}

} // namespace

bool inputIsTerminal() {
    return ::isatty(STDIN_FILENO) != 0;
}

bool outputIsTerminal() {
    return ::isatty(STDOUT_FILENO) != 0;
}

void catchTerminalExits(bool inputIsTerminal) {
    std::signal(SIGINT, onFatalSignal);
    std::signal(SIGTERM, onFatalSignal);
    std::signal(SIGHUP, onFatalSignal);
    if (inputIsTerminal) {
        installHandler(SIGTSTP, onStop);
        installHandler(SIGCONT, onContinue);
    }
}

void restoreTerminal() {
    if (rawModeOn) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
        rawModeOn = 0;
    }
}

void enterRawMode() {
    ::tcgetattr(STDIN_FILENO, &savedTermios);
    termios raw = savedTermios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawTermios = raw;
    rawModeOn = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

bool rawModeActive() {
    return rawModeOn != 0;
}

void setFullScreenHeld(bool held) {
    fullScreenHeld = held ? 1 : 0;
}

bool takeRedrawWanted() {
    if (!redrawWanted) return false;
    redrawWanted = 0;
    return true;
}

int nextTerminalKey(KeyDecoder& keys, const std::function<void()>& continued) {
    return decodeKey(keys, [&](bool waiting) { return readByte(waiting, continued); });
}

bool keyWaiting() {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

void dropTypedAhead() {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
}

bool writeOutput(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) return false;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
