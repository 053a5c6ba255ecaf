// brevedit run as the sysop runs it: keys piped on standard input, and at a terminal.

#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

TEST(BrevEditProgram, FirstRunWithPipedKeys) {
    ScratchFolder folder;
    // The path is asked for first but stored fourth, and it gains a closing slash. "ten" is not a
    // number and leaves no trace: the 2 after it is taken as the answer, so the file begins 9, 2,
    // 3.
    ProgramResult result =
        runProgram("brevedit", {}, folder.path(), "/bbs/wyrm\n9\nten\n2\n3\n1\n20\nnY\nq");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readTextLines(testDisk(), folder / "brevock.cfg"),
              (std::vector<std::string>{"9", "2", "3", "/bbs/wyrm/", "", "", "", "1", "20", "FALSE",
                                        "TRUE"}));
    EXPECT_NE(result.out.find("Writing to File..."), std::string::npos);
    EXPECT_NE(result.out.find("\"brevock --init WYRMHOLD_DIR\" writes them"), std::string::npos);
    EXPECT_NE(result.out.find("<Q>uit"), std::string::npos);
}

TEST(BrevEditProgram, NpcEditorWithPipedKeysAndTheEndOfInput) {
    ScratchFolder folder;
    SampleWorldOptions options;
    options.npcs = 2;
    SampleWorld world = makeSampleWorld(folder.path(), options);
    std::vector<PlayerRecord> before = readPlayerFile(testDisk(), world.hostDirectory);
    int first = 0;
    // The search has no end check and relies on the two NPCs asked for above.
    while (!isNpc(before[static_cast<std::size_t>(first)]))
        ++first;
    // "n" opens the NPC editor, "]" changes the romance level, "0" starts a new name ended by the
    // line feed, "Q" saves and leaves the editor, and "q" ends the program.
    ProgramResult result = runProgram("brevedit", {}, world.engineDirectory, "n]0Renamed\nQq");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<PlayerRecord> after = readPlayerFile(testDisk(), world.hostDirectory);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[static_cast<std::size_t>(first)].name, "Renamed");

    // The same change without "Q": the input runs dry inside the editor, the program ends with
    // code 3, and the level on disk must equal the one saved by the run before.
    ProgramResult cut = runProgram("brevedit", {}, world.engineDirectory, "n]");
    EXPECT_EQ(cut.exitCode, 3) << "input ended inside the NPC editor";
    EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory)[static_cast<std::size_t>(first)]
                  .romanceLevel,
              after[static_cast<std::size_t>(first)].romanceLevel)
        << "nothing written without Q";
}

TEST(BrevEditProgram, MenuKeysOpenTheTextEditors) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    std::vector<std::string> weapons =
        readTextLines(testDisk(), world.engineDirectory + "weapons.txt");
    // Each string opens an editor from the menu and leaves it with "Q", so a screen that took too
    // many or too few keys would throw off all that follow.
    ProgramResult result = runProgram("brevedit", {}, world.engineDirectory,
                                      "w1Spear\nQ"
                                      "l1Q"
                                      "3Q"
                                      "b>Q"
                                      "xQ");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    weapons[0] = "Spear";
    // The editor writes back exactly 15 names, so the expected list is brought to that length
    // whatever the sample file held.
    weapons.resize(15);
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "weapons.txt"), weapons);
    // The "1" pressed in the log editor leaves the first switch at N and the other four at Y.
    EXPECT_EQ(readTextLines(testDisk(), world.engineDirectory + "logwrite.cfg"),
              (std::vector<std::string>{"N", "Y", "Y", "Y", "Y"}));
    for (const char* title : {"Weapons Editor...", "Log Write Editor...",
                              "Attached Messages Editor...", "Phrase  (2 of"})
        EXPECT_NE(result.out.find(title), std::string::npos) << title;
}

// Reads from the terminal's master side until text appears or two seconds pass.
bool waitForText(int master, const std::string& text, std::string& seen) {
    // Forty tries of at most 50 ms give the two seconds. seen grows from call to call, so text
    // that arrived earlier counts as found at once; wait for something that has not been shown
    // yet.
    for (int tries = 0; tries < 40 && seen.find(text) == std::string::npos; ++tries) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen.find(text) != std::string::npos;
}

TEST(BrevEditProgram, HoldsTheTerminalRawForTheSessionAndHandsItBack) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    std::string binary = std::string(BREVOCK_BIN_DIR) + "/brevedit";
    int master = -1;
    // The child gets the slave side as its standard streams and controlling terminal, while the
    // test holds the master and plays the user.
    pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // After the fork the child must leave through _exit: a normal exit would run the test
        // program's cleanup and write its inherited buffers a second time. The codes 126 and 127
        // tell a failed chdir from a failed exec.
        if (::chdir(world.engineDirectory.c_str()) != 0) ::_exit(126);
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string seen;
    // The settings are read after the menu has appeared; before that the child may not have
    // switched the terminal yet.
    ASSERT_TRUE(waitForText(master, "<Q>uit", seen)) << seen;
    EXPECT_NE(seen.find("\x1b[?25l"), std::string::npos) << "the cursor hides for the redraw";
    termios inMenu;
    ::tcgetattr(master, &inMenu);
    EXPECT_EQ(inMenu.c_lflag & (ICANON | ECHO), 0u) << "raw between keys";

    // Still raw when a screen opened from the menu waits.
    ASSERT_EQ(::write(master, "E", 1), 1);
    ASSERT_TRUE(waitForText(master, "or Q to quit > ", seen)) << seen;
    termios inScreen;
    ::tcgetattr(master, &inScreen);
    EXPECT_EQ(inScreen.c_lflag & (ICANON | ECHO), 0u);

    // The first "Q" leaves the screen and the second one the menu.
    ASSERT_EQ(::write(master, "QQ", 2), 2);
    // The child must have ended before the settings are read again, or they might still be the raw
    // ones.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    termios after;
    ::tcgetattr(master, &after);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    // Collects what the child sent last. The result is not needed here, because the search below
    // fails if the sequence never came.
    waitForText(master, "\x1b[?25h", seen);
    std::size_t shown = seen.rfind("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_GT(shown, seen.rfind("\x1b[?25l")) << "the cursor is shown at the end";
    ::close(master);
}

} // namespace
