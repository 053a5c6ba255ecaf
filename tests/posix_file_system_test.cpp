// The disk back-end's POSIX side: errors that are not a missing file (a loop of links, a
// folder that may not be listed) and links of another user. Windows has its own back-end,
// without either.

#include "file_system.h"
#include "io_error.h"
#include "real_file_system.h"
#include "recording_file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only "no such file" (or a file where a folder of the path should be) is a missing file; a
// loop of links or a name too long is an error naming the file, never a file that is not there.
TEST(FileSystem, AFailedLookIsAnErrorAndNotAMissingFile) {
    ScratchFolder folder;
    ASSERT_EQ(::symlink("loop", (folder / "loop").c_str()), 0);
    writeFileBytes(folder / "plain", "x");
    RealFileSystem disk(false);
    struct Case {
        std::string path;
        int error; // 0: missing
    };
    const Case cases[] = {
        {folder / "absent", 0},
        {folder / "plain/mail3.dat", 0},
        {folder / "loop/mail3.dat", ELOOP},
        {folder / std::string(300, 'm'), ENAMETOOLONG},
    };
    const std::pair<const char*, std::function<void(const std::string&)>> looks[] = {
        {"status", [&](const std::string& path) { EXPECT_FALSE(disk.status(path).exists); }},
        {"presence", [&](const std::string& path) { EXPECT_FALSE(fileExists(disk, path)); }},
        {"isLink", [&](const std::string& path) { EXPECT_FALSE(isLink(disk, path)); }},
        {"kind",
         [&](const std::string& path) { EXPECT_EQ(disk.status(path).kind, EntryKind::none); }},
        {"namesIn",
         [&](const std::string& path) { EXPECT_TRUE(namesIn(disk, path + "/").empty()); }},
        {"listEntries",
         [&](const std::string& path) { EXPECT_TRUE(disk.listEntries(path + "/").empty()); }},
        {"realPath", [&](const std::string& path) { EXPECT_EQ(disk.realPath(path), ""); }},
        {"remove",
         [&](const std::string& path) {
             ChangeWatch watching;
             RecordingFileSystem recording(disk, nullptr, &watching);
             recording.remove(path);
         }},
    };
    for (const Case& test : cases)
        for (const auto& [name, look] : looks) {
            SCOPED_TRACE(std::string(name) + " " + test.path.substr(folder.path().size()));
            if (test.error == 0) {
                if (std::string(name) == "remove")
                    EXPECT_THROW(look(test.path), IoError);
                else
                    look(test.path);
                continue;
            }
            try {
                look(test.path);
                ADD_FAILURE() << "taken for a missing file";
            } catch (const IoError& error) {
                EXPECT_EQ(error.code, test.error);
                EXPECT_EQ(error.file.substr(0, folder.path().size()), folder.path());
            }
        }
    // A directory that cannot be listed is an error too, where the permission bites.
    if (::geteuid() != 0) {
        ScratchFolder closed;
        ASSERT_EQ(::chmod(closed.path().c_str(), 0), 0);
        EXPECT_THROW(namesIn(disk, closed.path() + "/"), IoError);
        ::chmod(closed.path().c_str(), 0700);
    }
}

// Whoever writes through the disk back-end (the night, the editor's save, orvane) never
// follows another user's link; the user's own is followed.
TEST(FileSystem, NoWriteGoesThroughALinkOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::pair<const char*, std::function<void(JournalDisk&, const std::string&)>> writes[] = {
        {"replace", [](JournalDisk& fs, const std::string& path) { fs.replace(path, "new"); }},
        {"append",
         [](JournalDisk& fs, const std::string& path) { fs.append(path, "more", false, false); }},
        {"cutBack", [](JournalDisk& fs, const std::string& path) { fs.cutBack(path, 2, "!"); }},
    };
    for (const auto& [name, write] : writes)
        for (uid_t owner : {static_cast<uid_t>(12345), ::geteuid()}) {
            SCOPED_TRACE(std::string(name) + " of " + std::to_string(owner));
            ScratchFolder folder;
            writeFileBytes(folder / "outside.txt", "outside");
            const std::string link = folder / "lognow.txt";
            ASSERT_EQ(::symlink((folder / "outside.txt").c_str(), link.c_str()), 0);
            ASSERT_EQ(::lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0);
            RealFileSystem disk(false);
            EXPECT_EQ(disk.status(link).foreignLink, owner != ::geteuid());
            if (owner == ::geteuid()) {
                write(disk, link);
                EXPECT_NE(readFileBytes(folder / "outside.txt"), "outside");
                continue;
            }
            try {
                write(disk, link);
                ADD_FAILURE() << "written through";
            } catch (const RefusedFile& refused) {
                EXPECT_EQ(ioErrorText(refused),
                          "write " + link + ": a link made by another user; not followed");
            }
            EXPECT_EQ(readFileBytes(folder / "outside.txt"), "outside");
        }
}

} // namespace
