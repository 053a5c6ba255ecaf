#include "console.h"

#include "io_error.h"
#include "text_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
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

// The escape sequence of every text colour (0 to 15) on every background (0 to 7), built
// once: a status screen night sets colours tens of thousands of times.
struct ColourEscapes {
    std::string of[16][8];
    ColourEscapes() {
        for (int colour = 0; colour < 16; ++colour)
            for (int background = 0; background < 8; ++background) {
                int foreground = colour < 8 ? 30 + ansiOfPc[colour] : 90 + ansiOfPc[colour - 8];
                of[colour][background] = "\x1b[0;" + std::to_string(foreground) + ";" +
                                         std::to_string(40 + ansiOfPc[background]) + "m";
            }
    }
};
const ColourEscapes colourEscapes;

// Appends a small positive number's digits without building a string.
void appendNumber(std::string& out, int number) {
    char digits[12];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, end);
}

// The cursor move to every place of the screen, built once.
struct CursorMoves {
    std::string to[screenRows][screenColumns];
    CursorMoves() {
        for (int row = 1; row <= screenRows; ++row)
            for (int column = 1; column <= screenColumns; ++column) {
                std::string& move = to[row - 1][column - 1];
                move = "\x1b[";
                appendNumber(move, row);
                move += ';';
                appendNumber(move, column);
                move += 'H';
            }
    }
};
const CursorMoves cursorMoves;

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

// What one place of the screen holds.
struct ScreenCell {
    char character = ' ';
    std::uint8_t colour = 7, background = 0;
    bool operator==(const ScreenCell&) const = default;
};
using ScreenCells = std::array<std::array<ScreenCell, screenColumns>, screenRows>;

// On a terminal, once the program has cleared it, the screen is kept in a shadow copy and
// drawn from it at most about 30 times a second, so a night's tens of thousands of field writes
// cost the terminal only what it can show; every flush, key read and the end of the program draw
// the latest state. Into a pipe or a file every write stays in the stream, as a log of the night is
// read later.
constexpr std::chrono::milliseconds drawInterval{33};

class TerminalConsole : public Console {
  public:
    TerminalConsole()
        : inputIsTerminal_(::isatty(STDIN_FILENO) != 0),
          outputIsTerminal_(::isatty(STDOUT_FILENO) != 0) {
        out_.reserve(outputBuffered + 4096);
        std::signal(SIGINT, onFatalSignal);
        std::signal(SIGTERM, onFatalSignal);
        std::signal(SIGHUP, onFatalSignal);
    }
    ~TerminalConsole() override { endFullScreen(); }

    void clearScreen() override {
        // In a full-screen session the cursor stays hidden while the screen is redrawn.
        if (fullScreen_ && !cursorHidden_) {
            out_ += "\x1b[?25l";
            cursorHidden_ = true;
        }
        // Until the first clear the terminal holds what was there before, so lines go out
        // as they come; from then on the whole screen is ours.
        if (outputIsTerminal_ && !shadowed_) {
            writeOut();
            shadowed_ = true;
        }
        if (shadowed_) {
            coloured_ = true;
            for (auto& line : cells_)
                line.fill(currentBlank());
            column_ = row_ = 1;
            clearPending_ = true;
            clearColours_ = currentBlank();
            return;
        }
        applyColours();
        out_ += "\x1b[2J\x1b[H";
    }
    void gotoXY(int column, int row) override {
        if (shadowed_) {
            column_ = std::clamp(column, 1, screenColumns);
            row_ = std::clamp(row, 1, screenRows);
            return;
        }
        moveTo(column, row);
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
        if (shadowed_) {
            for (char c : text)
                putInShadow(c);
            if (std::chrono::steady_clock::now() - lastDrawn_ >= drawInterval) flush();
            return;
        }
        // Plain ASCII goes out in runs; line ends and code page 437 bytes are translated. Into
        // a file or a pipe (cron's mail, a log read later) a control character in a name
        // would act on whoever reads it: it goes out as "?".
        std::size_t run = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            unsigned char byte = static_cast<unsigned char>(text[at]);
            bool control = !outputIsTerminal_ && byte != '\n' && (byte < 32 || byte == 127);
            if (byte != '\n' && byte < 0x80 && !control) continue;
            out_.append(text.substr(run, at - run));
            if (byte == '\n')
                out_ += "\r\n";
            else if (control)
                out_ += '?';
            else
                appendUtf8(out_, cp437High[byte - 0x80]);
            run = at + 1;
        }
        out_.append(text.substr(run));
        if (out_.size() > outputBuffered) writeOut();
    }
    // Raw mode starts before the prompt goes out: once the prompt shows, keys are read raw.
    int readKey() override {
        RawMode raw(inputIsTerminal_);
        flushShowingCursor();
        unsigned char byte;
        if (!readByte(byte)) throw EndOfInput{};
        return byte;
    }
    bool keyPressed() override {
        flushShowingCursor();
        RawMode raw(inputIsTerminal_);
        pollfd waiting{STDIN_FILENO, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }
    std::string readLine(std::size_t maxLength, std::string_view typedAlready) override {
        RawMode raw(inputIsTerminal_);
        flushShowingCursor();
        std::string line = cutText(typedAlready, maxLength);
        return inputIsTerminal_ ? editLine(maxLength, line) : pipedLine(maxLength, line);
    }
    void flushKeyboard() override {
        if (inputIsTerminal_) ::tcflush(STDIN_FILENO, TCIFLUSH);
    }
    void flush() override {
        if (shadowed_) draw();
        writeOut();
    }
    void beginFullScreen() override {
        if (fullScreen_) return;
        fullScreen_ = true;
        if (inputIsTerminal_ && !rawModeActive) enterRawMode();
    }
    void endFullScreen() override {
        restoreTerminal();
        if (shadowed_) draw();
        showCursor();
        fullScreen_ = false;
        if (coloured_) out_ += "\x1b[0m";
        coloured_ = false;
        writeOut();
    }

  private:
    // Before a read the latest screen goes out, then the cursor shows where the key lands.
    void flushShowingCursor() {
        if (shadowed_) draw();
        showCursor();
        writeOut();
    }
    void showCursor() {
        if (!cursorHidden_) return;
        out_ += "\x1b[?25h";
        cursorHidden_ = false;
    }
    void writeOut() {
        std::size_t done = 0;
        while (done < out_.size()) {
            ssize_t n = ::write(STDOUT_FILENO, out_.data() + done, out_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        out_.clear();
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
        if (!shadowed_) out_ += colourEscapes.of[colour_][background_];
    }

    ScreenCell currentBlank() const {
        return {' ', static_cast<std::uint8_t>(colour_), static_cast<std::uint8_t>(background_)};
    }
    void shadowNewLine() {
        column_ = 1;
        if (row_ < screenRows) {
            ++row_;
            return;
        }
        std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
        cells_.back().fill(currentBlank());
    }
    void putInShadow(char c) {
        if (c == '\n') {
            shadowNewLine();
        } else if (c == '\r') {
            column_ = 1;
        } else {
            ScreenCell& cell =
                cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)];
            cell = currentBlank();
            cell.character = c;
            if (column_ == screenColumns)
                shadowNewLine();
            else
                ++column_;
        }
    }
    void appendCharacter(char c) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            appendUtf8(out_, cp437High[byte - 0x80]);
        else
            out_ += byte < 0x20 ? ' ' : c;
    }
    // Sends the terminal the places that changed since it was last drawn, then puts its
    // cursor and colour where the program left them.
    void draw() {
        if (clearPending_) {
            out_ += colourEscapes.of[clearColours_.colour][clearColours_.background];
            out_ += "\x1b[2J";
            for (auto& line : shown_)
                line.fill(clearColours_);
            clearPending_ = false;
        }
        int atColumn = 0, atRow = 0, colour = -1, background = -1;
        for (int row = 1; row <= screenRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) {
                const ScreenCell& want =
                    cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
                ScreenCell& has =
                    shown_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
                if (want == has) continue;
                if (column != atColumn || row != atRow) moveTo(column, row);
                if (want.colour != colour || want.background != background) {
                    colour = want.colour;
                    background = want.background;
                    out_ += colourEscapes.of[colour][background];
                }
                appendCharacter(want.character);
                has = want;
                atColumn = column + 1;
                atRow = column < screenColumns ? row : 0;
            }
        }
        moveTo(column_, row_);
        out_ += colourEscapes.of[colour_][background_];
        lastDrawn_ = std::chrono::steady_clock::now();
    }
    void moveTo(int column, int row) {
        if (row >= 1 && row <= screenRows && column >= 1 && column <= screenColumns) {
            out_ += cursorMoves.to[row - 1][column - 1];
            return;
        }
        out_ += "\x1b[";
        appendNumber(out_, row);
        out_ += ';';
        appendNumber(out_, column);
        out_ += 'H';
    }
    // Takes back the character before the cursor of a line being typed.
    void eraseBack() {
        if (!shadowed_) {
            out_ += "\b \b";
            return;
        }
        if (column_ == 1) return;
        --column_;
        cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
            currentBlank();
    }
    // A line typed at the terminal in raw mode: echo, backspace, Enter ends it.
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
                    eraseBack();
                    flush();
                }
                continue;
            }
            if (byte < 32 || line.size() >= maxLength) continue;
            line += static_cast<char>(byte);
            write(std::string_view(reinterpret_cast<const char*>(&byte), 1));
            flush();
        }
        write("\n");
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

    static constexpr std::size_t outputBuffered = 16384;
    bool inputIsTerminal_;
    bool outputIsTerminal_;
    bool shadowed_ = false;
    bool coloured_ = false;
    bool fullScreen_ = false;
    bool cursorHidden_ = false;
    int colour_ = 7, background_ = 0;
    std::string out_;
    // The shadow copy: what the program wrote, and what the terminal shows.
    ScreenCells cells_{}, shown_{};
    int column_ = 1, row_ = 1;
    bool clearPending_ = false;
    ScreenCell clearColours_;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

} // namespace

std::unique_ptr<Console> makeTerminalConsole() {
    return std::make_unique<TerminalConsole>();
}
