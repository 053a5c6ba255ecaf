// Folders through the file system, as the in-memory back-end keeps them, and the rule that a
// night's file must lie directly in the game's or the engine's directory.

#include "file_system.h"
#include "io_error.h"
#include "memory_file_system.h"
#include "paths.h"

#include <gtest/gtest.h>

namespace {

// The folder is made with a trailing slash and asked for without one while no file lies in it, so
// its existence cannot merely follow from the paths of files.
TEST(MemoryFolders, MadeFoldersStandEmptyAndGoWithEverythingInThem) {
    MemoryFileSystem disk;
    disk.makeFolder("/site/pages/");
    EXPECT_TRUE(disk.status("/site/pages").directory);
    EXPECT_TRUE(disk.status("/site").directory) << "the folders on the way are made too";
    replaceWholeFile(disk, "/site/index.html", "i");
    replaceWholeFile(disk, "/site/pages/npc-a.html", "a");
    replaceWholeFile(disk, "/sitemap.xml", "m");

    // The page npc-a.html lies one level deeper, so the listing holds two entries, not three. The
    // checks by index depend on the listing's order, with index.html before pages.
    std::vector<FolderEntry> entries = disk.listEntries("/site/");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "index.html");
    EXPECT_EQ(entries[0].kind, EntryKind::file);
    EXPECT_EQ(entries[1].name, "pages");
    EXPECT_EQ(entries[1].kind, EntryKind::folder);
    EXPECT_EQ(disk.status("/site/pages").kind, EntryKind::folder);
    EXPECT_EQ(disk.status("/site/none.html").kind, EntryKind::none);
    EXPECT_THROW(disk.makeFolder("/site/index.html"), IoError) << "a file stands there";

    disk.removeFolderTree("/site");
    EXPECT_FALSE(disk.status("/site").exists);
    EXPECT_FALSE(disk.status("/site/pages").exists);
    EXPECT_EQ(readWholeFile(disk, "/sitemap.xml"), "m") << "a name that only starts alike stays";
    disk.removeFolderTree("/site"); // already gone: nothing to do
}

TEST(LiesIn, OnlyAPlainNameDirectlyInTheDirectoryWhateverWayItIsWritten) {
    MemoryFileSystem disk;
    // Making /game/mail makes /game on the way. No call makes /missing, which is why its row
    // expects false although the path reads like a plain name in its directory.
    disk.makeFolder("/game/mail");
    disk.makeFolder("/engine");
    struct Case {
        const char* path;
        const char* directory;
        bool lies;
    };
    // The rows turn on where a path leads, not on how it begins: /engine/../game/mail3.dat ends in
    // /game, while /game/../mail3.dat climbs out to the root. The rows ending in "..", "." or a
    // slash give no plain file name at all.
    const Case cases[] = {
        {"/game/mail3.dat", "/game/", true},
        {"/game/mail3.dat", "/game", true},
        {"/game/./mail3.dat", "/game/", true},
        {"/engine/../game/mail3.dat", "/game/", true},
        {"/game//mail3.dat", "/game/", true},
        {"/game/mail/mail3.dat", "/game/", false},
        {"/engine/npctime.dat", "/game/", false},
        {"/game/../mail3.dat", "/game/", false},
        {"/game/..", "/game/", false},
        {"/game/.", "/game/", false},
        {"/game/", "/game/", false},
        {"/missing/mail3.dat", "/missing/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(liesIn(disk, c.path, c.directory), c.lies) << c.path << " in " << c.directory;
}

} // namespace
