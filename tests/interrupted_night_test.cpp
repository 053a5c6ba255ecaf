// Nights that are killed, fail, hit a file-size limit or run in directories shared with the
// host game: the real program in a scratch world.

#include "exit_codes.h"
#include "mail_files.h"
#include "journal.h"
#include "player_record.h"
#include "run_lock.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The folder's files without the lock file, which every run leaves in the engine's folder.
std::map<std::string, std::string> withoutLock(std::map<std::string, std::string> files) {
    // Needed when a snapshot from before the first run is compared with a later one: the lock file
    // would be the only difference. The map is a copy, so the caller's own is not changed.
    files.erase("/brevock/" + std::string(runLockFile));
    return files;
}

// Keeps a world with nine records and starts nights in it in two ways: brevock() runs one to its
// end, and the helpers below hold one at a prompt where it can be killed or let go on.
class StoppedNight : public ::testing::Test {
  protected:
    ScratchFolder folder;
    // The initializer uses folder, so folder has to stay declared before world: members are
    // initialized in the order of their declaration.
    SampleWorld world = makeSampleWorld(folder.path(), {5, 4, true, 2, 42});
    std::string playerFile() { return world.hostDirectory + "player.dat"; }
    // The seed is fixed, so two nights that start from the same files can be compared byte for
    // byte. The waiting night below uses the same seed for that reason.
    ProgramResult brevock(const std::vector<std::string>& arguments = {}) {
        return runProgram("brevock", arguments, world.engineDirectory, "", {{"BREVOCK_SEED", "7"}});
    }

    void writeLastDayOfArrivals() {
        // A list on its last day with two arrivals, so a night that uses it turns 9 records into
        // 11 and then deletes the list.
        writeTextLines(testDisk(), world.engineDirectory + "stagger.dat",
                       {"1", "2", "Quillon Dray", "M", "Sefa Orrin", "F"});
    }

    // A night started in the background, waiting at "DAYS = 1" for the Enter key after the
    // day's arrivals are in player.dat (and holding the lock).
    struct WaitingNight {
        // Stays -1 when no night could be started. A caller must look at this before it sends a
        // signal.
        pid_t pid = -1;
        int input = -1;  // the night's standard input: closing it lets the night go on
        int output = -1; // its screen
        std::string seen;
    };
    // Starts the real program with one pipe as its input and another as its output, then reads its
    // screen up to the prompt. No input is written, so the night stands still there until endNight
    // closes the pipe or kills it.
    WaitingNight startNightWaitingAtTheLastArrivalDay() {
        int input[2], output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0) return {};
        pid_t child = ::fork();
        // The child must close its copies of the parent's ends. If it kept the writing end of its
        // own input, it would never see that input end, and closing night.input would not let it
        // go on.
        if (child == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::close(input[1]);
            ::close(output[0]);
            // The codes 126 and 127 tell a failed change of directory from a failed start. _exit
            // leaves at once, so the child does not run the test program's own cleanup or write
            // its buffers a second time.
            if (::chdir(world.engineDirectory.c_str()) != 0) ::_exit(126);
            ::setenv("BREVOCK_SEED", "7", 1);
            std::string binary = std::string(BREVOCK_BIN_DIR) + "/brevock";
            ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        // The parent has closed its copies of the child's ends, so reading the screen reports an
        // end once the night is gone.
        WaitingNight night{child, input[1], output[0], ""};
        char buffer[4096];
        ssize_t got;
        // The search runs over all that was read so far, because the prompt may arrive split over
        // two reads. The loop also stops when the night ends early, so callers have to check seen
        // for the prompt.
        while (night.seen.find("DAYS = 1") == std::string::npos &&
               (got = ::read(night.output, buffer, sizeof buffer)) > 0)
            night.seen.append(buffer, static_cast<std::size_t>(got));
        return night;
    }

    // Ends the waiting night (killed, or let go on) and returns its wait status.
    static int endNight(WaitingNight& night, bool kill) {
        // The signal goes out before the input is closed. In the other order the night could go on
        // for a moment and change more files before it died.
        if (kill) ::kill(night.pid, SIGKILL);
        ::close(night.input);
        char buffer[4096];
        // Reads the rest of the screen away until the night closes it. A night that goes on could
        // otherwise block on a full pipe, or be ended by SIGPIPE if the reading end were closed
        // first.
        while (::read(night.output, buffer, sizeof buffer) > 0) {
        }
        ::close(night.output);
        int status = 0;
        ::waitpid(night.pid, &status, 0);
        // This is the raw status from waitpid, to be read with WIFEXITED, WIFSIGNALED and their
        // like.
        return status;
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the tests check the
    // state of the files for themselves.
    void killAtTheLastArrivalDay() {
        WaitingNight night = startNightWaitingAtTheLastArrivalDay();
        // Must stand before endNight: with a pid of -1, kill would send SIGKILL to every process
        // this user may signal.
        ASSERT_GT(night.pid, 0);
        int status = endNight(night, true);
        ASSERT_NE(night.seen.find("DAYS = 1"), std::string::npos) << night.seen;
        // Proves that the night died by the signal and had not already ended by itself.
        ASSERT_TRUE(WIFSIGNALED(status));
    }
};

TEST_F(StoppedNight, KilledNightIsTakenBackByteForByte) {
    writeLastDayOfArrivals();
    // Taken before any run, so it holds no lock file. That is why the later state is passed
    // through withoutLock.
    std::map<std::string, std::string> found = folderContents(folder.path());
    killAtTheLastArrivalDay();
    ASSERT_TRUE(pathExists(world.engineDirectory + "stagger.dat")) << "killed before its end";
    // Makes sure that the night had already changed player.dat; a rollback with nothing to undo
    // would prove little.
    ASSERT_NE(readFileBytes(playerFile()), found["/wyrmhold/player.dat"]);

    ProgramResult rollback = brevock({"--rollback"});
    EXPECT_EQ(rollback.exitCode, 0) << rollback.err;
    EXPECT_EQ(withoutLock(folderContents(folder.path())), found);

    // Taken back, the night runs again as if it had never been started.
    ProgramResult night = brevock();
    EXPECT_EQ(night.exitCode, 0) << night.err;
    EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(), 11u)
        << "9 records and 2 arrivals";
    EXPECT_FALSE(pathExists(world.engineDirectory + nightRecordFile));
}

TEST_F(StoppedNight, PlainRerunOfAnUntouchedKilledNightEqualsAnUninterruptedOne) {
    namespace fs = std::filesystem;
    writeLastDayOfArrivals();
    ScratchFolder found;
    // Keeps a copy of both directories as they were, from which each round below starts again.
    for (const char* part : {"/wyrmhold", "/brevock"})
        fs::copy(world.root + part, found.path() + part, fs::copy_options::recursive);
    // This night, run to its end with the same seed, gives the state that the stopped and repeated
    // nights must reach.
    ASSERT_EQ(brevock().exitCode, 0);
    std::map<std::string, std::string> uninterrupted = folderContents(world.root);
    for (bool guardDeleted : {false, true}) {
        SCOPED_TRACE(guardDeleted ? "npctime.dat deleted" : "npctime.dat left");
        for (const char* part : {"/wyrmhold", "/brevock"}) {
            fs::remove_all(world.root + part);
            fs::copy(found.path() + part, world.root + part, fs::copy_options::recursive);
        }
        killAtTheLastArrivalDay();
        // The stopped night has already stamped npctime.dat. The rerun must come to the same end
        // whether the sysop deleted that stamp or left it.
        if (guardDeleted) std::remove((world.engineDirectory + "npctime.dat").c_str());
        ProgramResult night = brevock();
        EXPECT_EQ(night.exitCode, 0) << night.err;
        EXPECT_NE(night.err.find("taken back"), std::string::npos) << night.err;
        // One newline means one line: the note about the night taken back is all that standard
        // error may hold.
        EXPECT_EQ(std::count(night.err.begin(), night.err.end(), '\n'), 1) << night.err;
        // Both states were taken after a run, so the lock file is compared along with the rest.
        EXPECT_EQ(folderContents(world.root), uninterrupted);
    }
}

TEST_F(StoppedNight, RerunAfterAKillInTheArrivalsDoesNotAddThemTwice) {
    // Untouched, the stopped night is taken back and run again; with a player the game added
    // since, what it did stays and only the list is finished.
    const std::string players = readFileBytes(playerFile());
    // Both rounds use the same world, so the stamp, player.dat and the list of arrivals are reset
    // at the start of each.
    for (bool gameRanSince : {false, true}) {
        SCOPED_TRACE(gameRanSince ? "the game ran since" : "nothing ran since");
        std::remove((world.engineDirectory + "npctime.dat").c_str());
        writeFileBytes(playerFile(), players);
        writeLastDayOfArrivals();
        std::size_t before = readPlayerFile(testDisk(), world.hostDirectory).size();
        killAtTheLastArrivalDay();
        if (gameRanSince) {
            // A new player signed up in the game, behind the night's arrivals.
            PlayerRecord newcomer = readPlayerFile(testDisk(), world.hostDirectory).front();
            // A copy of the first record under another name is enough: what matters is that
            // player.dat now holds a change the night did not make.
            newcomer.name = "Tamsin Vell";
            appendPlayerRecord(testDisk(), world.hostDirectory, newcomer);
        }
        // With the game's change kept, the stamp is not taken back, and the rerun would stop as
        // already run today before it came to the list.
        std::remove((world.engineDirectory + "npctime.dat").c_str());
        ProgramResult night = brevock();
        EXPECT_EQ(night.exitCode, 0) << night.err;
        EXPECT_NE(night.err.find(gameRanSince ? "what it wrote stays" : "taken back"),
                  std::string::npos)
            << night.err;
        std::vector<std::string> names;
        for (const PlayerRecord& record : readPlayerFile(testDisk(), world.hostDirectory))
            names.push_back(record.name);
        // From 9 records the result is 11, or 12 with the newcomer.
        EXPECT_EQ(names.size(), before + 2 + (gameRanSince ? 1 : 0));
        EXPECT_EQ(std::count(names.begin(), names.end(), "Quillon Dray"), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Sefa Orrin"), 1);
        EXPECT_FALSE(pathExists(world.engineDirectory + "stagger.dat"))
            << "the list the killed run was about to delete is deleted";
        // Compares two truth values, so it checks both rounds: the prompt must be missing when the
        // game ran since, and must appear when it did not.
        EXPECT_EQ(night.out.find("DAYS = 1") == std::string::npos, gameRanSince)
            << "kept, the arrivals were made before; taken back, they are made again";
        EXPECT_FALSE(pathExists(world.engineDirectory + nightRecordFile));
    }
}

TEST_F(StoppedNight, TwoNightsAtOnceGiveOneNightAndOneRefusal) {
    writeLastDayOfArrivals();
    // The first night waits at "DAYS = 1", holding the lock, while the others try.
    WaitingNight first = startNightWaitingAtTheLastArrivalDay();
    ASSERT_NE(first.seen.find("DAYS = 1"), std::string::npos) << first.seen;
    // The message has to name this number: exec keeps the process id that fork gave, so the
    // child's id is the id of the running brevock.
    pid_t child = first.pid;
    // The first night is blocked on its input, so a difference from this snapshot could come only
    // from the runs that should be refused.
    std::map<std::string, std::string> meanwhile = folderContents(folder.path());
    // A rollback needs the lock as well; otherwise it could undo the night that is still running.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--rollback"}}) {
        ProgramResult second = brevock(arguments);
        EXPECT_EQ(second.exitCode, exitLocked);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, "brevock: brevock.lck is held by brevock (process " +
                                  std::to_string(child) + "); nothing was changed\n");
    }
    EXPECT_EQ(folderContents(folder.path()), meanwhile);
    // Its input ended, the first night goes on.
    int status = endNight(first, false);
    // The refusals must not have harmed the first night, which still has to end by itself with
    // exit code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(pathExists(world.engineDirectory + nightRecordFile));
    EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(), 11u)
        << "one night's arrivals";
}

// The lock holds while the night runs, whatever becomes of brevock.lck, and over the game's
// directory: a second engine directory naming the same game is refused as well.
TEST_F(StoppedNight, TheLockHoldsWithoutItsFileAndAcrossEngineDirectories) {
    namespace fs = std::filesystem;
    writeLastDayOfArrivals();
    // Copied before the first night starts, so it has neither a lock nor a record of its own,
    // while its brevock.cfg names the same game directory.
    const std::string second = folder / "second/";
    fs::copy(world.engineDirectory, second, fs::copy_options::recursive);
    WaitingNight first = startNightWaitingAtTheLastArrivalDay();
    ASSERT_NE(first.seen.find("DAYS = 1"), std::string::npos) << first.seen;
    // The name is removed while the night still holds the lock. A later run can therefore not
    // learn the holder from the file, and the expected message says "another run" without a
    // process number.
    ASSERT_EQ(::unlink((world.engineDirectory + runLockFile).c_str()), 0);
    std::map<std::string, std::string> meanwhile = folderContents(world.hostDirectory);
    const std::string lockFile = "brevock.lck is held by another run; nothing was changed";
    const std::string gameDirectory =
        world.hostDirectory + " is held by a run of another engine directory; nothing was changed";
    struct Case {
        std::string engine;
        std::vector<std::string> arguments;
        std::string message;
    };
    // The first two cases meet the lock of the engine's own directory. The third passes that one,
    // as its directory is another, and has to be stopped by the lock on the game's directory.
    const Case cases[] = {
        {world.engineDirectory, {}, lockFile},
        {world.engineDirectory, {"--rollback"}, lockFile},
        {second, {}, gameDirectory},
    };
    for (const auto& [engine, arguments, message] : cases) {
        SCOPED_TRACE(engine + (arguments.empty() ? "" : " --rollback"));
        ProgramResult other = runProgram("brevock", arguments, engine, "", {{"BREVOCK_SEED", "7"}});
        EXPECT_EQ(other.exitCode, exitLocked);
        EXPECT_EQ(other.err, "brevock: " + message + "\n");
        EXPECT_EQ(folderContents(world.hostDirectory), meanwhile);
    }
    // The refused run must stop before it opens a record in its own directory, or a later run
    // there would find a stopped night that never was.
    EXPECT_FALSE(pathExists(second + nightRecordFile));
    int status = endNight(first, false);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readPlayerFile(testDisk(), world.hostDirectory).size(), 11u)
        << "one night's arrivals";
}

TEST_F(StoppedNight, NightEndedWithAnErrorIsTakenBackOnceItsCauseIsMended) {
    std::map<std::string, std::string> found = folderContents(folder.path());
    std::string popup = world.engineDirectory + "popup.cfg";
    // Moved within the scratch folder and out of the night's reach, so the night starts and then
    // fails on the missing file.
    std::rename(popup.c_str(), (folder / "popup.saved").c_str());
    ProgramResult failed = brevock();
    // The number 2 is also the value of ENOENT; the test of the file-size limit likewise expects
    // an error number, EFBIG, as the exit code.
    EXPECT_EQ(failed.exitCode, 2);
    // The stamp is already written when the night fails. The rollback has to take it back as well,
    // or the night at the end of this test would stop as already run today.
    EXPECT_TRUE(pathExists(world.engineDirectory + "npctime.dat"));
    // Has to be back in place before the comparison, because the snapshot was taken with popup.cfg
    // in the engine's directory.
    std::rename((folder / "popup.saved").c_str(), popup.c_str());

    EXPECT_EQ(brevock({"--rollback"}).exitCode, 0);
    EXPECT_EQ(withoutLock(folderContents(folder.path())), found);
    // A second rollback finds no record. That is not an error: it says so and ends with 0.
    ProgramResult nothingLeft = brevock({"--rollback"});
    EXPECT_EQ(nothingLeft.exitCode, 0);
    EXPECT_NE(nothingLeft.out.find("no stopped night"), std::string::npos) << nothingLeft.out;

    ProgramResult night = brevock();
    EXPECT_EQ(night.exitCode, 0) << night.err;
    EXPECT_EQ(night.err, "") << "a night that ends well says nothing on standard error";
    EXPECT_FALSE(pathExists(world.engineDirectory + nightRecordFile));
}

TEST_F(StoppedNight, LeftoverTemporaryFilesOfOursAreRemoved) {
    // Each name is a dot, the name of a file the program writes, another dot and six characters.
    // They stand in both directories, so both have to be swept.
    const std::string ours[] = {world.hostDirectory + ".player.dat.Ab12Cd",
                                world.hostDirectory + ".mail3.dat.x9Y8z7",
                                world.engineDirectory + ".npctime.dat.QQ11ww",
                                world.engineDirectory + ".mailbox.pos.Zq7Lm2"};
    // These look alike on purpose: "backup" has six characters too, and the second name ends just
    // as one of ours does. Only the file name in the middle tells them apart, so a sweep that went
    // by the ending alone would delete them.
    const std::string others[] = {world.hostDirectory + ".profile.backup",
                                  world.hostDirectory + ".notes.txt.Ab12Cd"};
    for (const std::string& path : ours)
        writeFileBytes(path, "half");
    for (const std::string& path : others)
        writeFileBytes(path, "keep");
    ASSERT_EQ(brevock().exitCode, 0);
    for (const std::string& path : ours)
        EXPECT_FALSE(pathExists(path)) << path;
    for (const std::string& path : others)
        EXPECT_TRUE(pathExists(path)) << path;
}

// A night killed after it removed its record, while it removed the files it kept, leaves some
// of them behind: they belong to no record, and the next night or a rollback clears them.
TEST_F(StoppedNight, KeptFilesLeftWithoutARecordAreCleared) {
    // An empty list of arguments is a plain night. It and the rollback each get leftovers of their
    // own to clear.
    for (const std::vector<std::string>& run :
         {std::vector<std::string>{}, std::vector<std::string>{"--rollback"}}) {
        const std::string kept = world.engineDirectory + "night.rec.keep";
        ASSERT_EQ(::mkdir(kept.c_str(), 0700), 0);
        writeFileBytes(kept + "/7", "an old mailbox");
        ASSERT_EQ(brevock(run).exitCode, 0);
        EXPECT_FALSE(pathExists(kept)) << (run.empty() ? "night" : "rollback");
        // The plain night has stamped today's date; this takes it away so that the next round does
        // not depend on the one before.
        std::remove((world.engineDirectory + "npctime.dat").c_str());
    }
}

// A night killed as it opened its record, before the record's first entry, changed nothing:
// the empty record goes with the temporary file of the first change.
TEST_F(StoppedNight, ARecordKilledBeforeItsFirstEntryIsDropped) {
    for (const std::vector<std::string>& run :
         {std::vector<std::string>{}, std::vector<std::string>{"--rollback"}}) {
        SCOPED_TRACE(run.empty() ? "night" : "rollback");
        // An empty record file stands for a night that created it and was killed before it wrote
        // an entry.
        writeFileBytes(world.engineDirectory + nightRecordFile, "");
        const std::string temporary = world.engineDirectory + ".npctime.dat.k1LLed";
        writeFileBytes(temporary, "");
        ProgramResult result = brevock(run);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The two streams are joined because the test asks only that the note is given, not on
        // which of them.
        EXPECT_NE((result.out + result.err).find("before it changed a file"), std::string::npos)
            << result.out << result.err;
        EXPECT_FALSE(pathExists(world.engineDirectory + nightRecordFile));
        EXPECT_FALSE(pathExists(temporary));
        std::remove((world.engineDirectory + "npctime.dat").c_str());
    }
}

// A night whose end-of-night appends are long: thirty eager NPCs' news, over pages.
struct LongNewsNight {
    ScratchFolder folder;
    SampleWorld world;
    std::string news;
    LongNewsNight() {
        SampleWorldOptions options;
        options.npcs = 30;
        options.eagerNpcs = true;
        options.mailPerNpc = 3;
        world = makeSampleWorld(folder.path(), options);
        news = world.hostDirectory + "lognow.txt";
    }
    // The files but the two settings files that name the folder itself.
    std::map<std::string, std::string> files() {
        // Each world has a scratch folder of its own, and the two settings files name it, so they
        // would differ between worlds that are otherwise equal.
        std::map<std::string, std::string> all = withoutLock(folderContents(folder.path()));
        all.erase("/brevock/brevock.cfg");
        all.erase("/brevock/npcbull.cfg");
        return all;
    }
    ProgramResult brevock(const std::vector<std::string>& arguments = {}) {
        return runProgram("brevock", arguments, world.engineDirectory, "", {{"BREVOCK_SEED", "7"}});
    }
    // The whole night, killed as it removes its record: every change made, none synced away.
    bool killedAsItsRecordGoes() {
        // strace watches only calls that concern the record's path and sends SIGKILL at the unlink
        // of it, so the removal of other files does not set it off. The paths stand in single
        // quotes for the shell, and the input is empty, so no prompt can hold the night up.
        std::string command = "cd '" + world.engineDirectory +
                              "' && BREVOCK_SEED=7 strace -f -o /dev/null -P " + nightRecordFile +
                              " -e inject=unlink:signal=KILL '" + BREVOCK_BIN_DIR +
                              "/brevock' </dev/null >/dev/null 2>&1";
        int status = std::system(command.c_str());
        // The shell reports a command ended by signal 9 as 128 + 9 = 137. A night that ended in
        // some other way, or a strace that could not start, makes this false.
        return WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL;
    }
};

// The kernel stops a long append killed under way at a page boundary: what is there is a
// part of what the night appended, the night's own.
TEST(KilledLongNight, AnAppendStoppedAtAPageIsTakenBackAndTheNightRunsAgain) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
    std::map<std::string, std::string> found, uninterrupted;
    std::uint64_t mark = 0;
    {
        // One world gives both yardsticks: its files before the night for the rollback and after
        // it for the rerun. The inner block removes its folder before the cases begin.
        LongNewsNight whole;
        found = whole.files();
        mark = found["/wyrmhold/lognow.txt"].size();
        ASSERT_EQ(whole.brevock().exitCode, 0);
        uninterrupted = whole.files();
    }
    std::uint64_t appended = uninterrupted["/wyrmhold/lognow.txt"].size();
    // Rounds the old length down to a page and goes two pages on. With a mark of 5000 that is (1 +
    // 2) * 4096 = 12288, so at least one full page of the night's own news stays before the cut.
    std::uint64_t page = (mark / 4096 + 2) * 4096;
    // The cut must fall inside what was appended; otherwise truncate would lengthen the file
    // instead of stopping the append short.
    ASSERT_LT(page, appended) << "the night's news crosses two pages";
    struct Case {
        const char* what;
        std::uint64_t cutTo;
        bool rerun;
        int exitCode;
    };
    // The first two cases cut at the page boundary and must be taken back. The third cuts one byte
    // before it, at 12287 for a mark of 5000, and the rollback must refuse.
    const Case cases[] = {
        {"rolled back", page, false, 0},
        {"run again", page, true, 0},
        {"a byte short of a page is not what a kill leaves", page - 1, false, exitRollbackRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongNewsNight night;
        ASSERT_TRUE(night.killedAsItsRecordGoes());
        ASSERT_TRUE(pathExists(night.world.engineDirectory + nightRecordFile));
        // The night was killed after all its appends were made, so the file is cut back here to
        // the length that a kill in the middle of the append would have left.
        ASSERT_EQ(::truncate(night.news.c_str(), static_cast<off_t>(c.cutTo)), 0);
        std::vector<std::string> arguments;
        if (!c.rerun) arguments.push_back("--rollback");
        ProgramResult run = night.brevock(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // A refused rollback has no state to compare with, so that case ends at its exit code.
        if (c.exitCode != 0) continue;
        if (c.rerun) {
            EXPECT_NE(run.err.find("taken back"), std::string::npos) << run.err;
        }
        std::map<std::string, std::string> after = night.files();
        // A rerun has to reach the state of the whole night, a rollback the state before it.
        const std::map<std::string, std::string>& wanted = c.rerun ? uninterrupted : found;
        for (const auto& [name, bytes] : wanted)
            EXPECT_TRUE(after.count(name) != 0 && after[name] == bytes) << name;
        // Catches files that should not be there. The loop above asks count before it uses [],
        // because [] would insert a missing name and falsify this size.
        EXPECT_EQ(after.size(), wanted.size());
    }
}

// A night stopped today stamped npctime.dat: with the game's changes kept, the rerun stops as
// already run today and says what the sysop can do; what it says is so.
TEST_F(StoppedNight, ARerunAfterTheGameWroteSaysWhatIsLeftOfTonight) {
    writeLastDayOfArrivals();
    killAtTheLastArrivalDay();
    // The copied record under a new name stands for a player who signed up in the game after the
    // kill, so the stopped night can no longer be taken back whole.
    PlayerRecord newcomer = readPlayerFile(testDisk(), world.hostDirectory).front();
    newcomer.name = "Tamsin Vell";
    appendPlayerRecord(testDisk(), world.hostDirectory, newcomer);
    // npctime.dat is left in place here, unlike in the test of the arrivals, so this run meets the
    // stamp of the stopped night.
    ProgramResult rerun = brevock();
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_NE(rerun.out.find("You've already run Maintenance today!"), std::string::npos);
    EXPECT_NE(
        rerun.err.find("what it wrote stays and its record is dropped; npctime.dat is "
                       "stamped with today, so this run stops as already run today and no NPC has "
                       "had tonight's day: delete npctime.dat and run brevock again to run "
                       "the night\n"),
        std::string::npos)
        << rerun.err;

    // Read after the refused rerun, so that a difference further down can come only from the next
    // run.
    std::string news = readFileBytes(world.hostDirectory + "lognow.txt");
    std::remove((world.engineDirectory + "npctime.dat").c_str());
    ProgramResult again = brevock();
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // The record was dropped by the run before, so this night finds nothing to report and follows
    // the advice given in that message.
    EXPECT_EQ(again.err, "");
    EXPECT_NE(readFileBytes(world.hostDirectory + "lognow.txt"), news) << "the night ran";
}

TEST(KilledLongNight, ARerunAfterAKillInTheNpcsDaysNamesTheNpcsLeftForTheNextNight) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
    LongNewsNight night;
    ASSERT_TRUE(night.killedAsItsRecordGoes());
    // A line the night did not write, at the end of the news, makes the rerun keep what is there
    // and not take it back.
    appendTextLines(testDisk(), night.news, {"  The game wrote this."}, true);
    // The stamp is still there, so the rerun only explains: the message must name the NPC from
    // which the next night goes on, and the cost of deleting the stamp.
    ProgramResult rerun = night.brevock();
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_NE(rerun.out.find("You've already run Maintenance today!"), std::string::npos);
    EXPECT_NE(rerun.err.find("so this run stops as already run today: NPC 35 and those after it "
                             "get their day with the next night, or delete npctime.dat and run "
                             "brevock again to run the whole night now (the NPCs before it then "
                             "have a second day)\n"),
              std::string::npos)
        << rerun.err;
}

TEST_F(StoppedNight, FileSizeLimitIsReportedAndLeavesNoTemporaryFile) {
    std::string before = readFileBytes(playerFile());
    rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Half of player.dat's size is too little for a full new copy of it. Only the soft limit is
    // lowered, so the saved value can be set again without special rights.
    small.rlim_cur = before.size() / 2;
    // Only the child inherits the limit that matters: the test itself writes nothing now.
    ::setrlimit(RLIMIT_FSIZE, &small);
    // No check stands between the two setrlimit calls: the limit holds for the test program too,
    // and has to be lifted again before anything else happens.
    ProgramResult night = brevock();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which ends a process by default. An exit code of
    // EFBIG shows that the write failed with an error that the program could report.
    EXPECT_EQ(night.exitCode, EFBIG) << "killed silently by the signal instead";
    EXPECT_NE(night.err.find("File too large"), std::string::npos) << night.err;
    EXPECT_EQ(readFileBytes(playerFile()), before);
    // Temporary files begin with a dot, so no name in the game's directory may do so after the
    // failed write.
    for (const auto& entry : std::filesystem::directory_iterator(world.hostDirectory))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// The host game's user and group, and the sysop who runs the engine as a member of the
// group only.
constexpr uid_t hostUser = 1000, sysop = 1001;
// The sysop's own group differs from the game's, so a file newly made by the sysop would normally
// not carry the game's group.
constexpr gid_t hostGroup = 2000, sysopGroup = 1001;

// Runs brevock as the sysop; returns its exit code.
int nightAsSysop(const std::string& engineDirectory) {
    // Only the child gives up root; the test itself must keep it to set owners and modes for the
    // next case.
    pid_t child = ::fork();
    if (child == 0) {
        gid_t groups[] = {hostGroup};
        // The order matters: after setuid the process is no longer root and could not change its
        // groups. setgroups also replaces root's list, so the game's group is the only extra one
        // left.
        if (::setgroups(1, groups) != 0 || ::setgid(sysopGroup) != 0 || ::setuid(sysop) != 0)
            ::_exit(125);
        if (::chdir(engineDirectory.c_str()) != 0) ::_exit(126);
        // Prompts read an end of input at once and the screen is dropped, while standard error
        // still reaches the test's own output.
        int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::setenv("BREVOCK_SEED", "7", 1);
        std::string binary = std::string(BREVOCK_BIN_DIR) + "/brevock";
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A night ended by a signal gives 128 plus its number, so it can never be taken for the 0 of a
    // good one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(StoppedNight, SharedHostDirectoryKeepsItsFilesAsTheHostGameMadeThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the host game's user";
    struct Case {
        const char* what;
        mode_t directoryMode;
    };
    // The group may write the directory; or nobody but the host game may, while the files
    // themselves are writable.
    const Case cases[] = {{"group-shared directory", 0775}, {"read-only directory", 0555}};
    ::chmod(folder.path().c_str(), 0755);
    ::chown(world.engineDirectory.c_str(), sysop, sysopGroup);
    // The engine's files go to the sysop, who must be able to write there. Opening the scratch
    // folder to 0755 above lets that user pass through it.
    for (const auto& entry : std::filesystem::directory_iterator(world.engineDirectory))
        ::chown(entry.path().c_str(), sysop, sysopGroup);
    const std::string changed[] = {"player.dat", "lognow.txt", "bar.txt", "darkbar.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case ran a night today; with its stamp left, the second would stop at once and
        // change nothing.
        std::remove((world.engineDirectory + "npctime.dat").c_str());
        // The host game keeps a mail file for every player; none can be made here.
        for (int record = 1; record <= 9; ++record)
            if (!fileExists(testDisk(), mailPath(world.hostDirectory, record)))
                writeFileBytes(mailPath(world.hostDirectory, record), "");
        // In the read-only directory the files are writable for all, but no new file can be made
        // beside them, so they must be written in place. In the shared directory a replacement is
        // possible, yet must not turn the file into the sysop's.
        for (const auto& entry : std::filesystem::directory_iterator(world.hostDirectory)) {
            ::chown(entry.path().c_str(), hostUser, hostGroup);
            ::chmod(entry.path().c_str(), c.directoryMode == 0555 ? 0666 : 0664);
        }
        ::chown(world.hostDirectory.c_str(), hostUser, hostGroup);
        ::chmod(world.hostDirectory.c_str(), c.directoryMode);
        std::map<std::string, std::string> before;
        for (const std::string& name : changed)
            before[name] = readFileBytes(world.hostDirectory + name);

        EXPECT_EQ(nightAsSysop(world.engineDirectory), 0);
        for (const std::string& name : changed) {
            struct stat info;
            ASSERT_EQ(::stat((world.hostDirectory + name).c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, hostUser) << name;
            EXPECT_EQ(info.st_gid, hostGroup) << name;
            // The mask removes the bits for the type of file, which st_mode holds along with the
            // permissions.
            EXPECT_EQ(info.st_mode & 0777, c.directoryMode == 0555 ? 0666u : 0664u) << name;
        }
        // Shows that the night really wrote these two files. If they had not changed, their kept
        // owner and mode would prove nothing.
        EXPECT_NE(readFileBytes(world.hostDirectory + "player.dat"), before["player.dat"]);
        EXPECT_NE(readFileBytes(world.hostDirectory + "lognow.txt"), before["lognow.txt"]);
        EXPECT_FALSE(pathExists(world.engineDirectory + nightRecordFile));
    }
}

} // namespace
