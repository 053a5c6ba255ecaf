/*
 * Checks how text files are split into lines, rewritten and appended to, and how numbers in text
 * are parsed and sums kept within a field's range. The tests of lines and numbers run tables of
 * cases in memory; those of the Files fixture work on the real disk through testDisk(), in a
 * scratch folder, and compare the raw bytes afterwards. Failures are provoked with a limit on file
 * size. That limit holds for the whole process, so it must be put back before a test goes on.
 */
#include "io_error.h"
#include "numbers.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(TextLines, LineEndsAndCtrlZ) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Either line end closes a line, and a last line without one still counts. End marks (\x1a)
    // are dropped only at the very end of the bytes: in the last case the one after "one" stays
    // part of its line, while the two after the final line end vanish and make no line of their
    // own.
    const Case cases[] = {
        {"dos", "one\r\ntwo\r\n", {"one", "two"}},
        {"unix", "one\ntwo\n", {"one", "two"}},
        {"no last line end", "one\r\ntwo", {"one", "two"}},
        {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"ctrl-z at the end", "one\r\n\x1a", {"one"}},
        {"empty file", "", {}},
        {"ctrl-z inside", "one\x1a\r\ntwo\r\n\x1a\x1a", {"one\x1a", "two"}},
    };
    // Counts run one past the number of lines: for "dos" they are 0, 1, 2 and 3, and the expected
    // prefixes hold 0, 1, 2 and 2 lines, so asking for too many must neither fail nor add empty
    // lines.
    for (const Case& c : cases) {
        EXPECT_EQ(splitTextLines(c.bytes), c.lines) << c.name;
        // The first lines alone are the same, however many are asked for.
        for (std::size_t count = 0; count <= c.lines.size() + 1; ++count)
            EXPECT_EQ(firstTextLines(c.bytes, count),
                      std::vector<std::string>(
                          c.lines.begin(), c.lines.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(count, c.lines.size()))))
                << c.name << ", " << count << " lines";
    }
    EXPECT_EQ(joinTextLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(TextLines, ReaderCutsAndReadsEmptyPastTheEnd) {
    TextReader reader(std::vector<std::string>{"abcdef", "xy"});
    // next(3) uses up a whole line and gives its first three characters; the "def" that was cut is
    // lost, as the next read already returns "xy".
    EXPECT_EQ(reader.next(3), "abc");
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.next(3), "xy");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.next(), "");
}

TEST(Numbers, LeadingAndWholeNumbers) {
    struct Case {
        const char* text;
        std::optional<long long> leading;
        long long whole;
        std::optional<long long> firstWord;
        std::optional<long long> wholeOrNone;
    };
    const std::nullopt_t none = std::nullopt;
    // Four readings of one text. "  7 days" has a leading 7, counts as 0 for wholeNumberOrZero
    // because of the rest, gives 7 as its first word, and is refused by wholeNumber. "12x" has no
    // first-word number, as that word must be a number by itself. Blanks before the number are
    // accepted by all four (" 40"), blanks after it only by leadingNumber and firstWordNumber
    // ("\t+5\t").
    const Case cases[] = {
        {"42", 42, 42, 42, 42},
        {"  7 days", 7, 0, 7, none},
        {"-3", -3, -3, -3, -3},
        {"abc", none, 0, none, none},
        {"", none, 0, none, none},
        {" 40", 40, 40, 40, 40},
        {"12x", 12, 0, none, none},
        {"\t+5\t", 5, 0, 5, none},
        {"-", none, 0, none, none},
        // Past eighteen digits the rest is taken but not counted: a file's number or orvane's
        // count stays very large; an entry that must be a number refuses it.
        {"1234567890123456789", 123456789012345678LL, 123456789012345678LL, 123456789012345678LL,
         none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leadingNumber(c.text), c.leading) << c.text;
        EXPECT_EQ(wholeNumberOrZero(c.text), c.whole) << c.text;
        EXPECT_EQ(firstWordNumber(c.text), c.firstWord) << c.text;
        EXPECT_EQ(wholeNumber(c.text), c.wholeOrNone) << c.text;
    }
}

TEST(Numbers, ArithmeticSaturatesAtTheFieldsLimits) {
    // The exact sums fall outside the types: 2147484000 for the gold, -33000 for the hit points
    // and 260 for the quota. Each result must be the nearest limit of the field's own type, signed
    // or unsigned.
    std::int32_t gold = 2147483000;
    addSaturated(gold, 1000);
    EXPECT_EQ(gold, 2147483647) << "a rich NPC's gold must not turn negative";
    std::int16_t hitPoints = -32000;
    addSaturated(hitPoints, -1000);
    EXPECT_EQ(hitPoints, -32768) << "a deadly blow must not wrap to a large positive count";
    std::uint8_t quota = 250;
    addSaturated(quota, 10);
    EXPECT_EQ(quota, 255);
}

class Files : public ::testing::Test {
  protected:
    ScratchFolder folder;
};

TEST_F(Files, RewriteReplacesWholeAndKeepsPermissions) {
    std::string path = folder / "mail3.dat";
    writeFileBytes(path, "old\r\n");
    ::chmod(path.c_str(), 0640);
    writeTextLines(testDisk(), path, {"new", "lines"});
    EXPECT_EQ(readFileBytes(path), "new\r\nlines\r\n");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing is left behind beside it.
    int entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(Files, FailedRewriteLeavesTheOldFileAndNoTemporary) {
    std::string path = folder / "bar.txt";
    writeFileBytes(path, "old\r\n");
    // A file-size limit makes the write of the new file fail half-way, even for root.
    rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;
    // Going over the limit sends SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that can become the IoError expected below: 202 bytes are to be
    // written and 64 fit.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(writeTextLines(testDisk(), path, {std::string(200, 'n')}), IoError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readFileBytes(path), "old\r\n");
    int entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "the half-written temporary file is removed";
}

// Appends under a file-size limit that lets the first 64 bytes of a file through.
class LimitedFileSize {
  public:
    // The signal is ignored before the limit is lowered, so no write can meet the limit with the
    // deadly default action still in place.
    LimitedFileSize() : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~LimitedFileSize() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

  private:
    void (*oldHandler_)(int);
    rlimit saved_;
};

TEST_F(Files, AppendGoesInPlaceOfTheDosEndMark) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"no mark", "one\r\n", "one\r\ntwo\r\n"},
        {"one mark", "one\r\n\x1a", "one\r\ntwo\r\n"},
        {"marks repeated", "one\r\n\x1a\x1a", "one\r\ntwo\r\n"},
        {"only a mark", "\x1a", "two\r\n"},
        // The new line never glues to an unfinished last one.
        {"unfinished last line", "one", "one\r\ntwo\r\n"},
        {"mark right after text", "one\x1a", "one\r\ntwo\r\n"},
        {"line ended by CR alone", "one\r", "one\r\ntwo\r\n"},
        {"Unix line end", "one\n", "one\ntwo\r\n"},
        // The last line's end lies before all the bytes looked at for marks; the marks the
        // new line does not cover stay behind it, where readers ignore them.
        {"sixteen marks after an unfinished line", "one" + std::string(16, '\x1a'),
         "one\r\ntwo\r\n" + std::string(9, '\x1a')},
        {"sixteen marks after a finished line", "one\r\n" + std::string(16, '\x1a'),
         "one\r\ntwo\r\n" + std::string(11, '\x1a')},
    };
    // The arithmetic of the long cases: "one" and sixteen marks are 19 bytes; "\r\ntwo\r\n" is
    // written from offset 3 and ends at 10, leaving 9 marks. With the line finished there are 21
    // bytes, "two\r\n" runs from 5 to 10, and 11 marks remain.
    for (const Case& c : cases) {
        writeFileBytes(folder / "lognow.txt", c.before);
        // The last argument says whether a missing file may be created; with false it must exist.
        appendTextLines(testDisk(), folder / "lognow.txt", {"two"}, false);
        EXPECT_EQ(readFileBytes(folder / "lognow.txt"), c.after) << c.name;
    }
}

TEST_F(Files, NewFilesBesideThePlayerFileTakeItsGroupAndMode) {
    std::string host = folder / "host";
    std::filesystem::create_directories(host);
    writeFileBytes(host + "/player.dat", std::string(236, '\0'));
    ::chmod((host + "/player.dat").c_str(), 0660);
    // As root the test can play the game's group; otherwise the file's own group is kept.
    gid_t group = ::geteuid() == 0 ? 2000 : ::getegid();
    ASSERT_EQ(::chown((host + "/player.dat").c_str(), static_cast<uid_t>(-1), group), 0);
    // This umask takes the group's write bit away from a newly created file, so the 0660 checked
    // below shows that the mode was taken from player.dat.
    mode_t saved = ::umask(022);
    appendTextLines(testDisk(), host + "/mail4.dat", {"a note"}, true);
    replaceWholeFile(testDisk(), host + "/bar.txt", "a round\r\n");
    appendTextLines(testDisk(), folder / "names.old", {"Tobin"}, true);
    ::umask(saved);
    for (const char* name : {"/mail4.dat", "/bar.txt"}) {
        struct stat info;
        ASSERT_EQ(::stat((host + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0660u) << name;
        EXPECT_EQ(info.st_gid, group) << name;
    }
    struct stat own;
    ASSERT_EQ(::stat((folder / "names.old").c_str(), &own), 0);
    EXPECT_EQ(own.st_mode & 0777, 0644u) << "away from the game's files the umask decides";
}

TEST_F(Files, FailedAppendLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::optional<std::string> before; // none: missing
    };
    const Case cases[] = {
        {"plain file", std::string("`U001\r\n")},
        {"file with an end mark", std::string("`U001\r\n\x1a")},
        {"missing file", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string path = folder / "mail4.dat";
        std::remove(path.c_str());
        if (c.before) writeFileBytes(path, *c.before);
        {
            LimitedFileSize limit;
            // 102 bytes do not fit under the limit of 64, so part of the line may be in the file
            // when the write fails. The append must then take that part back, restore an end mark
            // it has overwritten, or remove the file it created.
            EXPECT_THROW(appendTextLines(testDisk(), path, {std::string(100, 'x')}, true), IoError)
                << c.name;
        }
        EXPECT_EQ(pathExists(path), c.before.has_value()) << c.name;
        if (c.before) {
            EXPECT_EQ(readFileBytes(path), *c.before) << c.name;
        }
    }
}

TEST_F(Files, RewriteKeepsLinksToTheFile) {
    std::string target = folder / "real-bar.txt";
    writeFileBytes(target, "old\r\n");
    ASSERT_EQ(::symlink(target.c_str(), (folder / "bar.txt").c_str()), 0);
    // A symbolic and a hard link need the same care: putting a new file under either name, as a
    // rewrite by rename does, would cut that name off from target.
    ASSERT_EQ(::link(target.c_str(), (folder / "darkbar.txt").c_str()), 0);
    for (const char* name : {"bar.txt", "darkbar.txt"}) {
        writeTextLines(testDisk(), folder / name, {name});
        EXPECT_EQ(readFileBytes(target), std::string(name) + "\r\n") << name;
    }
    struct stat info;
    ASSERT_EQ(::lstat((folder / "bar.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link is not replaced by a plain file";
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u) << "both names still lead to one file";

    // A rewrite in place that fails half-way puts the old content back.
    {
        LimitedFileSize limit;
        EXPECT_THROW(writeTextLines(testDisk(), folder / "bar.txt", {std::string(100, 'n')}),
                     IoError);
    }
    EXPECT_EQ(readFileBytes(target), "darkbar.txt\r\n");
}

TEST_F(Files, OtherLetterCaseIsFoundAndNewFilesAreLowerCase) {
    writeFileBytes(folder / "LOGNOW.TXT", "x\r\n");
    EXPECT_TRUE(fileExists(testDisk(), folder / "lognow.txt"));
    appendTextLines(testDisk(), folder / "lognow.txt", {"y"}, false);
    EXPECT_EQ(readFileBytes(folder / "LOGNOW.TXT"), "x\r\ny\r\n");
    EXPECT_FALSE(pathExists(folder / "lognow.txt"));

    appendTextLines(testDisk(), folder / "mail0.dat", {"hello"}, true);
    EXPECT_EQ(readFileBytes(folder / "mail0.dat"), "hello\r\n");
    EXPECT_FALSE(fileExists(testDisk(), folder / "bar.txt"));
    EXPECT_FALSE(fileExists(testDisk(), folder.path())) << "a directory is not a file";
}

TEST_F(Files, AppendToAMissingFileThatMustExistFails) {
    // A try block in place of EXPECT_THROW, so that the error's code and operation can be looked
    // at; an exception of another type escapes, and googletest reports it as a failure.
    try {
        appendTextLines(testDisk(), folder / "lognow.txt", {"x"}, false);
        ADD_FAILURE() << "appended to a missing file";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_EQ(error.operation, "open");
    }
}

} // namespace
