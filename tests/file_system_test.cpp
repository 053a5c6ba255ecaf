#include "file_system.h"
#include "io_error.h"
#include "journal.h"
#include "memory_file_system.h"
#include "real_file_system.h"
#include "recording_file_system.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// The same changes on the disk and in memory end in the same bytes.
TEST(FileSystem, TheMemoryBackEndWritesAsTheDiskDoes) {
    struct Case {
        const char* what;
        std::optional<std::string> before; // none: missing
        std::function<void(JournalDisk&, const std::string& path)> change;
        std::string after;
    };
    const Case cases[] = {
        {"lines after an unfinished line and an end mark", std::string("one\x1a"),
         [](JournalDisk& fs, const std::string& path) {
             appendTextLines(fs, path, {"two"}, false);
         },
         "one\r\ntwo\r\n"},
        {"lines after a lone CR", std::string("one\r"),
         [](JournalDisk& fs, const std::string& path) {
             appendTextLines(fs, path, {"two"}, false);
         },
         "one\r\ntwo\r\n"},
        {"bytes over two end marks", std::string("ab\x1a\x1a"),
         [](JournalDisk& fs, const std::string& path) { appendToFile(fs, path, "cd", false); },
         "abcd"},
        {"lines into a missing file", std::nullopt,
         [](JournalDisk& fs, const std::string& path) {
             appendTextLines(fs, path, {"first"}, true);
         },
         "first\r\n"},
        {"a whole new content", std::string("old and long"),
         [](JournalDisk& fs, const std::string& path) { replaceWholeFile(fs, path, "new"); },
         "new"},
        {"a progress record over a longer one", std::string("0123456789"),
         [](JournalDisk& fs, const std::string& path) {
             fs.holdForWritingOver(path)->writeOver("abc");
         },
         "abc3456789"},
        {"a progress record held and written over twice", std::string("0123456789"),
         [](JournalDisk& fs, const std::string& path) {
             std::unique_ptr<HeldFile> held = fs.holdForWritingOver(path);
             held->writeOver("abc");
             held->writeOver("de");
         },
         "dec3456789"},
        {"appends taken back", std::string("keep+added"),
         [](JournalDisk& fs, const std::string& path) { fs.cutBack(path, 4, "\x1a"); }, "keep\x1a"},
        {"a name in another letter case", std::string("x"),
         [](JournalDisk& fs, const std::string& path) {
             std::string upper = path.substr(0, path.size() - 8) + "NEWS.TXT";
             appendToFile(fs, upper, "y", false);
         },
         "xy"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        MemoryFileSystem memory;
        std::string onDisk = folder / "news.txt";
        std::string inMemory = "host/news.txt";
        if (c.before) {
            writeFileBytes(onDisk, *c.before);
            memory.files()[inMemory] = *c.before;
        }
        c.change(testDisk(), onDisk);
        c.change(memory, inMemory);
        EXPECT_EQ(readFileBytes(onDisk), c.after) << c.what;
        EXPECT_EQ(memory.files()[inMemory], c.after) << c.what;
    }
}

TEST(FileSystem, ARangedReadGivesTheBytesFromTheOffsetAndTheSize) {
    struct Case {
        std::uint64_t offset;
        std::string bytes;
    };
    // The text is 15 bytes long. Offset 15 is its end and 40 lies beyond it; both give no bytes
    // and are not errors, and the size reported is that of the whole file each time.
    const Case cases[] = {{0, "news of the day"}, {5, "of the day"}, {15, ""}, {40, ""}};
    ScratchFolder folder;
    MemoryFileSystem memory;
    writeFileBytes(folder / "news.txt", "news of the day");
    memory.files()["host/news.txt"] = "news of the day";
    for (const Case& c : cases) {
        std::uint64_t size = 0;
        EXPECT_EQ(testDisk().readFrom(folder / "news.txt", c.offset, size), c.bytes) << c.offset;
        EXPECT_EQ(size, 15u);
        // Cleared so that the 15 left by the disk read cannot pass for the answer of the memory.
        size = 0;
        EXPECT_EQ(memory.readFrom("host/news.txt", c.offset, size), c.bytes) << c.offset;
        EXPECT_EQ(size, 15u);
    }
}

// A run that lists each directory once still finds a file under the name it has now, after
// any change of names made through the back-end, however the directory's path is written.
TEST(FileSystem, RememberedListingsFollowTheNamesTheBackEndMakesAndRemoves) {
    struct Case {
        const char* what;
        std::function<void(JournalDisk&, const std::string& folder)> change;
        const char* asked;    // under the folder written another way ("folder/./")
        std::string expected; // the name resolve gives, under that folder
        // Two names that differ in letter case only are two files: not on a disk that
        // finds a name in any case (Windows), where they are one.
        bool twoFiles = false;
    };
    const Case cases[] = {
        {"nothing changed", [](JournalDisk&, const std::string&) {}, "news.txt", "NEWS.TXT"},
        {"removed, then made in another case",
         [](JournalDisk& fs, const std::string& folder) {
             fs.remove(folder + "NEWS.TXT");
             fs.replace(folder + "News.Txt", "y");
         },
         "news.txt", "News.Txt"},
        {"renamed",
         [](JournalDisk& fs, const std::string& folder) {
             fs.rename(folder + "NEWS.TXT", folder + "News.txt");
         },
         "news.txt", "News.txt"},
        {"removed",
         [](JournalDisk& fs, const std::string& folder) { fs.remove(folder + "NEWS.TXT"); },
         "news.txt", "news.txt"},
        {"made under the name asked, beside another case",
         [](FileSystem& fs, const std::string& folder) { fs.replace(folder + "news.txt", "y"); },
         "news.txt", "news.txt", true},
        {"made by an append",
         [](JournalDisk& fs, const std::string& folder) {
             fs.append(folder + "MAIL3.DAT", "x", true, false);
         },
         "mail3.dat", "MAIL3.DAT"},
        {"made by a rewrite the journal noted",
         [](JournalDisk& fs, const std::string& folder) {
             fs.startRewrite(folder + "POS.DAT", "1", false, std::nullopt)->make(nullptr);
         },
         "pos.dat", "POS.DAT"},
        {"made by an append the journal noted",
         [](JournalDisk& fs, const std::string& folder) {
             std::uint64_t at = 0;
             fs.startAppend(folder + "MAIL4.DAT", "x", true, false)->make(false, at);
         },
         "mail4.dat", "MAIL4.DAT"},
        {"made by a held file",
         [](JournalDisk& fs, const std::string& folder) {
             fs.holdForWritingOver(folder + "HELD.DAT")->writeOver("1");
         },
         "held.dat", "HELD.DAT"},
        {"made by a log",
         [](JournalDisk& fs, const std::string& folder) { fs.openAppendLog(folder + "LOG.REC"); },
         "log.rec", "LOG.REC"},
        {"the folder removed and made again",
         [](JournalDisk& fs, const std::string& folder) {
             fs.removeFolderTree(folder);
             fs.makeFolder(folder);
             fs.replace(folder + "News.Txt", "z");
         },
         "news.txt", "News.Txt"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        std::string folder = scratch.path() + "/";
        RealFileSystem disk;
        disk.rememberListings();
        JournalDisk& fs = disk;
        fs.replace(folder + "NEWS.TXT", "x");
        ASSERT_EQ(fs.resolve(folder + "news.txt"), folder + "NEWS.TXT") << c.what;
        if (c.twoFiles && std::filesystem::exists(folder + "news.txt")) continue;
        c.change(fs, folder);
        std::string other = scratch.path() + "/./";
        EXPECT_EQ(fs.resolve(other + c.asked), other + c.expected) << c.what;
        EXPECT_EQ(fs.resolve(folder + c.asked), folder + c.expected) << c.what;
    }
}

TEST(FileSystem, MissingFilesAreErrorsNamingThem) {
    MemoryFileSystem memory;
    for (FileSystem* fs :
         {static_cast<FileSystem*>(&memory), static_cast<FileSystem*>(&testDisk())}) {
        try {
            readWholeFile(*fs, "/nowhere/player.dat");
            ADD_FAILURE() << "read a missing file";
        } catch (const IoError& error) {
            EXPECT_EQ(error.file, "/nowhere/player.dat");
        }
        EXPECT_THROW(appendToFile(*fs, "/nowhere/bar.txt", "x", false), IoError);
        EXPECT_FALSE(fileExists(*fs, "/nowhere/bar.txt"));
    }
}

// A file its owner made read-only is written by no one, root included: decided by its mode
// bits, not by what the system would let us do.
TEST(FileSystem, NoWriteGoesToAReadOnlyFile) {
    const std::pair<const char*, std::function<void(JournalDisk&, const std::string&)>> writes[] = {
        {"replace", [](JournalDisk& fs, const std::string& path) { fs.replace(path, "new"); }},
        {"append",
         [](JournalDisk& fs, const std::string& path) { fs.append(path, "more", false, false); }},
        {"cutBack", [](JournalDisk& fs, const std::string& path) { fs.cutBack(path, 2, "!"); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const std::string path = folder / "bar.txt";
        writeFileBytes(path, "as it was");
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        RealFileSystem disk(false);
        EXPECT_TRUE(disk.status(path).readOnly);
        try {
            write(disk, path);
            ADD_FAILURE() << "written";
        } catch (const IoError& refused) {
            EXPECT_EQ(refused.file, path);
        }
        EXPECT_EQ(readFileBytes(path), "as it was");
    }
}

// A change the journal's layer refuses at its note (a watch or the record throwing) was only
// looked at: the disk holds no temporary file and no half-made file, every file as it was.
TEST(FileSystem, AChangeRefusedAtItsNoteLeavesTheDiskAsItWas) {
    struct Refusing : ChangeWatch {
        void beforeNote(const FileChange& change) override {
            throw IoError{"write", change.path, EIO, "refused"};
        }
    };
    const std::pair<const char*, std::function<void(FileSystem&, const std::string& folder)>>
        changes[] = {
            {"a rewrite by rename",
             [](FileSystem& fs, const std::string& folder) {
                 fs.replace(folder + "bar.txt", "n");
             }},
            {"a new file", [](FileSystem& fs,
                              const std::string& folder) { fs.replace(folder + "new.txt", "n"); }},
            {"a rewrite worked out",
             [](FileSystem& fs, const std::string& folder) {
                 fs.rewriteWith(folder + "bar.txt", [](std::string_view) { return "n"; });
             }},
            {"an append",
             [](FileSystem& fs, const std::string& folder) {
                 fs.append(folder + "bar.txt", "n", false, true);
             }},
            {"an append making its file",
             [](FileSystem& fs, const std::string& folder) {
                 fs.append(folder + "mail3.dat", "n", true, true);
             }},
            {"a removal",
             [](FileSystem& fs, const std::string& folder) { fs.remove(folder + "bar.txt"); }},
        };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        ScratchFolder folder;
        writeFileBytes(folder / "bar.txt", "old\r\n\x1a");
        std::map<std::string, std::string> before = folderContents(folder.path());
        Refusing refusing;
        RealFileSystem disk(false);
        RecordingFileSystem recording(disk, nullptr, &refusing);
        EXPECT_THROW(change(recording, folder.path() + "/"), IoError);
        EXPECT_EQ(folderContents(folder.path()), before);
    }
}

// A night stopped at any change in memory is taken back by its record to the bytes it found.
TEST(FileSystem, ANightStoppedInMemoryAtAnyChangeIsTakenBack) {
    const std::map<std::string, std::string> found = {
        {"host/lognow.txt", "The news\r\n\x1a"},
        {"host/mail0.dat", "`U001\r\n"},
        {"host/player.dat", std::string(236, 'p')},
    };
    auto live = [](RecordingFileSystem& fs) {
        appendTextLines(fs, "host/lognow.txt", {"  Aldric woke up."}, false);
        replaceWholeFile(fs, "host/player.dat", std::string(236, 'q'));
        // Written over in place, then cut: stopped in between it holds both.
        replaceWholeFile(fs, "host/player.dat", std::string(100, 'r'));
        appendTextLines(fs, "host/mail1.dat", {"a note"}, true);
        removeFile(fs, "host/mail0.dat");
        std::unique_ptr<HeldFile> progress = fs.holdForWritingOver("engine/mailbox.pos");
        progress->writeOver("0000000001");
        progress->writeOver("0000000002");
        appendTextLines(fs, "host/lognow.txt", {"  Aldric slept."}, false);
    };
    constexpr int changes = 8;
    // Old files kept by a second name, or copied into the record where none can be had.
    for (int stopAt = 1; stopAt <= 2 * changes; ++stopAt) {
        bool links = stopAt <= changes;
        SCOPED_TRACE("stopped at change " + std::to_string((stopAt - 1) % changes + 1) +
                     (links ? ", old files linked" : ", old files copied"));
        MemoryFileSystem memory;
        memory.linksFiles = links;
        for (const auto& [path, bytes] : found)
            memory.files()[path] = bytes;
        NightRecord record;
        beginNightRecord(record, memory, "engine/night.rec", "2026-12-15", 42, "host/");
        RecordingFileSystem recording(memory, &record);
        memory.stopAtChange((stopAt - 1) % changes + 1);
        EXPECT_THROW(live(recording), StoppedAtChange);
        leaveNightRecord(record);

        NightLog log = readNightLog(memory, "engine/night.rec");
        EXPECT_EQ(filesChangedSince(memory, log), std::vector<std::string>{});
        restoreFiles(memory, log);
        removeNightRecord(memory, "engine/night.rec");
        EXPECT_EQ(memory.files(), found);
    }
}

} // namespace

namespace {

// The game appends its lines to the file, as another program, while the first change to it
// is noted.
struct GameAppendsWhileNoted : ChangeWatch {
    explicit GameAppendsWhileNoted(std::string gameLines) : lines(std::move(gameLines)) {}
    void beforeNote(const FileChange& change) override {
        offsets.push_back(change.offset);
        if (offsets.size() > 1) return;
        RealFileSystem game(false);
        FileSystem& fs = game;
        fs.append(change.path, lines, false, true);
    }
    std::string lines;
    std::vector<std::uint64_t> offsets; // of each change heard
};

} // namespace

// The game appends to the news while the night's record hears of the night's append: the
// night's bytes go after the game's, never over them, and the record hears of the place
// they really go.
TEST(FileSystem, AnAppendGoesAfterWhatTheGameAppendedWhileItWasNoted) {
    ScratchFolder folder;
    const std::string news = folder / "lognow.txt";
    writeFileBytes(news, "old\r\n");
    GameAppendsWhileNoted notes("game\r\n");
    RealFileSystem disk(false);
    RecordingFileSystem recording(disk, nullptr, &notes);
    recording.append(news, "night\r\n", false, true);
    EXPECT_EQ(readFileBytes(news), "old\r\ngame\r\nnight\r\n");
    EXPECT_EQ(notes.offsets, (std::vector<std::uint64_t>{5, 11}));
}

// A rewrite worked out from the file's content: when the game appends to the file while the
// new one is made, the content is worked out again from the file as the game left it, so
// the game's bytes are not renamed away.
TEST(FileSystem, ARewriteIsWorkedOutAgainWhenTheGameWroteMeanwhile) {
    ScratchFolder folder;
    const std::string mailbox = folder / "mail3.dat";
    writeFileBytes(mailbox, "`U5\r\n");
    GameAppendsWhileNoted notes("`E 40\r\n");
    RealFileSystem disk(false);
    RecordingFileSystem recording(disk, nullptr, &notes);
    std::vector<std::string> workedOutFrom;
    recording.rewriteWith(mailbox, [&](std::string_view now) {
        workedOutFrom.emplace_back(now);
        return "taken: " + std::string(now);
    });
    EXPECT_EQ(workedOutFrom, (std::vector<std::string>{"`U5\r\n", "`U5\r\n`E 40\r\n"}));
    EXPECT_EQ(readFileBytes(mailbox), "taken: `U5\r\n`E 40\r\n");
    EXPECT_EQ(notes.offsets.size(), 2u);
}

namespace {

// Counts the whole reads the disk makes, and hears what each rewrite was worked out from.
struct CountingDisk : RealFileSystem {
    CountingDisk() : RealFileSystem(false) {}
    std::string read(const std::string& path) override {
        ++wholeReads;
        return RealFileSystem::read(path);
    }
    int wholeReads = 0;
};

struct FormerHeard : ChangeWatch {
    void beforeNote(const FileChange& change) override {
        if (change.kind == FileChange::Kind::rewrite)
            formers.push_back(change.former ? std::optional<std::string>(*change.former)
                                            : std::nullopt);
    }
    std::vector<std::optional<std::string>> formers;
};

} // namespace

// A rewrite of a file read earlier: the journal's layer takes the content read then for the
// file's while its end says so, with what was appended since behind it, and reads the file
// whole only when it changed otherwise. The record hears what the new content was worked out
// from, so it need not read the file either.
TEST(FileSystem, ARewriteOfAFileReadEarlierReadsItWholeOnlyWhenItChangedOtherwise) {
    struct Case {
        const char* name;
        std::string known;  // as read earlier
        std::string onDisk; // as the game left it since
        int wholeReads;
    };
    const std::string mail(600, 'm');
    const Case cases[] = {
        {"as read", mail + "`U5\r\n", mail + "`U5\r\n", 0},
        {"a note appended since", mail + "`U5\r\n", mail + "`U5\r\n`E 40\r\n", 0},
        {"rewritten since, its end the same", "x" + mail + "`U5\r\n", mail + "`U5\r\n", 1},
        {"rewritten since, another end", mail + "`U5\r\n", mail + "`U6\r\n", 1},
        {"read empty", "", "`U5\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string mailbox = folder / "mail3.dat";
        writeFileBytes(mailbox, c.onDisk);
        CountingDisk disk;
        FormerHeard notes;
        RecordingFileSystem recording(disk, nullptr, &notes);
        std::string workedOutFrom;
        recording.rewriteKnown(mailbox, c.known, [&](std::string_view now) {
            workedOutFrom = std::string(now);
            return "taken: " + std::string(now);
        });
        EXPECT_EQ(workedOutFrom, c.onDisk);
        EXPECT_EQ(readFileBytes(mailbox), "taken: " + c.onDisk);
        EXPECT_EQ(disk.wholeReads, c.wholeReads);
        ASSERT_EQ(notes.formers.size(), 1u);
        ASSERT_TRUE(notes.formers[0].has_value());
        EXPECT_EQ(*notes.formers[0], c.onDisk);
    }
}
