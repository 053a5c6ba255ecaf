// What only the Windows back-ends do: a file another program holds without sharing it, names
// beyond ASCII, and the run lock between two holders. Built for Windows alone.

#include "exit_codes.h"
#include "io_error.h"
#include "real_file_system.h"
#include "run_lock.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace {

std::wstring wide(const std::string& text) {
    int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          length);
    return result;
}

// A file held open by another program that shares nothing (a scanner, the game itself): a
// write is an error naming the file, which keeps its bytes, and no temporary file is left.
TEST(WindowsBackEnd, AFileHeldWithoutSharingIsAnErrorNamingItAndStaysAsItWas) {
    const std::pair<const char*, std::function<void(RealFileSystem&, const std::string&)>>
        writes[] = {
            {"replace",
             [](RealFileSystem& fs, const std::string& path) { fs.replace(path, "new"); }},
            {"append", [](RealFileSystem& fs,
                          const std::string& path) { fs.append(path, "more", false, false); }},
        };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const std::string path = folder / "player.dat";
        writeFileBytes(path, "as it was");
        HANDLE held = ::CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        RealFileSystem disk(false);
        try {
            write(disk, path);
            ADD_FAILURE() << "written";
        } catch (const IoError& error) {
            EXPECT_EQ(error.file, path);
            EXPECT_FALSE(error.detail.empty());
        }
        ::CloseHandle(held);
        EXPECT_EQ(readFileBytes(path), "as it was");
        EXPECT_EQ(folderContents(folder.path()).size(), 1u) << "a temporary file was left";
    }
}

// Paths are UTF-8 in the programs and UTF-16 to Windows: a folder named beyond ASCII is
// written, read, listed and named back as the programs wrote it.
TEST(WindowsBackEnd, NamesBeyondAsciiAreWrittenAndListedAsTheyAre) {
    ScratchFolder folder;
    RealFileSystem disk(false);
    const std::string host = folder / "Wyrmh\xc3\xb6ld/";
    disk.makeFolder(host);
    disk.replace(host + "m\xc3\xa4il1.dat", "a note");
    disk.append(host + "m\xc3\xa4il1.dat", " and more", false, false);
    EXPECT_EQ(disk.read(host + "m\xc3\xa4il1.dat"), "a note and more");
    std::vector<FolderEntry> entries = disk.listEntries(host);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "m\xc3\xa4il1.dat");
    // The disk's own name of it, with its letters as written.
    EXPECT_NE(disk.realPath(host).find("Wyrmh\xc3\xb6ld"), std::string::npos);
}

// A second holder of the run lock is told who holds it and changes nothing; once the first
// lets go, the second takes it.
TEST(WindowsBackEnd, TheRunLockNamesItsHolderToASecondRun) {
    ScratchFolder folder;
    const std::string engine = folder.path() + "/";
    {
        RunLock first = takeRunLock(engine, "brevock");
        ASSERT_TRUE(first.held());
        try {
            takeRunLock(engine, "brevedit");
            ADD_FAILURE() << "a second run took the lock";
        } catch (const ProgramExit& stop) {
            EXPECT_EQ(stop.code, exitLocked);
            EXPECT_EQ(stop.reason, engine + "brevock.lck is held by brevock (process " +
                                       std::to_string(::GetCurrentProcessId()) +
                                       "); nothing was changed");
        }
    }
    RunLock second = takeRunLock(engine, "brevedit");
    EXPECT_TRUE(second.held());
}

} // namespace
