#include "console.h"

#include "code_page.h"
#include "io_error.h"
#include "keys.h"
#include "terminal_port.h"
#include "text_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// PC colour numbers 0 to 7 in ANSI order.
const int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The escape sequence of a text colour (0 to 15) on a background (0 to 7): always ten bytes,
// so it is put together in place, as cheap as a copy from a table and nothing to build at
// start-up.
void appendColourEscape(std::string& out, int colour, int background) {
    int foreground = colour < 8 ? 30 + ansiOfPc[colour] : 90 + ansiOfPc[colour - 8];
    char escape[] = "\x1b[0;FF;4Bm";
    escape[4] = static_cast<char>('0' + foreground / 10);
    escape[5] = static_cast<char>('0' + foreground % 10);
    escape[8] = static_cast<char>('0' + ansiOfPc[background]);
    out.append(escape, sizeof escape - 1);
}

// Puts a number's digits at `at`, returns the end. A night moves the cursor a hundred
// thousand times, each move two numbers of one or two digits: those are written directly.
char* putNumber(char* at, int number) {
    if (number >= 0 && number < 100) {
        if (number >= 10) *at++ = static_cast<char>('0' + number / 10);
        *at++ = static_cast<char>('0' + number % 10);
        return at;
    }
    return std::to_chars(at, at + 11, number).ptr;
}

// The bytes that go out as they are: plain ASCII but the line end; into a file or a pipe not
// the control characters either. A status screen night writes megabytes, byte by byte
// through this table.
struct PlainBytes {
    bool toTerminal[256], toStream[256];
    PlainBytes() {
        for (int byte = 0; byte < 256; ++byte) {
            toTerminal[byte] = byte != '\n' && byte < 0x80;
            toStream[byte] = toTerminal[byte] && byte >= 32 && byte != 127;
        }
    }
};
const PlainBytes plainBytes;

// The first byte from `at` on that is in a word of eight holding one that is not plain: whole
// words of plain text are passed over at once, every byte of the word tested together.
std::size_t pastPlainWords(std::string_view text, std::size_t at, bool toStream) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto anyBelow = [](std::uint64_t word, std::uint64_t limit) {
        return (word - ones * limit) & ~word & highs;
    };
    while (at + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        std::uint64_t notPlain = word & highs;
        if (toStream)
            notPlain |= anyBelow(word, 0x20) | anyBelow(word ^ (ones * 0x7f), 1);
        else
            notPlain |= anyBelow(word ^ (ones * '\n'), 1);
        if (notPlain != 0) break;
        at += sizeof word;
    }
    return at;
}

// Raw mode for the length of one read; restored on every way out of the scope. Inside a
// full-screen session the terminal is raw already and stays so.
class RawMode {
  public:
    explicit RawMode(bool terminal) : active_(terminal && !rawModeActive()) {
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
    TerminalConsole() : inputIsTerminal_(inputIsTerminal()), outputIsTerminal_(outputIsTerminal()) {
        out_.reserve(outputBuffered + 4096);
        catchTerminalExits(inputIsTerminal_);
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
        const bool* plain = outputIsTerminal_ ? plainBytes.toTerminal : plainBytes.toStream;
        std::size_t run = 0;
        for (std::size_t at = pastPlainWords(text, 0, !outputIsTerminal_); at < text.size(); ++at) {
            unsigned char byte = static_cast<unsigned char>(text[at]);
            if (plain[byte]) continue;
            out_.append(text.substr(run, at - run));
            if (byte == '\n')
                out_ += "\r\n";
            else if (byte < 0x80)
                out_ += '?'; // a control character into a stream
            else
                appendCp437AsUtf8(out_, byte);
            run = at + 1;
            at = pastPlainWords(text, run, !outputIsTerminal_) - 1;
        }
        out_.append(text.substr(run));
        if (out_.size() > outputBuffered) writeOut();
    }
    // Raw mode starts before the prompt goes out: once the prompt shows, keys are read raw.
    int readKey() override {
        RawMode raw(inputIsTerminal_);
        flushShowingCursor();
        int key = nextKey();
        if (key < 0) throw EndOfInput{};
        return key;
    }
    bool keyPressed() override {
        flushShowingCursor();
        RawMode raw(inputIsTerminal_);
        if (!keys_.ahead.empty()) return true;
        return keyWaiting();
    }
    // A line typed at the terminal is echoed and Enter ends it; a piped line ends at a line
    // feed. Either way only text keys enter it.
    std::string readLine(std::size_t maxLength, std::string_view typedAlready) override {
        RawMode raw(inputIsTerminal_);
        flushShowingCursor();
        std::string line = cutText(typedAlready, maxLength);
        bool any = !line.empty();
        for (;;) {
            int key = nextKey();
            if (key < 0) {
                if (!any) throw EndOfInput{};
                break;
            }
            any = true;
            LineKey action = lineKeyAction(key, line.size(), maxLength, inputIsTerminal_);
            if (action == LineKey::end) break;
            if (action == LineKey::erase && !line.empty()) {
                line.pop_back();
                if (inputIsTerminal_) eraseBack();
            } else if (action == LineKey::add) {
                line += static_cast<char>(key);
                if (inputIsTerminal_) write(std::string(1, static_cast<char>(key)));
            } else if (key == keyRefused && inputIsTerminal_) {
                out_ += '\a';
            }
            if (inputIsTerminal_) flush();
        }
        if (inputIsTerminal_) {
            write("\n");
            flush();
        }
        return line;
    }
    void flushKeyboard() override {
        if (inputIsTerminal_) dropTypedAhead();
    }
    void flush() override {
        if (shadowed_) draw();
        writeOut();
    }
    bool frameDue() override {
        return shadowed_ && std::chrono::steady_clock::now() - lastDrawn_ >= drawInterval;
    }
    void beginFullScreen() override {
        if (fullScreen_) return;
        fullScreen_ = true;
        setFullScreenHeld(outputIsTerminal_);
        if (inputIsTerminal_ && !rawModeActive()) enterRawMode();
    }
    // The last screen stays; the cursor goes to a fresh line below it with the colours reset,
    // and from then on output goes straight out, so a report written after it stays visible.
    void endFullScreen() override {
        restoreTerminal();
        if (shadowed_) draw();
        showCursor();
        if (fullScreen_ && shadowed_) {
            out_ += "\x1b[0m";
            moveTo(1, screenRows);
            out_ += "\r\n";
            shadowed_ = false;
            coloured_ = false;
        }
        fullScreen_ = false;
        setFullScreenHeld(false);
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
        // Nobody reads the screen any more (a closed pipe): the run goes on without it.
        if (!screenGone_ && !writeOutput(out_)) screenGone_ = true;
        out_.clear();
    }
    int nextKey() {
        redrawIfContinued();
        return nextTerminalKey(keys_, [this] { redrawIfContinued(); });
    }
    // After a stop the terminal may show anything: the whole screen is sent again.
    void redrawIfContinued() {
        if (!takeRedrawWanted()) return;
        if (!shadowed_) return;
        clearPending_ = true;
        clearColours_ = ScreenCell{};
        cursorHidden_ = false;
        draw();
        writeOut();
    }
    void applyColours() {
        coloured_ = true;
        if (!shadowed_) appendColourEscape(out_, colour_, background_);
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
            appendCp437AsUtf8(out_, byte);
        else
            out_ += byte < 0x20 ? ' ' : c;
    }
    // Sends the terminal the places that changed since it was last drawn, then puts its
    // cursor and colour where the program left them.
    void draw() {
        if (clearPending_) {
            appendColourEscape(out_, clearColours_.colour, clearColours_.background);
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
                    appendColourEscape(out_, colour, background);
                }
                appendCharacter(want.character);
                has = want;
                atColumn = column + 1;
                atRow = column < screenColumns ? row : 0;
            }
        }
        moveTo(column_, row_);
        appendColourEscape(out_, colour_, background_);
        lastDrawn_ = std::chrono::steady_clock::now();
    }
    void moveTo(int column, int row) {
        char move[28] = {'\x1b', '['};
        char* end = putNumber(move + 2, row);
        *end++ = ';';
        end = putNumber(end, column);
        *end++ = 'H';
        out_.append(move, end);
    }
    // Takes back the character before the cursor of a line being typed; at the start of a row
    // that character is at the end of the row above.
    void eraseBack() {
        if (!shadowed_) {
            out_ += "\b \b";
            return;
        }
        if (column_ == 1) {
            if (row_ == 1) return;
            --row_;
            column_ = screenColumns + 1;
        }
        --column_;
        cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
            currentBlank();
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
    bool screenGone_ = false;
    // The shadow copy: what the program wrote, and what the terminal shows.
    ScreenCells cells_{}, shown_{};
    int column_ = 1, row_ = 1;
    bool clearPending_ = false;
    ScreenCell clearColours_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    KeyDecoder keys_;
};

} // namespace

std::unique_ptr<Console> makeTerminalConsole() {
    return std::make_unique<TerminalConsole>();
}
