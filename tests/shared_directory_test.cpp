// The real engine in directories others may share: failed looks, links planted by another
// user, a second engine on the same game, read-only files and a closed screen.
#include "console.h"
#include "editor_run.h"
#include "exit_codes.h"
#include "file_system.h"
#include "journal.h"
#include "mail_files.h"
#include "npc_editor.h"
#include "recording_file_system.h"
#include "sample_world.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::map<std::string, std::string> seed = {{"BREVOCK_SEED", "7"}};

SampleWorld worldWithMail(const ScratchFolder& folder) {
    SampleWorldOptions options;
    options.npcs = 3;
    options.eagerNpcs = true;
    options.mailPerNpc = 5;
    return makeSampleWorld(folder / "world", options);
}

// A look at an NPC's mailbox that fails for another reason than a missing file stops the
// night with the one line naming it, instead of the NPC skipping its letters.
TEST(SharedDirectory, AFailedLookAtAMailboxStopsTheNight) {
    ScratchFolder folder;
    SampleWorld world = worldWithMail(folder);
    const std::string mailbox = world.hostDirectory + "mail5.dat";
    ASSERT_EQ(::unlink(mailbox.c_str()), 0);
    ASSERT_EQ(::symlink("mail5.dat", mailbox.c_str()), 0);
    ProgramResult night = runProgram("brevock", {}, world.engineDirectory, "", seed);
    EXPECT_EQ(night.exitCode, ELOOP);
    EXPECT_EQ(night.err, "brevock: stat " + mailbox + ": Too many levels of symbolic links\n");
}

// An engine directory the user may not write: the lock file cannot be made, and that is what
// the one line tells, not that it is missing.
TEST(SharedDirectory, AnEngineDirectoryWeMayNotWriteIsToldAsSuch) {
    ScratchFolder folder;
    SampleWorld world = worldWithMail(folder);
    // Root writes anywhere: the night runs as another user then.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    if (!root) {
        ASSERT_EQ(::chmod(world.engineDirectory.c_str(), 0555), 0);
    }
    ProgramResult night =
        runProgram("brevock", {}, world.engineDirectory, "", seed, root ? 12345 : -1);
    if (!root) ::chmod(world.engineDirectory.c_str(), 0755);
    EXPECT_EQ(night.exitCode, EACCES);
    EXPECT_EQ(night.err, "brevock: open brevock.lck: Permission denied\n");
    EXPECT_FALSE(pathExists(world.engineDirectory + "brevock.lck"));
}

// Another user of a shared game directory, by the owner of the links it plants.
constexpr uid_t otherUser = 12345;

// A world, and a folder outside it with a file whose bytes must never change.
struct WorldBeside {
    ScratchFolder folder;
    SampleWorld world = worldWithMail(folder);
    std::string outside = folder / "outside.txt";
    std::map<std::string, std::string> hostFound;

    // Makes name in the game directory a link to the outside file, owned by owner, with the
    // bytes the game's file had (so that, followed, it would be used as the game's own).
    void plantLink(const std::string& path, uid_t owner) {
        writeFileBytes(outside, pathExists(path) ? readFileBytes(path) : "secret\r\n");
        std::filesystem::remove(path);
        ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
        ASSERT_EQ(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
        hostFound = folderContents(world.hostDirectory);
    }
    ProgramResult brevock(const std::vector<std::string>& arguments = {}) {
        return runProgram("brevock", arguments, world.engineDirectory, "", seed);
    }
};

// The owner of a link is what decides: the sysop's own link is followed, to outside too;
// another user's stops the night before its first change, and --check names it.
TEST(SharedDirectory, ALinkOfAnotherUserStopsTheNightBeforeItsFirstChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    struct Case {
        const char* name;
        uid_t owner;
    };
    const Case cases[] = {
        {"mail5.dat", otherUser},   {"lognow.txt", otherUser},   {"player.dat", otherUser},
        {"mail5.dat", ::geteuid()}, {"lognow.txt", ::geteuid()},
    };
    for (const auto& [name, owner] : cases) {
        SCOPED_TRACE(std::string(name) + " of " + std::to_string(owner));
        WorldBeside beside;
        const std::string link = beside.world.hostDirectory + name;
        beside.plantLink(link, owner);
        const std::string outside = readFileBytes(beside.outside);
        ProgramResult check = beside.brevock({"--check"});
        ProgramResult night = beside.brevock();
        if (owner != otherUser) {
            EXPECT_EQ(night.exitCode, 0) << night.err;
            EXPECT_NE(readFileBytes(beside.outside), outside) << "the night wrote through it";
            continue;
        }
        EXPECT_EQ(check.exitCode, exitCheckFailed);
        EXPECT_NE(check.out.find("error: " + link +
                                 ": a link made by another user; the night will not follow it\n"),
                  std::string::npos)
            << check.out;
        EXPECT_EQ(night.exitCode, exitRecordIsLink);
        EXPECT_EQ(night.err, "brevock: open " + link +
                                 ": a link made by another user; not followed, nothing was "
                                 "changed\n");
        EXPECT_EQ(readFileBytes(beside.outside), outside);
        EXPECT_EQ(folderContents(beside.world.hostDirectory), beside.hostFound);
        EXPECT_FALSE(pathExists(beside.world.engineDirectory + nightRecordFile));
        EXPECT_FALSE(pathExists(beside.world.engineDirectory + "npctime.dat"));
    }
}

// A stopped night's record that appended to name, left in the engine's directory.
void leaveRecordAppendingTo(const SampleWorld& world, const std::string& name) {
    NightRecord record;
    beginNightRecord(record, testDisk(), world.engineDirectory + nightRecordFile, "2026-12-14", 42,
                     world.hostDirectory);
    RecordingFileSystem recording(testDisk(), &record);
    appendToFile(recording, world.hostDirectory + name, "more\r\n", true);
    leaveNightRecord(record);
}

// Whatever a record names is refused when it is another user's link, so --rollback cuts
// back no outside file through it, named by the night's files or not.
TEST(SharedDirectory, ARollbackDoesNotFollowALinkOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    struct Case {
        const char* name;
        int exitCode;
    };
    for (const auto& [name, exitCode] :
         {Case{"mail9.dat", exitRecordIsLink}, Case{"notes.txt", exitOutsideFolders}}) {
        SCOPED_TRACE(name);
        WorldBeside beside;
        const std::string path = beside.world.hostDirectory + name;
        writeFileBytes(path, "Our own notes.\r\n");
        leaveRecordAppendingTo(beside.world, name);
        // The outside file as the night left the game's, so that it reads as unchanged since.
        const std::string left = readFileBytes(path);
        beside.plantLink(path, otherUser);
        ASSERT_EQ(readFileBytes(beside.outside), left);
        ProgramResult rollback = beside.brevock({"--rollback"});
        EXPECT_EQ(rollback.exitCode, exitCode) << rollback.err;
        EXPECT_NE(rollback.err.find(path), std::string::npos) << rollback.err;
        EXPECT_EQ(readFileBytes(beside.outside), left);
        EXPECT_TRUE(pathExists(beside.world.engineDirectory + nightRecordFile));
    }
}

// The folder of kept files is never a link, whoever made it: no file of an outside folder is
// moved into the game's directory as the one the night found.
TEST(SharedDirectory, AKeepFolderThatIsALinkIsRefused) {
    WorldBeside beside;
    const SampleWorld& world = beside.world;
    const std::string bar = world.hostDirectory + "bar.txt";
    NightRecord record;
    beginNightRecord(record, testDisk(), world.engineDirectory + nightRecordFile, "2026-12-14", 42,
                     world.hostDirectory);
    RecordingFileSystem recording(testDisk(), &record);
    replaceWholeFile(recording, bar, "The night's bar.\r\n");
    leaveNightRecord(record);
    const std::string keep = keptFolderOf(world.engineDirectory + nightRecordFile);
    const std::string kept = keep.substr(0, keep.size() - 1);
    const std::string elsewhere = beside.folder / "elsewhere";
    ASSERT_EQ(std::rename(kept.c_str(), elsewhere.c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), kept.c_str()), 0);
    std::map<std::string, std::string> found = folderContents(elsewhere);
    ASSERT_FALSE(found.empty());

    ProgramResult rollback = beside.brevock({"--rollback"});
    EXPECT_EQ(rollback.exitCode, exitOutsideFolders);
    EXPECT_NE(rollback.err.find("keeps its files in night.rec.keep, a link"), std::string::npos)
        << rollback.err;
    EXPECT_EQ(folderContents(elsewhere), found);
    EXPECT_EQ(readFileBytes(bar), "The night's bar.\r\n");
}

// A progress file naming another user's link: the mailbox recovery does not cut the outside
// file's first message through it.
TEST(SharedDirectory, AMailboxProgressNamingALinkOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    WorldBeside beside;
    const std::string path = beside.world.hostDirectory + "notes.txt";
    beside.plantLink(path, otherUser);
    writeFileBytes(beside.outside, "First line\r\nSecond line\r\n");
    const std::string outside = readFileBytes(beside.outside);
    char head[80];
    std::snprintf(head, sizeof head, "%010zu %016zu %016" PRIx64 " %06zu\r\n", std::size_t{1},
                  outside.size(), fingerprintOf(outside), path.size());
    writeFileBytes(beside.world.engineDirectory + "mailbox.pos", head + path + "\r\n");
    ProgramResult night = beside.brevock();
    EXPECT_EQ(night.exitCode, exitOutsideFolders);
    EXPECT_NE(night.err.find("names " + path + ", a link made by another user; refused"),
              std::string::npos)
        << night.err;
    EXPECT_EQ(readFileBytes(beside.outside), outside);
}

// Runs argv (a path and its arguments) in directory with BREVOCK_SEED and environment set,
// its standard output a pipe nobody reads any more when screenClosed, else /dev/null; its
// wait status and what it wrote on standard error.
std::pair<int, std::string> runCommand(const std::vector<std::string>& argv,
                                       const std::string& directory, bool screenClosed,
                                       const std::map<std::string, std::string>& environment = {}) {
    int screen[2], errors[2];
    if (::pipe(screen) != 0 || ::pipe(errors) != 0) return {-1, ""};
    ::close(screen[0]);
    pid_t child = ::fork();
    if (child == 0) {
        int none = ::open("/dev/null", O_RDWR);
        ::dup2(none, 0);
        ::dup2(screenClosed ? screen[1] : none, 1);
        ::dup2(errors[1], 2);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::setenv("BREVOCK_SEED", "7", 1);
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> arguments;
        for (const std::string& argument : argv)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(screen[1]);
    ::close(errors[1]);
    std::string err;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(errors[0], buffer, sizeof buffer)) > 0)
        err.append(buffer, static_cast<std::size_t>(got));
    ::close(errors[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {status, err};
}

const std::string brevockBinary = std::string(BREVOCK_BIN_DIR) + "/brevock";

// The names whose bytes differ between two folders' contents (or stand in one only).
std::vector<std::string> differingFiles(const std::map<std::string, std::string>& one,
                                        const std::map<std::string, std::string>& other) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : one)
        if (other.count(name) == 0 || other.at(name) != bytes) names.push_back(name);
    for (const auto& [name, bytes] : other)
        if (one.count(name) == 0) names.push_back(name);
    return names;
}

// A closed screen is no reason to stop: the night runs to its end, as with a screen.
TEST(SharedDirectory, ANightWhoseScreenIsClosedRunsToItsEnd) {
    namespace fs = std::filesystem;
    ScratchFolder folder;
    SampleWorld world = worldWithMail(folder);
    fs::copy(world.root, folder / "found", fs::copy_options::recursive);
    ProgramResult watched = runProgram("brevock", {}, world.engineDirectory, "", seed);
    ASSERT_EQ(watched.exitCode, 0) << watched.err;
    std::map<std::string, std::string> afterWatched = folderContents(world.root);
    fs::remove_all(world.root);
    fs::copy(folder / "found", world.root, fs::copy_options::recursive);

    auto [status, err] = runCommand({brevockBinary}, world.engineDirectory, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(differingFiles(folderContents(world.root), afterWatched), std::vector<std::string>{});
}

// The leak check of a sanitized build cannot run under strace (a ptrace).
std::map<std::string, std::string> withoutLeakCheck() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(options != nullptr ? options : "") + ":detect_leaks=0"}};
}

// A new file whose mode cannot be set would stay ours alone (0600), where the game may not
// read it: the night stops there with the one line, and --rollback takes back what it made.
TEST(SharedDirectory, ANewFileWhoseModeCannotBeSetStopsTheNight) {
    const std::string strace = "/usr/bin/strace";
    if (!pathExists(strace)) GTEST_SKIP() << "strace injects the failure";
    ScratchFolder folder;
    SampleWorld world = worldWithMail(folder);
    std::map<std::string, std::string> found = folderContents(world.root);
    auto [status, err] = runCommand({strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=fchmod",
                                     "-e", "inject=fchmod:error=EIO", brevockBinary},
                                    world.engineDirectory, false, withoutLeakCheck());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EIO) << err;
    EXPECT_EQ(err, "brevock: chmod npctime.dat: Input/output error\n");
    ProgramResult rollback = runProgram("brevock", {"--rollback"}, world.engineDirectory, "", seed);
    EXPECT_EQ(rollback.exitCode, 0) << rollback.err;
    std::map<std::string, std::string> now = folderContents(world.root);
    now.erase("/brevock/brevock.lck");
    EXPECT_EQ(differingFiles(now, found), std::vector<std::string>{});
}

// A host file its owner made read-only is never written, whichever kind it is and whoever runs
// the night (root too): the night stops before its first change, naming it.
TEST(SharedDirectory, AReadOnlyHostFileStopsTheNightBeforeItsFirstChange) {
    for (const char* name :
         {"player.dat", "bar.txt", "mail5.dat", "lognow.txt", "mail0.dat", "marrage.dat"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        SampleWorld world = worldWithMail(folder);
        const std::string path = world.hostDirectory + name;
        if (!pathExists(path)) writeFileBytes(path, ""); // a human's mailbox, empty
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        std::map<std::string, std::string> found = folderContents(world.root);
        ProgramResult check = runProgram("brevock", {"--check"}, world.engineDirectory, "", seed);
        EXPECT_EQ(check.exitCode, exitCheckFailed);
        EXPECT_NE(check.out.find("error: " + path +
                                 ": read-only (no write bit for its owner); the night does not "
                                 "write it\n"),
                  std::string::npos)
            << check.out;
        ProgramResult night = runProgram("brevock", {}, world.engineDirectory, "", seed);
        EXPECT_EQ(night.exitCode, exitReadOnlyFile);
        EXPECT_EQ(night.err, "brevock: write " + path +
                                 ": read-only (no write bit for its owner); not written, nothing "
                                 "was changed\n");
        std::map<std::string, std::string> now = folderContents(world.root);
        now.erase("/brevock/brevock.lck");
        EXPECT_EQ(differingFiles(now, found), std::vector<std::string>{});
    }
}

// The editor's save writes player.dat and moves mail files: another user's link among them
// stops it before its first write.
TEST(SharedDirectory, TheEditorsSaveDoesNotFollowALinkOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    WorldBeside beside;
    const SampleWorld& world = beside.world;
    ScreenConsole console;
    EditorRun run{console, testDisk(), {}, world.engineDirectory};
    run.config.wyrmholdPath = world.hostDirectory;
    NpcEditorState state;
    ASSERT_TRUE(openNpcEditor(run, state));
    state.table[5].name = "Renamed";
    const std::string link = world.hostDirectory + "mail7.dat";
    beside.plantLink(link, otherUser);
    const std::string outside = readFileBytes(beside.outside);
    try {
        saveNpcEdits(run, state);
        ADD_FAILURE() << "saved";
    } catch (const RefusedFile& refused) {
        EXPECT_EQ(refused.file, link);
        EXPECT_EQ(refused.code, exitRecordIsLink);
    }
    EXPECT_EQ(folderContents(world.hostDirectory), beside.hostFound);
    EXPECT_EQ(readFileBytes(beside.outside), outside);
}

// The game appends a note to an NPC's mailbox while the night renames the mailbox's new
// content in: strace holds that rename back, and the note goes into the old file meanwhile.
// It ends behind what the night left in the mailbox, not in the file the rename dropped.
TEST(SharedDirectory, ANoteTheGameAppendsWhileTheNightRenamesAMailboxStays) {
    const std::string strace = "/usr/bin/strace";
    if (!pathExists(strace)) GTEST_SKIP() << "strace holds the rename back";
    // A first night on the same world shows which of its renames brings mail5.dat in.
    ScratchFolder firstFolder, folder;
    SampleWorld first = worldWithMail(firstFolder);
    const std::string renames = firstFolder / "renames";
    auto [firstStatus, firstErr] =
        runCommand({strace, "-f", "-qq", "-o", renames, "-e", "trace=rename", brevockBinary},
                   first.engineDirectory, false, withoutLeakCheck());
    ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstErr;
    int nth = 0;
    for (const std::string& line : splitTextLines(readFileBytes(renames))) {
        if (line.find("rename(") == std::string::npos) continue;
        ++nth;
        if (line.find("/mail5.dat\")") != std::string::npos) break;
    }
    ASSERT_NE(readFileBytes(renames).find("/mail5.dat\")"), std::string::npos);

    SampleWorld world = worldWithMail(folder);
    const std::string mailbox = world.hostDirectory + "mail5.dat";
    const std::string note = "\r\n  `0Hilde Fen`2 sent you this...\r\n" + noteSeparator +
                             "\r\nMeet me at the inn.\r\n`%\r\n`-000\r\n";
    std::pair<int, std::string> night;
    std::thread running([&] {
        night = runCommand({strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e",
                            "inject=rename:delay_enter=400000:when=" + std::to_string(nth),
                            brevockBinary},
                           world.engineDirectory, false, withoutLeakCheck());
    });
    // The new mailbox is made beside the old one just before the rename.
    bool appended = false;
    for (int look = 0; look < 20000 && !appended; ++look) {
        for (const auto& entry : std::filesystem::directory_iterator(world.hostDirectory)) {
            if (entry.path().filename().string().rfind(".mail5.dat.", 0) != 0) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            int fd = ::open(mailbox.c_str(), O_WRONLY | O_APPEND);
            EXPECT_EQ(::write(fd, note.data(), note.size()), static_cast<ssize_t>(note.size()));
            ::close(fd);
            appended = true;
            break;
        }
        if (!appended) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    running.join();
    EXPECT_TRUE(WIFEXITED(night.first) && WEXITSTATUS(night.first) == 0) << night.second;
    ASSERT_TRUE(appended) << "the night made no new mailbox for mail5.dat";
    const std::string firstAfter = readFileBytes(first.hostDirectory + "mail5.dat");
    EXPECT_EQ(readFileBytes(mailbox), firstAfter + note);
}

} // namespace
