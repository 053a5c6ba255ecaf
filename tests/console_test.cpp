#include "console.h"
#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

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

    screen.gotoXY(79, 1);
    screen.write("abc"); // wraps at the right edge
    EXPECT_EQ(screen.text(79, 1), "ab");
    EXPECT_EQ(screen.text(1, 2, 1), "c");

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
    ScratchFolder folder;
    writeFileBytes(folder / "in", input);
    std::fflush(stdout);
    int savedIn = ::dup(0), savedOut = ::dup(1);
    int in = ::open((folder / "in").c_str(), O_RDONLY);
    int out = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    try {
        body();
    } catch (...) {
        ::dup2(savedIn, 0);
        ::dup2(savedOut, 1);
        throw;
    }
    ::dup2(savedIn, 0);
    ::dup2(savedOut, 1);
    for (int fd : {in, out, savedIn, savedOut})
        ::close(fd);
    return readFileBytes(folder / "out");
}

TEST(TerminalConsole, KeysAndLinesFromAPipe) {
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

} // namespace
