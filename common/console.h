#pragma once
// The text console of all four programs: an 80 x 25 screen, 16 text colours, keys and lines.
// Two back-ends: the real terminal, and an in-memory screen for tests.

#include "keys.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

constexpr int screenColumns = 80;
constexpr int screenRows = 25;

class Console {
  public:
    virtual ~Console() = default;
    virtual void clearScreen() = 0;
    // Columns and rows count from 1.
    virtual void gotoXY(int column, int row) = 0;
    virtual void setTextColour(int colour) = 0; // 0 to 15
    virtual void setBackground(int colour) = 0; // 0 or 1
    // Bytes of code page 437; "\n" ends the line.
    virtual void write(std::string_view text) = 0;
    void writeLine(std::string_view text = {}) {
        write(text);
        write("\n");
    }
    // One whole key without echo: a code page 437 byte, or one of the special keys (an arrow,
    // a function key, a refused character); throws EndOfInput when input has ended.
    virtual int readKey() = 0;
    virtual bool keyPressed() = 0;
    // A line of at most maxLength characters with echo and backspace, holding text keys
    // only (no control characters, no escape sequences); throws EndOfInput
    // when input ended before anything was typed. typedAlready is text the caller has
    // already shown at the cursor as the line's start: it counts as typed, and backspace
    // can take it away like any other key.
    virtual std::string readLine(std::size_t maxLength = 255,
                                 std::string_view typedAlready = {}) = 0;
    // Drops keys typed ahead (on a terminal only: scripted input is never thrown away).
    virtual void flushKeyboard() = 0;
    // Sends what is buffered to the screen.
    virtual void flush() {}
    // True when a frame would reach the screen now: on a terminal at most about 30 times a
    // second. A file, a pipe and the in-memory screen never ask for one, so a writer that keeps
    // its changes back writes there only at its own ends and the stream stays the same
    // however fast the machine is.
    virtual bool frameDue() { return false; }
    // A full-screen session (the editor): on a terminal, keys stay raw between reads so
    // nothing typed during a redraw is echoed into the screen, and the cursor is hidden from
    // a clear until the next read. endFullScreen hands the terminal back.
    virtual void beginFullScreen() {}
    virtual void endFullScreen() {}
};

// Holds a full-screen session for its scope, so every way out restores the terminal.
class FullScreenSession {
  public:
    explicit FullScreenSession(Console& console) : console_(console) { console_.beginFullScreen(); }
    ~FullScreenSession() { console_.endFullScreen(); }
    FullScreenSession(const FullScreenSession&) = delete;
    FullScreenSession& operator=(const FullScreenSession&) = delete;

  private:
    Console& console_;
};

// The real terminal: ANSI escapes, code page 437 shown as UTF-8, raw mode only while a key
// or a line is read (for a whole full-screen session when one is held).
std::unique_ptr<Console> makeTerminalConsole();

// The in-memory screen for tests.
class ScreenConsole : public Console {
  public:
    struct Cell {
        char character = ' ';
        int colour = 7;
        int background = 0;
    };

    ScreenConsole();
    void clearScreen() override;
    void gotoXY(int column, int row) override;
    void setTextColour(int colour) override { colour_ = colour; }
    void setBackground(int colour) override { background_ = colour; }
    void write(std::string_view text) override;
    int readKey() override;
    bool keyPressed() override { return !input_.empty() || !keys_.ahead.empty(); }
    std::string readLine(std::size_t maxLength = 255, std::string_view typedAlready = {}) override;
    void flushKeyboard() override {}

    // Scripted keys, read as the terminal reads them: escape sequences and UTF-8 characters
    // are whole keys; a line ends at "\n" and other control bytes stay out of it; 8 and 127
    // are backspace in a line.
    void type(std::string_view keys) { input_.insert(input_.end(), keys.begin(), keys.end()); }
    bool inputLeft() const { return !input_.empty() || !keys_.ahead.empty(); }

    const Cell& cell(int column, int row) const;
    // The characters of a row from column on (length characters, or to the row's end).
    std::string text(int column, int row, int length = -1) const;
    std::string row(int row) const { return text(1, row); }
    int column() const { return column_; }
    int cursorRow() const { return row_; }
    int colour() const { return colour_; }
    // Everything written since the start, with "\n" at line ends and "\f" for a clear.
    const std::string& transcript() const { return transcript_; }

  private:
    void put(char character);
    void newLine();
    int nextKey();
    std::array<std::array<Cell, screenColumns>, screenRows> cells_;
    int column_ = 1, row_ = 1, colour_ = 7, background_ = 0;
    std::deque<char> input_;
    KeyDecoder keys_;
    std::string transcript_;
};
