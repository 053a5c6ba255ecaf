/*
 * Exercises the two console kinds: the in-memory screen, whose cells, cursor and scripted keys can
 * be read back directly, and the terminal console, which can be judged by the bytes it sends to
 * descriptor 1. Two helpers stand in for the outside world: withStandardStreams swaps descriptors
 * 0 and 1 for files, and onATerminal puts a pseudo-terminal behind descriptor 1. Both restore the
 * descriptors before handing back the collected bytes, so a terminal console has to be created and
 * destroyed inside the body they run. terminalScreen replays such bytes into rows of text, which
 * lets the terminal and file outputs be compared by what they show.
 */
#include "console.h"
#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Coordinates are column first, then row, both counted from 1. The nine characters of "P O W E R"
// fill columns 20 to 28, so the "!" lands in 29 and the cursor stops at 30.
TEST(ScreenConsole, WritesCellsWithColoursAndCursor) {
    ScreenConsole screen;
    screen.gotoXY(20, 7);
    screen.setTextColour(12);
    screen.write("P O W E R");
    screen.setBackground(1);
    screen.setTextColour(14);
    screen.write("!");
    EXPECT_EQ(screen.text(20, 7, 10), "P O W E R!");
    EXPECT_EQ(screen.cell(20, 7).colour, 12);
    EXPECT_EQ(screen.cell(29, 7).colour, 14);
    EXPECT_EQ(screen.cell(29, 7).background, 1);
    EXPECT_EQ(screen.column(), 30);
    EXPECT_EQ(screen.cursorRow(), 7);

    // "a" and "b" take columns 79 and 80, and "c" continues at column 1 of row 2.
    screen.gotoXY(79, 1);
    screen.write("abc"); // wraps at the right edge
    EXPECT_EQ(screen.text(79, 1), "ab");
    EXPECT_EQ(screen.text(1, 2, 1), "c");

    // The line end on row 25 moves the whole screen up by one: "bottom" ends on row 24 and the
    // text written on row 7 is now on row 6.
    screen.gotoXY(1, 25);
    screen.writeLine("bottom"); // the screen scrolls
    EXPECT_EQ(screen.text(1, 24, 6), "bottom");
    EXPECT_EQ(screen.text(20, 6, 9), "P O W E R");

    screen.clearScreen();
    EXPECT_EQ(screen.row(6), std::string(80, ' '));
    EXPECT_EQ(screen.column(), 1);
}

TEST(ScreenConsole, ScriptedKeysAndLines) {
    ScreenConsole screen;
    // One script feeds both kinds of read. readLine(4) returns four characters but uses up the
    // line through its CR LF, so " here" is lost and the next key is "x".
    screen.type("yName here\r\nx");
    EXPECT_EQ(screen.readKey(), 'y');
    EXPECT_EQ(screen.readLine(4), "Name");
    EXPECT_EQ(screen.row(1).substr(0, 4), "Name") << "a line read is echoed";
    EXPECT_EQ(screen.readKey(), 'x');
    EXPECT_THROW(screen.readKey(), EndOfInput);
    EXPECT_THROW(screen.readLine(), EndOfInput);
}

// Runs body with standard input reading input and standard output going to a file, then
// gives back what was written.
std::string withStandardStreams(const std::string& input, const std::function<void()>& body) {
    // The scratch folder has to outlive the final read of "out", so it is declared before the
    // descriptors are touched.
    ScratchFolder folder;
    writeFileBytes(folder / "in", input);
    // Text still buffered in stdio belongs to the real output. Unflushed, it could be written
    // after the switch and turn up in the captured file.
    std::fflush(stdout);
    int savedIn = ::dup(0), savedOut = ::dup(1);
    int in = ::open((folder / "in").c_str(), O_RDONLY);
    int out = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    // The descriptors are put back before an exception travels on, so the test framework reports
    // it on the real output and not into the scratch file.
    try {
        body();
    } catch (...) {
        ::dup2(savedIn, 0);
        ::dup2(savedOut, 1);
        throw;
    }
    ::dup2(savedIn, 0);
    ::dup2(savedOut, 1);
    // Descriptors 0 and 1 are the originals again by now; these four are extra copies, and closing
    // them leaves the standard streams open.
    for (int fd : {in, out, savedIn, savedOut})
        ::close(fd);
    // Nothing is flushed here on the body's behalf: what it wrote must have reached descriptor 1
    // before the body returned.
    return readFileBytes(folder / "out");
}

TEST(TerminalConsole, KeysAndLinesFromAPipe) {
    // After the keys "a" and "b" the rest of that line is just CR LF, which reads as an empty
    // line. "line two" is cut to four characters with its tail dropped, and "last" still counts as
    // a line although the input ends without a line end; the next read then throws.
    withStandardStreams("ab\r\nline two\nkeep\nlast", [] {
        std::unique_ptr<Console> console = makeTerminalConsole();
        EXPECT_EQ(console->readKey(), 'a');
        EXPECT_EQ(console->readKey(), 'b');
        EXPECT_EQ(console->readLine(), "") << "the CR before the LF is dropped";
        EXPECT_EQ(console->readLine(4), "line");
        console->flushKeyboard(); // typed-ahead keys are kept when they are a script
        EXPECT_EQ(console->readKey(), 'k');
        EXPECT_EQ(console->readLine(), "eep");
        EXPECT_EQ(console->readLine(), "last");
        EXPECT_THROW(console->readLine(), EndOfInput);
        EXPECT_THROW(console->readKey(), EndOfInput);
    });
}

TEST(TerminalConsole, WritesColoursAndCodePage437AsUtf8) {
    // The escape sequence for a cursor move has the row first, so gotoXY(24, 2) must come out as
    // "2;24". The colours 12 and 2 are expected as the codes 91 and 32 on a background of 40.
    std::string out = withStandardStreams("", [] {
        std::unique_ptr<Console> console = makeTerminalConsole();
        console->gotoXY(24, 2);
        console->setTextColour(12);
        console->write("\xDA\xC4\xBF \xB0\xFF");
        console->setTextColour(2);
        console->writeLine("ok");
    });
    EXPECT_NE(out.find("\x1b[2;24H"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;91;40m"
                       "\u250C\u2500\u2510 \u2591\u00A0"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\x1b[0;32;40mok\r\n"), std::string::npos) << out;
    EXPECT_NE(out.rfind("\x1b[0m"), std::string::npos) << "the terminal's colours are restored";
}

// Plain text goes out in whole words of eight bytes: a byte to translate is found wherever it
// lies in a word, and the plain bytes around it are kept.
TEST(TerminalConsole, EveryByteToTranslateIsFoundWhereverItLies) {
    struct Special {
        char byte;
        std::string out;
    };
    // The space and the tilde are the two ends of printable ASCII and must pass unchanged, while
    // their neighbours 0x1f and 0x7f become "?". A line feed grows into two bytes, which also
    // checks that the output is not assumed to be as long as the input.
    const Special specials[] = {{'\n', "\r\n"}, {'\x01', "?"},  {'\x1f', "?"},
                                {'\x7f', "?"},    {'\xB0', "\u2591"}, {' ', " "},
                                {'~', "~"}};
    for (const Special& special : specials)
        for (std::size_t at = 0; at < 20; ++at) {
            std::string text = "abcdefghijklmnopqrst";
            text[at] = special.byte;
            std::string expected = "abcdefghijklmnopqrst";
            expected.replace(at, 1, special.out);
            std::string out = withStandardStreams("", [&] {
                std::unique_ptr<Console> console = makeTerminalConsole();
                console->write(text);
                // The second write starts at the special byte and has a length of 20 - at, so
                // short texts of 1 to 7 bytes are tried as well. For at = 17 it writes the special
                // byte followed by "st".
                console->write(text.substr(at));
            });
            // Bytes before the special one map one to one, so the same index cuts the expected
            // text correctly. Looking for both writes as one string also proves that nothing comes
            // between them.
            std::string wanted = expected + expected.substr(at);
            EXPECT_NE(out.find(wanted), std::string::npos)
                << "byte " << int(static_cast<unsigned char>(special.byte)) << " at " << at;
        }
}

// What the body writes to standard output when that is a terminal.
std::string onATerminal(const std::function<void()>& body) {
    int master = -1, slave = -1;
    // The text returned here matches none of the caller's expected rows, so a system without
    // pseudo-terminals fails the test visibly.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no terminal";
    // Raw mode keeps the terminal driver from rewriting the output, such as turning LF into CR LF,
    // so the bytes seen are those the console sent.
    termios raw;
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    std::string seen;
    // The terminal's buffer is small: it is read while the body writes.
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            pollfd ready{master, POLLIN, 0};
            // The reader gives up after 200 ms of silence, so the body has to keep writing without
            // a longer pause.
            if (::poll(&ready, 1, 200) <= 0) break;
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
    });
    std::fflush(stdout);
    int savedOut = ::dup(1);
    ::dup2(slave, 1);
    // The console must be gone when the body returns, since descriptor 1 is switched back straight
    // afterwards.
    body();
    ::dup2(savedOut, 1);
    ::close(savedOut);
    ::close(slave);
    // seen belongs to the reader thread until it is joined; reading it earlier would be a data
    // race. The master stays open until then because the thread still polls it.
    reader.join();
    ::close(master);
    return seen;
}

// The 25 rows of 80 places a terminal shows after the bytes: cursor moves, clears and line
// ends act, colours are passed over, a character beyond ASCII shows as '#'.
std::vector<std::string> terminalScreen(const std::string& bytes) {
    std::vector<std::string> rows(25, std::string(80, ' '));
    // The position counts from 1 as in the escape sequences. The column may reach 81, meaning that
    // the row is full and the next character will wrap.
    int column = 1, row = 1;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        unsigned char byte = static_cast<unsigned char>(bytes[at]);
        // The sequence runs up to its first letter. For ESC [14;16H the parameters are "14;16" and
        // the command is "H", giving row 14 and column 16; without a semicolon the cursor goes to
        // 1, 1.
        if (byte == 0x1b && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            std::size_t end = at + 2;
            while (end < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[end])))
                ++end;
            std::string parameters = bytes.substr(at + 2, end - at - 2);
            char command = end < bytes.size() ? bytes[end] : '?';
            if (command == 'H') {
                std::size_t semicolon = parameters.find(';');
                row =
                    semicolon == std::string::npos ? 1 : std::stoi(parameters.substr(0, semicolon));
                column = semicolon == std::string::npos
                             ? 1
                             : std::stoi(parameters.substr(semicolon + 1));
            } else if (command == 'J') {
                // A clear blanks the rows but leaves the cursor where it was.
                rows.assign(25, std::string(80, ' '));
            }
            // This stops on the command letter, and the loop's own increment steps past it.
            at = end;
        } else if (byte == '\r') {
            column = 1;
        } else if (byte == '\n') {
            // A line feed keeps the column; the carriage return sent before it is what goes back
            // to column 1. On row 25 the rows scroll instead.
            if (row < 25)
                ++row;
            else {
                rows.erase(rows.begin());
                rows.push_back(std::string(80, ' '));
            }
        } else if (byte >= 0x80 && byte < 0xC0) {
            // the rest of a UTF-8 character
        } else {
            // The wrap waits for the next character, so a row filled to column 80 does not move
            // the cursor down by itself.
            if (column > 80) {
                column = 1;
                if (row < 25) ++row;
            }
            // The lead byte of a UTF-8 character draws the "#" and its continuation bytes are
            // skipped above, so each character takes one place.
            rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
                byte >= 0x80 ? '#' : static_cast<char>(byte);
            ++column;
        }
    }
    return rows;
}

TEST(TerminalConsole, OnATerminalTheLatestScreenIsDrawnWithoutEveryWrite) {
    const int writes = 20000;
    // The same drawing runs against both kinds of output. The counter is rewritten in place at
    // column 16 of row 14, so just its last value should remain on a screen.
    auto night = [&](Console& console) {
        console.clearScreen();
        console.setTextColour(13);
        console.write("\xDA\xC4 Working");
        for (int i = 1; i <= writes; ++i) {
            console.gotoXY(16, 14);
            console.setTextColour(14);
            console.write(std::to_string(i) + "     ");
        }
        console.gotoXY(1, 24);
        console.writeLine("the end");
    };
    // The temporary console is destroyed at the end of the call, still inside the body, so its
    // last output goes to the terminal.
    std::string shown = onATerminal([&] { night(*makeTerminalConsole()); });
    std::vector<std::string> screen = terminalScreen(shown);
    EXPECT_EQ(screen[0].substr(0, 10), "## Working");
    EXPECT_EQ(screen[13].substr(15, 10), "20000     ") << "the last write is shown";
    // The line end on row 24 moves to row 25 without scrolling, so the rows checked above keep
    // their places.
    EXPECT_EQ(screen[23].substr(0, 8), "the end ");

    // Into a file every write stays in the stream.
    std::string logged = withStandardStreams("", [&] { night(*makeTerminalConsole()); });
    EXPECT_NE(logged.find("19999     "), std::string::npos);
    // Both byte streams must replay to the same picture, although the one for the terminal is less
    // than a tenth as long.
    EXPECT_EQ(terminalScreen(logged), screen);
    EXPECT_LT(shown.size(), logged.size() / 10) << shown.size() << " bytes on the terminal";
}

} // namespace
