// brevedit at a pseudo-terminal, with keys as a keyboard sends them: arrows as escape
// sequences, typed characters as UTF-8, Ctrl-Z and Ctrl-C as the terminal's signals.

#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What a terminal of 80 columns shows after the program's output: cursor moves, clears,
// line ends, backspace and UTF-8; rows past the bottom scroll the screen.
struct TerminalScreen {
    // The editor draws 25 rows; the rows beyond them let the tests see what is printed below its
    // screen without scrolling.
    static constexpr int rows = 30;
    // One cell per code point, so a UTF-8 character takes one column. row and column count from 1,
    // the vectors from 0.
    std::vector<std::u32string> cells = std::vector<std::u32string>(rows, std::u32string(80, ' '));
    int row = 1, column = 1;
    // Set when column 80 has been filled: the cursor stays on 80 and the next character, not this
    // one, moves to the new row.
    bool wrapPending = false;

    // Leaves column alone, as a bare line feed does; in the last row the top row is dropped and
    // row stays at 30.
    void lineFeed() {
        if (row < rows) {
            ++row;
            return;
        }
        cells.erase(cells.begin());
        cells.emplace_back(80, ' ');
    }
    void put(char32_t c) {
        // Of 81 characters put from column 1, the 80th leaves column at 80 with the wrap pending,
        // and the 81st goes to column 1 of the next row.
        if (wrapPending) {
            column = 1;
            lineFeed();
            wrapPending = false;
        }
        cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = c;
        if (column == 80)
            wrapPending = true;
        else
            ++column;
    }
    // Takes the part between "[" and the final byte. "12;5" with H moves to row 12, column 5; "12"
    // alone gives column 1, and nothing at all gives 1, 1. 2J blanks the cells but does not move
    // the cursor. Other sequences change no cell.
    void control(const std::string& parameters, char final) {
        if (final == 'H') {
            std::size_t semicolon = parameters.find(';');
            row = parameters.empty() ? 1 : std::stoi(parameters.substr(0, semicolon));
            column =
                semicolon == std::string::npos ? 1 : std::stoi(parameters.substr(semicolon + 1));
        } else if (final == 'J' && parameters == "2") {
            for (auto& line : cells)
                line.assign(80, ' ');
        }
        // A colour change keeps a pending wrap; any other sequence drops it.
        wrapPending = final == 'm' && wrapPending;
    }
    // Expects the output from its start, as one piece: a sequence cut off at the end is dropped
    // and not carried over to another call.
    void feed(const std::string& output) {
        for (std::size_t i = 0; i < output.size(); ++i) {
            unsigned char byte = static_cast<unsigned char>(output[i]);
            if (byte == 0x1b && i + 1 < output.size() && output[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < output.size() && !(output[end] >= 0x40 && output[end] <= 0x7E))
                    ++end;
                if (end == output.size()) break;
                control(output.substr(i + 2, end - i - 2), output[end]);
                i = end;
            } else if (byte == '\r') {
                column = 1;
                wrapPending = false;
            } else if (byte == '\n') {
                lineFeed();
                wrapPending = false;
            } else if (byte == '\b') {
                if (column > 1) --column;
                wrapPending = false;
            } else if (byte >= 0xC0) {
                int following = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
                // The mask drops the length bits of the lead byte. For C3 AB one byte follows, the
                // mask is 1F, and 3 shifted by six with 2B added gives EB, the code of ë.
                char32_t code = byte & (0x3F >> following);
                for (int k = 0; k < following && i + 1 < output.size(); ++k)
                    code = (code << 6) | (static_cast<unsigned char>(output[++i]) & 0x3F);
                put(code);
            } else if (byte >= 0x20) {
                put(byte);
            }
        }
    }
    // A cell beyond ASCII becomes one '?', so the string has 80 characters and its positions are
    // still columns.
    std::string text(int r) const {
        std::string line;
        for (char32_t c : cells[static_cast<std::size_t>(r - 1)])
            line += c < 0x80 ? static_cast<char>(c) : '?';
        return line;
    }
    bool shows(const std::string& wanted) const {
        for (int r = 1; r <= rows; ++r)
            if (text(r).find(wanted) != std::string::npos) return true;
        return false;
    }
    int lastUsedRow() const {
        for (int r = rows; r >= 1; --r)
            if (text(r) != std::string(80, ' ')) return r;
        return 0;
    }
};

const char* const cursorShown = "\x1b[?25h";

// brevedit on the slave side of a pseudo-terminal. With job control it runs in a process
// group of its own below a small stand-in for the shell, which on a stop writes whether the
// terminal was handed back ("[stopped cooked]") and then continues it in the foreground.
struct EditorOnTerminal {
    // The small shell when job control is on, else the editor itself; -1 once the process has been
    // waited for, so that the destructor signals no pid that may belong to another.
    pid_t child = -1;
    int master = -1;
    // All output since the start. It only grows, so an offset taken before sending keys separates
    // old output from new.
    std::string seen;

    EditorOnTerminal(const std::string& directory, bool jobControl = false) {
        std::string binary = std::string(BREVOCK_BIN_DIR) + "/brevedit";
        child = ::forkpty(&master, nullptr, nullptr, nullptr);
        // The parent returns here, also when forkpty failed with -1. The child goes on and leaves
        // by exec or _exit, never by returning into the test.
        if (child != 0) return;
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        if (jobControl) runBelowAShell(binary);
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ~EditorOnTerminal() {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (master >= 0) ::close(master);
    }

    [[noreturn]] static void runBelowAShell(const std::string& binary) {
        // Taking the terminal back from a background group raises SIGTTOU, which would stop this
        // process.
        std::signal(SIGTTOU, SIG_IGN);
        pid_t editor = ::fork();
        if (editor == 0) {
            ::setpgid(0, 0);
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
            // An ignored signal stays ignored across exec, so the default comes back first, but
            // after tcsetpgrp, which itself needs it ignored.
            std::signal(SIGTTOU, SIG_DFL);
            ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(editor, editor);
        for (;;) {
            int status = 0;
            // WUNTRACED makes a stop return too, not just the end.
            if (::waitpid(editor, &status, WUNTRACED) < 0) ::_exit(125);
            // The editor's own exit code is passed on; death by a signal becomes 124.
            if (!WIFSTOPPED(status)) ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
            termios now;
            ::tcgetattr(STDIN_FILENO, &now);
            const char* mark = (now.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO)
                                   ? "[stopped cooked]\r\n"
                                   : "[stopped raw]\r\n";
            // A failed write is passed over, so the editor is continued in either case. It gets
            // the terminal before SIGCONT, or it would wake in the background and could be stopped
            // again at its first use of the terminal.
            if (::write(STDOUT_FILENO, mark, std::char_traits<char>::length(mark)) < 0) {
            }
            ::tcsetpgrp(STDIN_FILENO, editor);
            ::kill(-editor, SIGCONT);
        }
    }

    // Reads output until it holds text after position from (or, with onScreen, until the
    // screen shows it), or until no output came for quiet when text is empty; false when the
    // time runs out.
    bool readUntil(const std::string& text, std::size_t from = 0, int quietMs = 0,
                   bool onScreen = false) {
        auto found = [&] {
            return onScreen ? screen().shows(text) : seen.find(text, from) != std::string::npos;
        };
        // Only idle waits count towards the 8000 ms; while output keeps coming the clock stands
        // still.
        for (int waited = 0; waited < 8000;) {
            if (!text.empty() && found()) return true;
            pollfd ready{master, POLLIN, 0};
            int step = quietMs > 0 ? quietMs : 50;
            if (::poll(&ready, 1, step) <= 0) {
                if (text.empty()) return true;
                waited += step;
                continue;
            }
            char buffer[4096];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            // The read fails or ends once the editor's side is closed; text that came before that
            // still counts.
            if (n <= 0) return !text.empty() && found();
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    }
    void settle() { readUntil("", 0, 250); }
    void send(const std::string& keys) {
        ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Sends keys and waits until the screen shows text.
    bool sendAndWait(const std::string& keys, const std::string& text) {
        // The whole screen is searched, so the text must not be there already: otherwise this
        // returns before the keys took effect.
        send(keys);
        return readUntil(text, 0, 0, true);
    }
    // Sends keys and waits for the cursor to show again after a redraw.
    bool sendAndWaitForRedraw(const std::string& keys) {
        // Taken before the keys go out, so the cursor sequence of an earlier redraw does not
        // match.
        std::size_t from = seen.size();
        send(keys);
        return readUntil(cursorShown, from);
    }
    bool waitForScreen(const std::string& text) { return readUntil(text, 0, 0, true); }
    // The exit code, or 1000 and the signal that ended it; -1 when it has not ended after
    // eight seconds.
    int exitCode() {
        int status = 0;
        for (int tries = 0; tries < 80; ++tries) {
            // Reading goes on while waiting: an editor whose output is not taken could block in
            // write and never end.
            readUntil("", 0, 100);
            if (::waitpid(child, &status, WNOHANG) == child) break;
            if (tries == 79) return -1;
            ::usleep(100000);
        }
        child = -1;
        readUntil("", 0, 100);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    std::string screenText() const {
        TerminalScreen shown = screen();
        std::string text;
        for (int r = 1; r <= TerminalScreen::rows; ++r)
            text += shown.text(r) + "\n";
        return text;
    }
    bool raw() const {
        termios now;
        ::tcgetattr(master, &now);
        return (now.c_lflag & (ICANON | ECHO)) == 0;
    }
    TerminalScreen screen() const {
        TerminalScreen shown;
        shown.feed(seen);
        return shown;
    }
};

// Up, Down, Right, Left, Page Up and Page Down.
const std::vector<std::string> pagingKeys = {"\x1b[A", "\x1b[B",  "\x1b[C",
                                             "\x1b[D", "\x1b[5~", "\x1b[6~"};
// Keys no screen has a use for.
const std::string otherKeys = "\x1bOP\x1b[15~\x1b[H\x1b[1;5D\x1b[3~";

// Opens each editor from the main menu, sends the special keys there unless plain, and
// leaves it.
void visitEveryEditor(EditorOnTerminal& editor, bool plain) {
    struct Screen {
        const char* menuKey;
        const char* title;
        bool redrawsOnEveryKey; // drops keys typed ahead of its redraw
    };
    const Screen screens[] = {
        {"N", "NPC Editor...", true},       {"E", "Your Configuration:", false},
        {"B", "Phrase  (", false},          {"W", "Weapons Editor...", false},
        {"A", "Armor Editor...", false},    {"L", "Log Write Editor...", false},
        {"P", "Pop-Up Text Editor", false}, {"1", "Replisense(tm) Editor...", false},
        {"2", "messages total!", false},    {"3", "Attached Messages Editor...", false},
    };
    for (const Screen& screen : screens) {
        ASSERT_TRUE(editor.sendAndWait(screen.menuKey, screen.title)) << screen.title;
        editor.settle();
        for (const std::string& key : pagingKeys) {
            if (plain) break;
            // Waiting for each redraw makes sure the next key is not dropped as typed ahead.
            if (screen.redrawsOnEveryKey)
                ASSERT_TRUE(editor.sendAndWaitForRedraw(key)) << editor.screenText();
            else
                editor.send(key);
        }
        if (!plain) editor.send(otherKeys);
        editor.settle();
        ASSERT_TRUE(editor.sendAndWait("Q", "Main Menu")) << screen.title;
    }
    editor.settle();
    editor.send("Q");
}

// If the editor took a sequence apart, its last byte could pass for a command, such as the A of
// Up, and alter a file.
TEST(EditorAtATerminal, ArrowAndFunctionKeysChangeNoFile) {
    ScratchFolder folder;
    SampleWorldOptions options;
    options.npcs = 3;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    // A first visit without the keys writes each file as its editor writes it.
    EditorOnTerminal withoutArrows(world.engineDirectory);
    ASSERT_TRUE(withoutArrows.waitForScreen("Main Menu"));
    visitEveryEditor(withoutArrows, true);
    EXPECT_EQ(withoutArrows.exitCode(), 0);
    // Compared from here on, not from the sample files, so that rewriting in the editor's own form
    // is not taken for a change.
    std::map<std::string, std::string> written = folderContents(world.root);

    EditorOnTerminal withArrows(world.engineDirectory);
    ASSERT_TRUE(withArrows.waitForScreen("Main Menu"));
    visitEveryEditor(withArrows, false);
    EXPECT_EQ(withArrows.exitCode(), 0);
    EXPECT_EQ(folderContents(world.root), written);
}

TEST(EditorAtATerminal, ANameTypedWithAnArrowAndUtf8IsStoredInCodePage437) {
    ScratchFolder folder;
    SampleWorldOptions options;
    options.npcs = 1;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    EditorOnTerminal editor(world.engineDirectory);
    ASSERT_TRUE(editor.waitForScreen("Main Menu"));
    ASSERT_TRUE(editor.sendAndWait("N", "NPC Editor..."));
    editor.settle();
    editor.send("0");
    editor.settle();
    // "Zoë Café" with Left pressed after "Zo", then four more "ë": the limit is 20 characters.
    editor.send(
        "Zo\x1b[D\xc3\xab Caf\xc3\xa9 \x01\x1b[15~" + std::string("\xc3\xab\xc3\xab") +
        "\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab\r");
    // Searched in the raw output because the screen copy shows é as '?'.
    ASSERT_TRUE(editor.readUntil("Caf\xc3\xa9"));
    editor.settle();
    ASSERT_TRUE(editor.sendAndWait("Q", "Main Menu"));
    editor.send("Q");
    EXPECT_EQ(editor.exitCode(), 0);
    std::vector<PlayerRecord> players = readPlayerFile(testDisk(), world.hostDirectory);
    bool found = false;
    for (const PlayerRecord& player : players)
        if (isNpc(player)) {
            // 0x89 is ë and 0x82 is é in code page 437. "Zoë Café " has 9 characters and 11 more
            // reach the limit of 20; the arrow, Ctrl-A and the function key leave nothing.
            EXPECT_EQ(player.name, "Zo\x89 Caf\x82 \x89\x89\x89\x89\x89\x89\x89\x89\x89\x89\x89");
            found = true;
        }
    // Without an NPC in the file the loop would check no name.
    EXPECT_TRUE(found);
}

TEST(EditorAtATerminal, BackspaceOverAWrappedRowLeavesScreenAndTextEqual) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    EditorOnTerminal editor(world.engineDirectory);
    ASSERT_TRUE(editor.waitForScreen("Main Menu"));
    ASSERT_TRUE(editor.sendAndWait("3", "Attached Messages Editor..."));
    ASSERT_TRUE(editor.sendAndWait("1", "> "));
    editor.settle();
    std::string typed;
    for (int i = 0; i < 100; ++i)
        typed += static_cast<char>('a' + i % 26);
    // The prompt takes two columns, so 78 letters fit its row and 22 wrap. 25 erasures remove
    // those 22 and three more, which leaves 75 letters and the cursor on column 78.
    editor.send(typed + std::string(25, '\x7f'));
    editor.settle();
    TerminalScreen shown = editor.screen();
    int promptRow = 0;
    for (int r = 1; r <= TerminalScreen::rows; ++r)
        if (shown.text(r).rfind("> ", 0) == 0) promptRow = r;
    ASSERT_GT(promptRow, 0) << editor.seen;
    std::string kept = typed.substr(0, 75);
    EXPECT_EQ(shown.text(promptRow), "> " + kept + "   ");
    EXPECT_EQ(shown.text(promptRow + 1), std::string(80, ' '));
    EXPECT_EQ(shown.row, promptRow);
    EXPECT_EQ(shown.column, 78);

    ASSERT_TRUE(editor.sendAndWait("\r", "Edit which?"));
    editor.settle();
    ASSERT_TRUE(editor.sendAndWait("Q", "Main Menu"));
    editor.send("Q");
    EXPECT_EQ(editor.exitCode(), 0);
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "attached.cfg")[0], kept);
}

TEST(EditorAtATerminal, EveryEndLeavesTheCursorBelowTheScreenWithColoursReset) {
    struct Case {
        const char* name;
        const char* keys;
        int exitCode;
        const char* report; // the last text shown, or ""
    };
    const Case cases[] = {
        {"Q", "Q", 0, ""},
        {"Ctrl-C", "\x03", 1000 + SIGINT, ""},
        {"an error", "B", 21, "brevedit: read phrases.txt: Is a directory"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        // A directory in place of phrases.txt makes reading it fail when B opens the phrases.
        SampleWorld world = makeSampleWorld(folder.path());
        ::unlink((world.engineDirectory + "phrases.txt").c_str());
        ::mkdir((world.engineDirectory + "phrases.txt").c_str(), 0755);
        EditorOnTerminal editor(world.engineDirectory);
        ASSERT_TRUE(editor.waitForScreen("Main Menu")) << c.name;
        editor.settle();
        editor.send(c.keys);
        EXPECT_EQ(editor.exitCode(), c.exitCode) << c.name;
        TerminalScreen shown = editor.screen();
        std::size_t lastColour = editor.seen.rfind("m");
        std::size_t reset = editor.seen.rfind("\x1b[0m");
        // Has to hold first: npos + 3 would wrap to 2.
        ASSERT_NE(reset, std::string::npos) << c.name;
        // The m of the sequence is its fourth byte, hence + 3. The search takes any letter m, so
        // the report must contain none.
        EXPECT_EQ(reset + 3, lastColour) << c.name << ": no colour after the reset";
        EXPECT_TRUE(shown.shows("<N>PC Editor")) << c.name << ": the last screen stays";
        if (*c.report) {
            // The report is on the first row below the 25 of the screen, and its line end leaves
            // the cursor on 27.
            EXPECT_EQ(shown.lastUsedRow(), 26) << c.name;
            EXPECT_EQ(shown.text(26).rfind(c.report, 0), 0u) << shown.text(26);
            EXPECT_EQ(shown.row, 27) << c.name;
        } else {
            EXPECT_LE(shown.lastUsedRow(), 25) << c.name;
            EXPECT_EQ(shown.row, 26) << c.name << ": a fresh line below the screen";
        }
        EXPECT_EQ(shown.column, 1) << c.name;
    }
}

TEST(EditorAtATerminal, CtrlZHandsTheTerminalBackAndAContinueRedraws) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    // Job control is needed here: run directly, the editor would be in an orphaned process group,
    // where the terminal's stop signal does not stop a process.
    EditorOnTerminal editor(world.engineDirectory, true);
    ASSERT_TRUE(editor.waitForScreen("Main Menu"));
    ASSERT_TRUE(editor.sendAndWait("B", "Phrase  ("));
    editor.settle();
    std::size_t before = editor.seen.size();
    editor.send("\x1a");
    ASSERT_TRUE(editor.readUntil("[stopped cooked]", before)) << editor.seen;
    // Searching from the stop on rules out the clears of earlier screens.
    std::size_t stopped = editor.seen.find("[stopped cooked]", before);
    ASSERT_TRUE(editor.readUntil("\x1b[2J", stopped)) << "the screen is drawn again";
    ASSERT_TRUE(editor.waitForScreen("(E)dit Phrase"));
    editor.settle();
    EXPECT_TRUE(editor.raw());
    TerminalScreen shown = editor.screen();
    EXPECT_EQ(shown.text(1).rfind("Phrase  (1 of", 0), 0u) << shown.text(1);
    for (int r = 1; r <= TerminalScreen::rows; ++r)
        EXPECT_EQ(shown.text(r).find("[stopped"), std::string::npos) << "the screen was cleared";
    // Keys still work as keys.
    ASSERT_TRUE(editor.sendAndWait(">", "Phrase  (2 of"));
    editor.settle();
    ASSERT_TRUE(editor.sendAndWait("Q", "Main Menu"));
    editor.send("Q");
    EXPECT_EQ(editor.exitCode(), 0);
}

} // namespace
