// From a package to a first night: the shipped files, brevock --init and brevock --check,
// run as the sysop runs them.

#include "config_files.h"
#include "default_files.h"
#include "message_files.h"
#include "journal.h"
#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The local date some days before today, as npctime.dat's second line holds it.
std::string daysAgo(int days) {
    // The cast comes first, so the whole product is computed as time_t and not as int. For 5 days
    // that is 432000 seconds taken off the present time.
    return isoDate(dateAt(std::time(nullptr) - static_cast<std::time_t>(days) * 24 * 3600));
}

// Works on its own copy of the text. The inner cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF, which a plain char above 127 can become.
std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every file and folder below a folder with its bytes, its modification time and its mode:
// a change of any of them is a touch.
std::map<std::string, std::string> folderState(const std::string& folder) {
    // Starts from the map of paths to bytes and lengthens each value in place. The paths are
    // relative and begin with a slash, so folder + path is the full name.
    std::map<std::string, std::string> state = folderContents(folder);
    for (auto& [path, value] : state) {
        // lstat describes a symbolic link itself, not its target, so exchanging a link would show.
        struct stat status;
        EXPECT_EQ(::lstat((folder + path).c_str(), &status), 0) << path;
        // The time goes in with its nanoseconds: a file rewritten with the very same bytes still
        // counts as touched.
        value += "|" + std::to_string(status.st_mtim.tv_sec) + "." +
                 std::to_string(status.st_mtim.tv_nsec) + "|" + std::to_string(status.st_mode);
    }
    struct stat status;
    ::lstat(folder.c_str(), &status);
    // The folder itself is entered under "." with its time alone. That time moves when an entry
    // directly in it is created, removed or renamed, so even a temporary file that is gone again
    // leaves a trace.
    state["."] =
        std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    return state;
}

// The shipped files as the readers and editors hold them: nothing cut, nothing missing.
TEST(ShippedFiles, FitTheLimitsOfTheirReaders) {
    // One row for each shipped file, holding the limits its lines must keep.
    struct Case {
        const char* name;
        std::size_t firstText; // index of the first line that is a text
        std::size_t width;     // what the editor lets the sysop type, and the engine keeps
        std::size_t lines;     // 0: any number
    };
    // Three files have a first line that is not held to the text limits: the count in phrases.txt,
    // the random mail switch in aimail.cfg and the default in aireply.cfg. Their checks start at
    // index 1.
    const Case cases[] = {
        {"weapons.txt", 0, 20, 15}, {"armor.txt", 0, 20, 15},  {"names.txt", 0, 20, 0},
        {"phrases.txt", 1, 70, 0},  {"aireply.cfg", 1, 70, 0}, {"aimail.cfg", 1, 70, 0},
        {"attached.cfg", 0, 70, 3}, {"popup.cfg", 0, 70, 9},   {"logwrite.cfg", 0, 1, 5},
    };
    // A file added to the shipped set without a row here fails at once. Only the numbers are
    // compared, so a renamed file has to be noticed through shippedLines.
    ASSERT_EQ(shippedFiles().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines = shippedLines(c.name);
        if (c.lines != 0) {
            EXPECT_EQ(lines.size(), c.lines);
        }
        // Without this a file that holds nothing but its first line would pass, as the loop below
        // would never run: aimail.cfg with only "0" has size 1, which is not greater than 1.
        ASSERT_GT(lines.size(), c.firstText);
        for (std::size_t i = c.firstText; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), c.width) << lines[i];
            EXPECT_FALSE(lines[i].empty()) << "line " << i + 1;
            // The line is lowered before the search, so "Fill me in!" and "FILL ME IN" are both
            // found.
            EXPECT_EQ(lowerCase(lines[i]).find("fill me in"), std::string::npos) << lines[i];
        }
    }
    // The first line must equal the number of lines after it: a file of 201 lines has to begin
    // with "200".
    EXPECT_EQ(shippedLines("phrases.txt")[0],
              std::to_string(shippedLines("phrases.txt").size() - 1));
    EXPECT_EQ(shippedLines("aimail.cfg")[0], "0");         // random mail on
    EXPECT_EQ(shippedLines("aireply.cfg").size() % 2, 1u); // a default, then whole pairs
}

// Gives each test a scratch folder with a game directory and an engine directory in it. The
// strings engine and host are copies of the world's paths made in SetUp; a test that builds its
// world again in the same folder goes on using them.
class InstallCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two NPCs: a board without any is warned of.
        SampleWorldOptions withNpcs;
        withNpcs.npcs = 2;
        world = makeSampleWorld(folder.path(), withNpcs);
        engine = world.engineDirectory;
        host = world.hostDirectory;
    }
    // The last argument is the directory the program runs in, which is why the tests of --init can
    // pass "../wyrmhold" as a relative path.
    ProgramResult check() { return runProgram("brevock", {"--check"}, engine); }
    ScratchFolder folder;
    SampleWorld world;
    std::string engine, host;
};

TEST_F(InstallCheck, SampleWorldWouldRunAndNothingIsTouched) {
    // The snapshot covers the whole scratch folder, so a touch in the game's directory shows as
    // well as one in the engine's.
    std::map<std::string, std::string> before = folderState(folder.path());
    ProgramResult result = check();
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // The output is compared as a whole, so on a sound installation the report may hold this one
    // line and nothing before it.
    EXPECT_EQ(result.out, "0 errors, 0 warnings: a night would run.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folderState(folder.path()), before);
}

// One problem at a time, each named with its file (and line) in one line of the report.
TEST_F(InstallCheck, NamesEachKindOfProblem) {
    struct Case {
        const char* what;
        // Receives the directories of the world made for this case, not those of the fixture. The
        // callables that write a line capture rewriteLine by reference, so they must not outlive
        // this test.
        std::function<void(const std::string& engine, const std::string& host)> spoil;
        std::string line; // the report's line, with HOST for the Wyrmhold directory
        int exitCode;
    };
    auto rewriteLine = [](const std::string& path, std::size_t index, const std::string& text) {
        Lines lines = readTextLines(testDisk(), path);
        // A file shorter than the wanted line is filled up with empty lines first; otherwise the
        // assignment would write past the end.
        lines.resize(std::max(lines.size(), index + 1));
        lines[index] = text;
        writeTextLines(testDisk(), path, lines);
    };
    // Record numbers count from 1, so record 2 is element 1. The on-line case reads the name from
    // the fixture's world while the table is built, but spoils a world of its own; both worlds
    // must therefore give record 2 the same name.
    auto player = [](const std::string& hostDirectory, int record) {
        return readPlayerFile(testDisk(), hostDirectory)[static_cast<std::size_t>(record - 1)];
    };
    // Errors expect exit code 78 and warnings expect 0. In the case cut short, 5 * 236 - 10 gives
    // the 1170 bytes named in the message: four whole records and 226 bytes over.
    const Case cases[] = {
        {"no brevock.cfg", [](auto& e, auto&) { fs::remove(e + "brevock.cfg"); },
         "error: brevock.cfg: missing; \"brevock --init WYRMHOLD_DIR\" writes it", 78},
        {"a setting that is no number",
         [&](auto& e, auto&) { rewriteLine(e + "brevock.cfg", 1, "three"); },
         "error: brevock.cfg: line 2 is not a whole number", 78},
        {"no Wyrmhold directory",
         [&](auto& e, auto&) { rewriteLine(e + "brevock.cfg", 3, "/nowhere/wyrmhold/"); },
         "error: brevock.cfg line 4: the Wyrmhold directory /nowhere/wyrmhold/ does not exist", 78},
        {"no player.dat", [](auto&, auto& h) { fs::remove(h + "player.dat"); },
         "error: HOSTplayer.dat: missing (\"PLAYER.DAT does not exist where you said it did!\")",
         78},
        {"player.dat cut short",
         [](auto&, auto& h) { fs::resize_file(h + "player.dat", 5 * playerRecordSize - 10); },
         "error: HOSTplayer.dat: damaged: its size of 1170 bytes is not a whole number of 236-byte "
         "records; nothing was changed",
         78},
        {"too many records",
         [](auto&, auto& h) {
             // One record more than the 151 that the message allows, the smallest number that must
             // be refused.
             writePlayerFile(testDisk(), h,
                             std::vector<PlayerRecord>(152, sampleHuman("Crowd", 2)));
         },
         "error: HOSTplayer.dat: holds 152 records, more than the 151 this program can hold; "
         "nothing was changed",
         78},
        {"a player on-line",
         [&](auto&, auto& h) {
             std::vector<PlayerRecord> records = readPlayerFile(testDisk(), h);
             // Element 1 is the record the expected line calls record 2.
             records[1].onlineNow = 1;
             writePlayerFile(testDisk(), h, records);
         },
         "error: HOSTplayer.dat: marked on-line: " + player(host, 2).name +
             " (record 2); a night waits until the game clears the mark: the game clears the "
             "mark when that player leaves it; a session that broke off leaves it until the "
             "player's next visit to the game ends",
         78},
        {"no time.dat", [](auto&, auto& h) { fs::remove(h + "time.dat"); },
         "error: HOSTtime.dat: missing; the night reads the game's day from it", 78},
        {"no monsters", [](auto&, auto& h) { fs::remove(h + "lenemy.dat"); },
         "error: HOSTlenemy.dat: missing; the forest's monsters come from it", 78},
        {"fight phrases without their count",
         [&](auto&, auto& h) { rewriteLine(h + "goodsay.dat", 1, "many"); },
         "error: HOSTgoodsay.dat: line 2 is not a whole number", 78},
        {"no popup.cfg", [](auto& e, auto&) { fs::remove(e + "popup.cfg"); },
         "error: popup.cfg: missing; \"brevock --init WYRMHOLD_DIR\" writes the shipped one", 78},
        {"a phrase count that is no number",
         [&](auto& e, auto&) { rewriteLine(e + "phrases.txt", 0, "lots"); },
         "error: phrases.txt: line 1 is not a whole number", 78},
        {"the editor's pop-up placeholder",
         [&](auto& e, auto&) { rewriteLine(e + "popup.cfg", 2, "  Fill me in!"); },
         "warning: popup.cfg line 3: placeholder text \"  Fill me in!\" would reach players", 0},
        {"the editor's mail placeholder",
         [&](auto& e, auto&) {
             writeTextLines(testDisk(), e + "aimail.cfg", {"0", "FILL ME IN"});
         },
         "warning: aimail.cfg line 2: placeholder text \"FILL ME IN\" would reach players", 0},
        {"random mail with no text",
         [&](auto& e, auto&) { writeTextLines(testDisk(), e + "aimail.cfg", {"0"}); },
         "warning: aimail.cfg line 2: empty mail text", 0},
        {"fewer phrases than promised",
         [&](auto& e, auto&) {
             // The empty line counts as a phrase that follows, which is why the expected warning
             // says 2 and not 1.
             writeTextLines(testDisk(), e + "phrases.txt", {"200", "Ale!", ""});
         },
         "warning: phrases.txt line 1: promises 200 phrases and 2 follow; the missing ones are "
         "said as nothing",
         0},
        {"an empty reply", [&](auto& e, auto&) { rewriteLine(e + "aireply.cfg", 2, ""); },
         "warning: aireply.cfg line 3: empty reply", 0},
        {"an empty attachment text",
         [&](auto& e, auto&) {
             // Two spaces are expected to be reported as empty, just as a line with no characters
             // would be.
             writeTextLines(testDisk(), e + "attached.cfg", {"I miss you.", "  "});
         },
         "warning: attached.cfg line 2: empty mail text", 0},
        {"already run today",
         [&](auto& e, auto&) {
             // Runs a real night, which stamps npctime.dat with today. The snapshot for this case
             // is taken after this step, so the files the night wrote are part of it.
             runProgram("brevock", {}, e);
             // The night wrote its files; the check that follows is about the guard alone.
         },
         "warning: npctime.dat: the night has already run today; the next runs tomorrow", 0},
        {"no NPC", [](auto&, auto&) {},
         "warning: HOSTplayer.dat: holds no NPC: a night now only stamps npctime.dat, and NPCs "
         "made after it (\"orvane COUNT -a\") wait for the next day unless npctime.dat is "
         "deleted",
         0},
        {"nights missed",
         [&](auto& e, auto&) {
             // The date is on the second line. A last night 5 days ago leaves the 4 days between
             // then and today without one; today itself is not counted as missed.
             writeTextLines(testDisk(), e + "npctime.dat", {"2000", daysAgo(5)});
         },
         "warning: npctime.dat: the last night ran 5 days before today: the nightly "
         "maintenance missed 4 nights; \"brevock --schedule KIND\" prints a schedule that runs "
         "it",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A world for each case keeps one spoilt file from showing up in the next case's report.
        ScratchFolder own;
        // Made with the default options, which give no NPC. The "no NPC" case depends on that and
        // spoils nothing, and other cases may carry the same warning, so the test looks for one
        // line and does not compare the whole report.
        SampleWorld spoilt = makeSampleWorld(own.path());
        c.spoil(spoilt.engineDirectory, spoilt.hostDirectory);
        // Has to come after the spoiling, or the damage itself would count as a touch by the
        // check.
        std::map<std::string, std::string> before = folderState(own.path());
        ProgramResult result = runProgram("brevock", {"--check"}, spoilt.engineDirectory);
        std::string expected = c.line;
        // The scratch path is known only now, so the table holds HOST in its place. Only the first
        // HOST is replaced; an expected line may name the directory once.
        if (expected.find("HOST") != std::string::npos)
            expected.replace(expected.find("HOST"), 4, spoilt.hostDirectory);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        // The added newline lets the first line of the report match too, and the newlines around
        // the expected text make it match a full line, not the beginning of a longer one.
        EXPECT_NE(("\n" + result.out).find("\n" + expected + "\n"), std::string::npos)
            << "want: " << expected << "\ngot:\n"
            << result.out;
        // The verdict must agree with the exit code: warnings alone still let a night run.
        EXPECT_NE(
            result.out.find(c.exitCode == 0 ? "a night would run.\n" : "a night would not run.\n"),
            std::string::npos);
        EXPECT_EQ(folderState(own.path()), before);
    }
}

// A night stopped by an error leaves its record: the check reports it and still touches
// nothing, record included.
TEST_F(InstallCheck, ReportsAStoppedNightsRecord) {
    SampleWorldOptions options;
    options.npcs = 3;
    options.eagerNpcs = true;
    // Builds the world again in the same folder, now with three eager NPCs, so engine and host
    // still name the right directories.
    world = makeSampleWorld(folder.path(), options);
    // Moved out of the engine's directory but kept in the scratch folder, so that the night fails
    // for want of it and the file can be put back afterwards.
    fs::rename(engine + "attached.cfg", folder / "attached.cfg");
    ProgramResult night = runProgram("brevock", {}, engine, "", {{"BREVOCK_SEED", "5"}});
    ASSERT_NE(night.exitCode, 0) << night.err;
    ASSERT_TRUE(pathExists(engine + nightRecordFile));
    // Put back before the check; otherwise the missing file would be a problem of its own and the
    // exit code would no longer speak for the record alone.
    fs::rename(folder / "attached.cfg", engine + "attached.cfg");

    // Taken with the record in place, so a check that removed or rewrote it would fail the
    // comparison below.
    std::map<std::string, std::string> before = folderState(folder.path());
    ProgramResult result = check();
    // A stopped night is reported as a warning and does not turn the exit code into an error.
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("warning: night.rec: the night of "), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\"brevock --rollback\" takes it back"), std::string::npos);
    EXPECT_EQ(folderState(folder.path()), before);
}

// Permissions as another user of the machine meets them (an unreadable file included): the
// files stay root's.
TEST_F(InstallCheck, FilesTheNightCouldNotRewrite) {
    // Only root may start the program under another user's id, and root itself is not held back by
    // the modes set below.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
    const int nobody = 65534;
    // The scratch folder itself is opened to all, so that the other user can reach what is inside.
    // The loop below begins under it and gives others the right to read and enter, but not to
    // write.
    fs::permissions(folder.path(), fs::perms::all, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    // Leaves popup.cfg readable for its owner alone, which brings the "Permission denied" line.
    fs::permissions(engine + "popup.cfg", fs::perms(0600));
    ProgramResult result = runProgram("brevock", {"--check"}, engine, "", {}, nobody);
    EXPECT_EQ(result.exitCode, 78) << result.out << result.err;
    for (const std::string& line :
         Lines{"error: popup.cfg: Permission denied",
               "error: " + host + ": the engine may not create files here (a player's first mail)",
               "error: " + host +
                   "player.dat: the engine may not write it, nor replace it in its "
                   "directory (owner 0, group 0, mode 0644)",
               "error: " + engine +
                   ": the engine may not create files here (npctime.dat, night.rec)"})
        EXPECT_NE(("\n" + result.out).find("\n" + line + "\n"), std::string::npos)
            << "want: " << line << "\ngot:\n"
            << result.out;

    // With a directory everybody may write, a new player.dat would be nobody's file.
    fs::permissions(host, fs::perms(0777));
    // The directory could now take a replacement for player.dat, so the reason in the report
    // changes from "nor replace it" to the loss of owner, group and mode.
    result = runProgram("brevock", {"--check"}, engine, "", {}, nobody);
    EXPECT_NE(result.out.find("error: " + host +
                              "player.dat: the engine may not write it, and a "
                              "new file in its place would not keep its "
                              "owner, group and mode"),
              std::string::npos)
        << result.out;
    // With the directory writable, a first mail file can be created, so that error must be gone.
    EXPECT_EQ(result.out.find("may not create files here (a player's"), std::string::npos);
}

TEST_F(InstallCheck, InitFillsAnEmptyDirectoryAndLeavesWhatIsThere) {
    // Lies beside the game's directory in the same scratch folder, so "../wyrmhold" leads to it
    // from there.
    std::string fresh = folder / "engine";
    fs::create_directory(fresh);
    ProgramResult result = runProgram("brevock", {"--init", "../wyrmhold"}, fresh);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The relative path given must be stored as an absolute one. canonical returns it without a
    // slash at its end, so the one that the program writes is added here.
    std::string hostPath = fs::canonical(host).string() + "/";
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
              "wrote   brevock.cfg (Wyrmhold directory " + hostPath + ")");
    for (const ShippedFile& file : shippedFiles()) {
        EXPECT_NE(result.out.find("\nwrote   " + file.name + "\n"), std::string::npos) << file.name;
        EXPECT_EQ(readTextLines(testDisk(), fresh + "/" + file.name), shippedLines(file.name));
        // The lines are compared without their ends, so the bytes are searched as well: on disk
        // the files have CR LF ends.
        EXPECT_NE(readFileBytes(fresh + "/" + file.name).find("\r\n"), std::string::npos);
    }
    EXPECT_EQ(readTextLines(testDisk(), fresh + "/brevock.cfg")[3], hostPath);
    EXPECT_EQ(readTextLines(testDisk(), fresh + "/npcbull.cfg")[0], hostPath);
    // Init closes with the report of the check. It can be free of warnings only because the
    // fixture's world has NPCs.
    EXPECT_NE(result.out.find("\n0 errors, 0 warnings: a night would run.\n"), std::string::npos);
    // It ends by naming the schedule that runs the night.
    EXPECT_NE(result.out.find("\nTo run the night once a day, \"brevock --schedule KIND\" here "
                              "prints a schedule for this installation, KIND one of cron, enigma, "
                              "logrotate, mystic, synchronet, systemd, windows.\n"),
              std::string::npos)
        << result.out;

    // Run again over the sysop's own words: everything is left as it is.
    writeTextLines(testDisk(), fresh + "/popup.cfg", Lines(9, "My own words"));
    // With names.txt and npcbull.cfg gone and popup.cfg changed, the second init has two files to
    // write and others to leave alone.
    fs::remove(fresh + "/names.txt");
    fs::remove(fresh + "/npcbull.cfg");
    std::map<std::string, std::string> before = folderState(fresh);
    result = runProgram("brevock", {"--init", "/elsewhere"}, fresh);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // The directory given is said, not taken, with how to change it.
    EXPECT_NE(result.out.find("left    brevock.cfg (it is there already); it names " + hostPath +
                              ", not /elsewhere/ (brevedit's E, then 6, or line 4 of "
                              "brevock.cfg changes it)\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("left    popup.cfg (it is there already)\n"), std::string::npos);
    EXPECT_NE(result.out.find("wrote   names.txt\n"), std::string::npos);
    std::map<std::string, std::string> after = folderState(fresh);
    // The two files written again have new times, and creating them moved the time of the folder,
    // so these entries are taken out. All that remains must be equal in bytes, time and mode.
    after.erase("/names.txt");
    after.erase("/npcbull.cfg");
    before.erase(".");
    after.erase(".");
    EXPECT_EQ(after, before);
    EXPECT_EQ(readTextLines(testDisk(), fresh + "/brevock.cfg")[3], hostPath);
    EXPECT_EQ(readTextLines(testDisk(), fresh + "/npcbull.cfg")[0], hostPath)
        << "follows brevock.cfg";
}

TEST_F(InstallCheck, InitAgainstAWrongDirectoryWritesAndSaysSo) {
    std::string fresh = folder / "engine";
    fs::create_directory(fresh);
    ProgramResult result = runProgram("brevock", {"--init", folder / "nowhere"}, fresh);
    EXPECT_EQ(result.exitCode, 78);
    // The / operator binds tighter than +, so the end of the message is joined to the scratch
    // folder's path before the beginning is put in front.
    EXPECT_NE(result.out.find("error: brevock.cfg line 4: the Wyrmhold directory " +
                              folder / "nowhere/ does not exist"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(pathExists(fresh + "/brevock.cfg"));
}

// The road of a new installation: init against the game, check, NPCs, a month simulated;
// the shipped words reach the players, never a placeholder.
TEST_F(InstallCheck, AMonthFromAFreshInstallationHasNoPlaceholder) {
    std::string fresh = folder / "engine";
    fs::create_directory(fresh);
    // The steps build on each other, so each is an ASSERT: the NPCs need the settings that init
    // wrote, and the month needs the NPCs. The fixed seeds let a failure be repeated.
    ASSERT_EQ(runProgram("brevock", {"--init", host}, fresh).exitCode, 0);
    ASSERT_EQ(runProgram("orvane", {"8", "-a"}, fresh, "", {{"BREVOCK_SEED", "7"}}).exitCode, 0);
    ASSERT_EQ(runProgram("brevock", {"--check"}, fresh).exitCode, 0);
    std::string kept = folder / "kept";
    // With --keep the simulated files are left in a folder outside the engine's directory, where
    // the loop below reads them.
    ProgramResult month = runProgram("brevock", {"--simulate", "30", "--keep", kept}, fresh, "",
                                     {{"BREVOCK_SEED", "11"}});
    ASSERT_EQ(month.exitCode, 0) << month.err;
    std::size_t mailFiles = 0;
    std::string everything;
    for (const auto& entry : fs::recursive_directory_iterator(kept)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("mail", 0) == 0) ++mailFiles;
        // Gathers the mail files, the news and the two bar files into one text. Lowering it makes
        // the searches below independent of case.
        if (name.rfind("mail", 0) == 0 || name == "lognow.txt" || name == "bar.txt" ||
            name == "darkbar.txt")
            everything += lowerCase(readFileBytes(entry.path().string()));
    }
    // Without a mail file the search for a placeholder would pass while proving nothing.
    EXPECT_GT(mailFiles, 0u);
    Lines mailTexts = shippedLines("aimail.cfg");
    // Skips the first line, which is the random mail switch. One shipped text found anywhere in
    // the month is enough.
    EXPECT_TRUE(std::any_of(mailTexts.begin() + 1, mailTexts.end(), [&](const std::string& text) {
        return everything.find(lowerCase(text)) != std::string::npos;
    })) << "no shipped mail text reached a player";
    EXPECT_EQ(everything.find("fill me in"), std::string::npos);
}

} // namespace
