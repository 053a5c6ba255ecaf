#include "console.h"

#include "io_error.h"
#include "text_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Unicode of the code page 437 bytes 128 to 255.
const char16_t cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// PC colour numbers 0 to 7 in ANSI order.
const int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The terminal state to restore; shared with the signal handler.
termios savedTermios;
volatile sig_atomic_t rawModeActive = 0;

void restoreTerminal() {
    if (rawModeActive) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
        rawModeActive = 0;
    }
}

void onFatalSignal(int signalNumber) {
    restoreTerminal();
    static const char reset[] = "\x1b[0m\x1b[?25h\r\n";
    if (::write(STDOUT_FILENO, reset, sizeof reset - 1) < 0) {
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void enterRawMode() {
    ::tcgetattr(STDIN_FILENO, &savedTermios);
    termios raw = savedTermios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawModeActive = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// Raw mode for the length of one read; restored on every way out of the scope. Inside a
// full-screen session the terminal is raw already and stays so.
class RawMode {
  public:
    explicit RawMode(bool terminal) : active_(terminal && !rawModeActive) {
        if (active_) enterRawMode();
    }
    ~RawMode() {
        if (active_) restoreTerminal();
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

  private:
    bool active_;
};

class TerminalConsole : public Console {
  public:
    TerminalConsole() : inputIsTerminal_(::isatty(STDIN_FILENO) != 0) {
        std::signal(SIGINT, onFatalSignal);
        std::signal(SIGTERM, onFatalSignal);
        std::signal(SIGHUP, onFatalSignal);
    }
    ~TerminalConsole() override { endFullScreen(); }

    void clearScreen() override {
        applyColours();
        if (fullScreen_) {
            out_ += "\x1b[?25l";
            cursorHidden_ = true;
        }
        out_ += "\x1b[2J\x1b[H";
    }
    void gotoXY(int column, int row) override {
        out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    }
    void setTextColour(int colour) override {
        colour_ = colour & 15;
        applyColours();
    }
    void setBackground(int colour) override {
        background_ = colour & 7;
        applyColours();
    }
    void write(std::string_view text) override {
        for (char c : text) {
            unsigned char byte = static_cast<unsigned char>(c);
            if (c == '\n')
                out_ += "\r\n";
            else if (byte >= 0x80)
                appendUtf8(out_, cp437High[byte - 0x80]);
            else
                out_ += c;
        }
        if (out_.size() > 16384) flush();
    }
    // Raw mode comes before the prompt is flushed, so nothing typed after seeing it echoes.
    int readKey() override {
        RawMode raw(inputIsTerminal_);
        showCursor();
        flush();
        unsigned char byte;
        if (!readByte(byte)) throw EndOfInput{};
        return byte;
    }
    bool keyPressed() override {
        showCursor();
        flush();
        RawMode raw(inputIsTerminal_);
        pollfd waiting{STDIN_FILENO, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }
    std::string readLine(std::size_t maxLength, std::string_view typedAlready) override {
        RawMode raw(inputIsTerminal_);
        showCursor();
        flush();
        std::string line = cutText(typedAlready, maxLength);
        return inputIsTerminal_ ? editLine(maxLength, line) : pipedLine(maxLength, line);
    }
    void flushKeyboard() override {
        if (inputIsTerminal_) ::tcflush(STDIN_FILENO, TCIFLUSH);
    }
    void flush() override {
        std::size_t done = 0;
        while (done < out_.size()) {
            ssize_t n = ::write(STDOUT_FILENO, out_.data() + done, out_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        out_.clear();
    }
    void beginFullScreen() override {
        if (fullScreen_) return;
        fullScreen_ = true;
        if (inputIsTerminal_ && !rawModeActive) enterRawMode();
    }
    void endFullScreen() override {
        restoreTerminal();
        showCursor();
        fullScreen_ = false;
        if (coloured_) out_ += "\x1b[0m";
        coloured_ = false;
        flush();
    }

  private:
    void showCursor() {
        if (!cursorHidden_) return;
        out_ += "\x1b[?25h";
        cursorHidden_ = false;
    }
    bool readByte(unsigned char& byte) {
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, &byte, 1);
            if (n == 1) return true;
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
    }
    void applyColours() {
        coloured_ = true;
        int foreground = colour_ < 8 ? 30 + ansiOfPc[colour_] : 90 + ansiOfPc[colour_ - 8];
        int background = 40 + ansiOfPc[background_];
        out_ += "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) + "m";
    }
    // A line typed at the terminal: echo, backspace, Enter ends it.
    std::string editLine(std::size_t maxLength, std::string line) {
        for (;;) {
            unsigned char byte;
            if (!readByte(byte)) {
                if (line.empty()) throw EndOfInput{};
                break;
            }
            if (byte == '\r' || byte == '\n') break;
            if (byte == 8 || byte == 127) {
                if (!line.empty()) {
                    line.pop_back();
                    out_ += "\b \b";
                    flush();
                }
                continue;
            }
            if (byte < 32 || line.size() >= maxLength) continue;
            line += static_cast<char>(byte);
            write(std::string_view(reinterpret_cast<const char*>(&byte), 1));
            flush();
        }
        out_ += "\r\n";
        flush();
        return line;
    }
    // A line of piped input: ends at LF, a CR before it is dropped.
    std::string pipedLine(std::size_t maxLength, std::string line) {
        bool any = !line.empty();
        unsigned char byte;
        while (readByte(byte)) {
            any = true;
            if (byte == '\n') break;
            line += static_cast<char>(byte);
        }
        if (!any) throw EndOfInput{};
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > maxLength) line.resize(maxLength);
        return line;
    }

    bool inputIsTerminal_;
    bool coloured_ = false;
    bool fullScreen_ = false;
    bool cursorHidden_ = false;
    int colour_ = 7, background_ = 0;
    std::string out_;
};

} // namespace

std::unique_ptr<Console> makeTerminalConsole() {
    return std::make_unique<TerminalConsole>();
}
