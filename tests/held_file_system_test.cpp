#include "held_file_system.h"
#include "io_error.h"
#include "mail_files.h"
#include "memory_file_system.h"
#include "news_and_bars.h"
#include "real_file_system.h"
#include "recording_file_system.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

// Counts the changes that reach the disk, file by file, in the order they come.
struct CountedChanges : ChangeWatch {
    void beforeNote(const FileChange& change) override {
        ++perFile[change.path];
        order.push_back(change.path);
    }
    std::map<std::string, int> perFile;
    std::vector<std::string> order;
};

struct Case {
    const char* name;
    std::map<std::string, std::string> start;
    std::vector<std::function<void(FileSystem&)>> steps;
};

void append(FileSystem& fs, const std::string& path, const std::string& bytes,
            bool textLines = true) {
    fs.append(path, bytes, true, textLines);
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Every step is made on one disk at once, and through the held layer on another: what is
// read, listed and sized through the layer is what the first disk holds, the second disk is
// untouched until the write, and after it both are the same, each file changed once.
TEST(HeldFiles, WrittenAtOnceAsTheChangesWouldHaveLeftThem) {
    const std::string news = "g/lognow.txt", mail = "g/mail3.dat", bar = "g/bar.txt";
    const Case cases[] = {
        {"appends over end marks, each on a line of its own",
         {{news, "old\r\nunfinished\x1a\x1a"}},
         {[&](FileSystem& fs) { append(fs, news, "one\r\n"); },
          [&](FileSystem& fs) { append(fs, news, "two"); },
          [&](FileSystem& fs) { append(fs, news, "three\r\n"); },
          [&](FileSystem& fs) { append(fs, news, "glued", false); }}},
        {"a file made by its first append",
         {},
         {[&](FileSystem& fs) { append(fs, mail, "`U5\r\n"); },
          [&](FileSystem& fs) { append(fs, mail, "`E 40\r\n"); }}},
        {"appended, read, then rewritten and appended again",
         {{bar, "a\r\nb\r\n"}},
         {[&](FileSystem& fs) { append(fs, bar, "c\r\n"); },
          [&](FileSystem& fs) { fs.replace(bar, fs.read(bar).substr(3)); },
          [&](FileSystem& fs) { append(fs, bar, "d\r\n"); }}},
        {"removed, then made again by an append",
         {{mail, "`U1\r\n"}},
         {[&](FileSystem& fs) { fs.remove(mail); },
          [&](FileSystem& fs) { append(fs, mail, "`U2\r\n"); }}},
        {"made and removed again: nothing to write",
         {{news, "kept\r\n"}},
         {[&](FileSystem& fs) { fs.replace("e/mailbox.pos", "0000000002 progress\r\n"); },
          [&](FileSystem& fs) { fs.replace("e/mailbox.pos", "0000000003"); },
          [&](FileSystem& fs) { fs.remove("e/mailbox.pos"); }}},
        {"more end marks than an append looks at",
         {{news, "text" + std::string(20, '\x1a')}},
         {[&](FileSystem& fs) { append(fs, news, "one\r\n"); },
          [&](FileSystem& fs) { append(fs, news, "two\r\n"); }}},
        {"a file too long to keep, read while appended to",
         {{news, std::string((1 << 20) + 10, 'n') + "\x1a"}},
         {[&](FileSystem& fs) { append(fs, news, "late\r\n"); },
          [&](FileSystem& fs) { append(fs, news, "later\r\n"); }}},
        {"a file whose start is all end marks",
         {{news, "\x1a\x1a"}},
         {[&](FileSystem& fs) { append(fs, news, "\x1a"); },
          [&](FileSystem& fs) { append(fs, news, "after\r\n"); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem direct, disk;
        direct.files() = c.start;
        disk.files() = c.start;
        CountedChanges counted;
        RecordingFileSystem recording(disk, nullptr, &counted);
        HeldFileSystem held(recording);
        for (const auto& step : c.steps) {
            step(direct);
            step(held);
            for (const std::string& path : {news, mail, bar, std::string("e/mailbox.pos")}) {
                // Asked first, before a status has looked at the disk file's end.
                EXPECT_EQ(held.status(path, false).exists, direct.status(path).exists) << path;
                FileStatus expected = direct.status(path), seen = held.status(path);
                EXPECT_EQ(seen.exists, expected.exists) << path;
                EXPECT_EQ(seen.size, expected.size) << path;
                if (expected.exists) {
                    EXPECT_EQ(held.read(path), direct.read(path)) << path;
                }
            }
            EXPECT_EQ(sorted(namesIn(held, "g/")), sorted(namesIn(direct, "g/")));
        }
        EXPECT_EQ(disk.files(), c.start);
        held.writeHeld();
        EXPECT_EQ(disk.files(), direct.files());
        for (const auto& [path, changes] : counted.perFile)
            EXPECT_EQ(changes, 1) << path;
    }
}

// A night's stack has the layer from the start: until the NPCs' days hold it, and again once
// it stops, every change is on the disk at once and every read sees what the game wrote since.
TEST(HeldFiles, NotHoldingEveryCallGoesStraightThrough) {
    MemoryFileSystem disk;
    disk.files() = {{"g/news.txt", "old\r\n"}};
    HeldFileSystem held(disk);
    FileSystem& fs = held;
    held.stopHolding();
    EXPECT_FALSE(held.holdsChanges());
    append(fs, "g/news.txt", "before\r\n");
    EXPECT_EQ(disk.files().at("g/news.txt"), "old\r\nbefore\r\n");
    disk.files()["g/news.txt"] = "game\r\n"; // the game rewrote it meanwhile
    EXPECT_EQ(fs.read("g/news.txt"), "game\r\n");

    held.startHolding();
    EXPECT_TRUE(held.holdsChanges());
    append(fs, "g/news.txt", "held\r\n");
    EXPECT_EQ(disk.files().at("g/news.txt"), "game\r\n");
    held.writeHeld();
    held.stopHolding();
    EXPECT_EQ(disk.files().at("g/news.txt"), "game\r\nheld\r\n");

    held.startHolding();
    append(fs, "g/news.txt", "dropped\r\n");
    held.stopHolding(); // a night stopped with an error: what is held is never written
    fs.remove("g/news.txt");
    EXPECT_FALSE(disk.files().count("g/news.txt"));
    EXPECT_FALSE(fs.status("g/news.txt").exists);
}

TEST(HeldFiles, AnAppendToAMissingFileNotToBeMadeFailsAtOnce) {
    MemoryFileSystem disk;
    HeldFileSystem held(disk);
    FileSystem& fs = held;
    EXPECT_THROW(fs.append("g/missing.txt", "x", false, true), IoError);
    EXPECT_THROW(fs.read("g/missing.txt"), IoError);
    EXPECT_THROW(fs.remove("g/missing.txt"), IoError);
    held.writeHeld();
    EXPECT_TRUE(disk.files().empty());
}

namespace {

struct HeardRewrites : HeldWriteJournal {
    void beforeWriting(FileSystem&, const std::vector<HeldRewrite>& rewrites) override {
        heard = rewrites;
    }
    void afterWriting(FileSystem&) override { after = true; }
    std::vector<HeldRewrite> heard;
    bool after = false;
};

} // namespace

// Appends go first, so a kill in the middle may leave a mailbox not yet emptied behind the
// answers to it, never answers missing behind an emptied mailbox.
TEST(HeldFiles, AppendsGoBeforeRewritesAndTheNotesHearOfEveryRewrite) {
    MemoryFileSystem disk;
    disk.files() = {{"g/mail0.dat", "`U1\r\n"}, {"g/bar.txt", "old\r\n"}};
    CountedChanges counted;
    RecordingFileSystem recording(disk, nullptr, &counted);
    HeardRewrites notes;
    HeldFileSystem held(recording, &notes);
    FileSystem& fs = held;
    std::string mailbox = fs.read("g/mail0.dat");
    fs.replace("g/mail0.dat", "");
    append(fs, "g/mail1.dat", "answer\r\n");
    fs.remove("g/bar.txt");
    append(fs, "g/lognow.txt", "news\r\n");
    held.writeHeld();
    EXPECT_EQ(counted.order, (std::vector<std::string>{"g/mail1.dat", "g/lognow.txt", "g/mail0.dat",
                                                       "g/bar.txt"}));
    ASSERT_EQ(notes.heard.size(), 2u);
    EXPECT_EQ(notes.heard[0].path, "g/mail0.dat");
    EXPECT_EQ(notes.heard[0].before, std::optional<std::string>(mailbox));
    EXPECT_FALSE(notes.heard[0].removed);
    EXPECT_TRUE(notes.heard[1].removed);
    EXPECT_TRUE(notes.after);
    EXPECT_EQ(held.heldBytes(), 0u);
}

// The held write of a night emptied two mailboxes and answered them; a kill after the answers
// and before the mailboxes' rewrites leaves the progress file naming both, and the next run
// takes their messages out instead of answering them again. Mail that came in since stays.
TEST(HeldFiles, AKillBeforeTheMailboxesAreEmptiedNeverAnswersTheirMessagesTwice) {
    const std::string game = "g/", engine = "e/";
    MemoryFileSystem disk;
    disk.files() = {{"g/mail0.dat", "`U5\r\n`E 40\r\n"}, {"g/mail1.dat", "`U5\r\n"}};
    struct EmptiedMailboxes : HeldWriteJournal {
        void beforeWriting(FileSystem& fs, const std::vector<HeldRewrite>& rewrites) override {
            noteMailboxesEmptied(fs, "e/", rewrites);
        }
        void afterWriting(FileSystem& fs) override { removeFile(fs, "e/mailbox.pos"); }
    } notes;
    {
        HeldFileSystem held(disk, &notes);
        for (int record : {1, 2}) {
            Mailbox mailbox = openMailbox(held, engine, game, record, nullptr);
            while (takeMailMessage(mailbox))
                appendMail(held, game, 6, {"answer to " + std::to_string(record)});
            closeMailbox(mailbox);
        }
        EXPECT_FALSE(disk.files().count("e/mailbox.pos")) << "no progress written per message";
        // The progress note, the answers, then the first mailbox's rewrite: killed there.
        disk.stopAtChange(3);
        EXPECT_THROW(held.writeHeld(), StoppedAtChange);
    }
    disk.stopAtChange(0);
    EXPECT_EQ(disk.files().at("g/mail5.dat"), "answer to 1\r\nanswer to 1\r\nanswer to 2\r\n");
    appendMail(disk, game, 1, {"`U7"}); // the game ran before the next night
    recoverMailboxProgress(disk, engine, game);
    EXPECT_EQ(disk.files().at("g/mail0.dat"), "`U7\r\n");
    EXPECT_EQ(disk.files().at("g/mail1.dat"), "");
    EXPECT_FALSE(disk.files().count("e/mailbox.pos"));
}

// The game goes on during the night: between the night's read of a file and the write of its
// held changes it sends a note, writes news, posts in a bar. Nothing it wrote is lost, and the
// night's changes land as they would on the file as the game left it.
TEST(HeldFiles, WhatTheGameWritesMeanwhileStays) {
    const std::string game = "g/", engine = "e/";
    const std::string npcMail = "g/mail3.dat", news = "g/lognow.txt", bar = "g/bar.txt";
    const std::string noteFromGame = "\r\n  `0Hilde Fen`2 sent you this...\r\n" + noteSeparator +
                                     "\r\nCome to the inn.\r\n`%\r\n`-001\r\n";
    std::string fullBar;
    for (int line = 1; line <= 18; ++line)
        fullBar += "  `2line " + std::to_string(line) + "\r\n";
    struct GameCase {
        const char* name;
        std::map<std::string, std::string> start;
        std::function<void(FileSystem&)> night, game;
        std::map<std::string, std::string> expected;
    };
    auto readMail = [&](FileSystem& fs) {
        Mailbox mailbox = openMailbox(fs, engine, game, 4, nullptr);
        while (takeMailMessage(mailbox)) {
        }
        closeMailbox(mailbox);
    };
    auto gamePost = [&](FileSystem& fs) {
        addBarEntry(fs, game, "bar.txt", "Hilde Fen", std::string(85, 'h'), 100);
    };
    auto nightPosts = [&](FileSystem& fs) {
        addBarEntry(fs, game, "bar.txt", "Orm", "first", 80);
        addBarEntry(fs, game, "bar.txt", "Ketil", "second", 100);
    };
    // The bar as the game's post and then the night's would leave it, one after the other.
    MemoryFileSystem inTurn;
    inTurn.files() = {{bar, fullBar}};
    gamePost(inTurn);
    nightPosts(inTurn);
    // Files longer than the held layer keeps while the night goes on.
    std::string longMailbox, longBar = fullBar;
    while (longMailbox.size() <= (1u << 20))
        longMailbox += "`U5\r\n";
    while (longBar.size() <= (1u << 20))
        longBar += "  `2an old line\r\n";
    MemoryFileSystem inTurnLong;
    inTurnLong.files() = {{bar, longBar}};
    gamePost(inTurnLong);
    nightPosts(inTurnLong);
    const GameCase cases[] = {
        {"a note to an NPC after it read its mail stays in its mailbox",
         {{npcMail, "`U5\r\n`E 40\r\n"}},
         readMail,
         [&](FileSystem& fs) { fs.append(npcMail, noteFromGame, true, true); },
         {{npcMail, noteFromGame}}},
        {"mail the night sent the NPC since stays, the game's behind it",
         {{npcMail, "`U5\r\n"}},
         [&](FileSystem& fs) {
             readMail(fs);
             appendMail(fs, game, 4, {"`E 12"});
         },
         [&](FileSystem& fs) { fs.append(npcMail, noteFromGame, true, true); },
         {{npcMail, "`E 12\r\n" + noteFromGame}}},
        {"a mailbox the game made while the night also made it",
         {},
         [&](FileSystem& fs) { appendMail(fs, game, 4, {"`E 12"}); },
         [&](FileSystem& fs) { fs.append(npcMail, noteFromGame, true, true); },
         {{npcMail, noteFromGame + "`E 12\r\n"}}},
        {"a news line by the game stays and the night's entry follows it",
         {{news, "old\r\n"}},
         [&](FileSystem& fs) { writeNews(fs, game, {"  `5Orm`2 wins"}); },
         [&](FileSystem& fs) { fs.append(news, "  `%game line\r\n", false, true); },
         {{news, "old\r\n  `%game line\r\n  `5Orm`2 wins\r\n" + newsDivider + "\r\n"}}},
        {"a bar post by the game stays, the night's entries on top of it",
         {{bar, fullBar}},
         nightPosts,
         gamePost,
         inTurn.files()},
        {"a note to an NPC after it read its long mailbox stays in it",
         {{npcMail, longMailbox}},
         readMail,
         [&](FileSystem& fs) { fs.append(npcMail, noteFromGame, true, true); },
         {{npcMail, noteFromGame}}},
        {"a post by the game in a long bar stays, the night's entries on top of it",
         {{bar, longBar}},
         nightPosts,
         gamePost,
         inTurnLong.files()},
    };
    for (const GameCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem disk;
        disk.files() = c.start;
        HeldFileSystem held(disk);
        c.night(held);
        c.game(disk);
        held.writeHeld();
        for (const auto& [path, bytes] : c.expected)
            EXPECT_EQ(disk.files()[path], bytes) << path;
    }
}

namespace {

// The game had the NPC's mailbox open to append a note when the night's write of its held
// changes renamed the new mailbox in: the note lands in the old file, after the rename.
struct GameAppendsAcrossTheRename : RealFileSystem {
    GameAppendsAcrossTheRename(const std::string& mailboxPath, std::string noteText)
        : RealFileSystem(false), mailbox(mailboxPath), note(std::move(noteText)) {}
    std::unique_ptr<ReplacedFile>
    rewriteWith(const std::string& path,
                const std::function<std::string(std::string_view)>& change) override {
        int gameFd = ::open(mailbox.c_str(), O_WRONLY | O_APPEND);
        std::unique_ptr<ReplacedFile> replaced = RealFileSystem::rewriteWith(path, change);
        EXPECT_EQ(::write(gameFd, note.data(), note.size()), static_cast<ssize_t>(note.size()));
        ::close(gameFd);
        return replaced;
    }
    std::string mailbox, note;
};

} // namespace

TEST(HeldFiles, ANoteTheGameAppendsAcrossTheMailboxsRenameStays) {
    ScratchFolder folder;
    const std::string game = folder / "", engine = folder / "";
    const std::string npcMail = folder / "mail3.dat";
    const std::string note = "\r\n  `0Hilde Fen`2 sent you this...\r\n" + noteSeparator +
                             "\r\nCome to the inn.\r\n`%\r\n`-001\r\n";
    writeFileBytes(npcMail, "`U5\r\n`E 40\r\n");
    GameAppendsAcrossTheRename disk(npcMail, note);
    HeldFileSystem held(disk);
    Mailbox mailbox = openMailbox(held, engine, game, 4, nullptr);
    while (takeMailMessage(mailbox)) {
    }
    closeMailbox(mailbox);
    held.writeHeld();
    EXPECT_EQ(readFileBytes(npcMail), note);
}
