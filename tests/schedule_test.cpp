// brevock --schedule: each schedule runs the night it names, in the engine's directory,
// whatever characters its paths hold.

#include "exit_codes.h"
#include "io_error.h"
#include "sample_world.h"
#include "schedule.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Blanks, quotes, the shell's $ and `, cron's and systemd's %, a backslash, XML's & and <.
const std::string oddName = "it's \"odd\" $HOME `x` 100% a\\b & <c>";

// getline drops the final newline without adding an empty entry, so back() is the last printed
// line. Blank lines in between are kept.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The line of text that starts with head, without the head.
std::string after(const std::string& text, const std::string& head) {
    // rfind with position 0 tests the start of the line alone, so the head must include its
    // indentation. The first match wins.
    for (const std::string& line : linesOf(text))
        if (line.rfind(head, 0) == 0) return line.substr(head.size());
    // A missing line is recorded as a failure, but the caller goes on with an empty string and
    // must check the length before cutting the result.
    ADD_FAILURE() << "no line \"" << head << "\" in:\n" << text;
    return "";
}

// A site whose every path holds oddName, with a program that notes where it ran and with
// what arguments.
class OddSite : public ::testing::Test {
  protected:
    // GoogleTest runs this before each test on a new fixture, so a test may change site or add
    // folders without affecting the next one.
    void SetUp() override {
        fs::create_directories(folder / ("engine " + oddName));
        fs::create_directories(folder / ("bin " + oddName));
        // The engine's directory is given without a closing slash, the Wyrmhold one with it, and
        // the expected schedules show them that way.
        site.engineDirectory = folder / ("engine " + oddName);
        site.wyrmholdDirectory = folder.path() + "/";
        site.program = folder / ("bin " + oddName) + "/brevock";
        site.logFile = site.engineDirectory + "/night.log";
        site.user = "root";
        site.group = "root";
        // The script writes its working directory and then one line per argument, so a path split
        // at a blank shows up as extra lines. Its own output path holds no oddName and needs just
        // plain quotes. Without the chmod the shell could not execute it.
        writeFileBytes(site.program, "#!/bin/sh\npwd >\"" + folder / "ran" +
                                         "\"\nfor a; do printf '%s\\n' \"$a\"; done >>\"" +
                                         folder / "ran" + "\"\nexit 0\n");
        ::chmod(site.program.c_str(), 0755);
    }
    // Runs a POSIX shell command; true when it ran the night as the schedule means it.
    void expectShellRunsTheNight(const std::string& command, const std::string& directory = "/",
                                 const std::string& log = "") {
        // The result of an earlier command must go first; otherwise a command that ran nothing
        // could pass on the old file.
        std::remove((folder / "ran").c_str());
        // Starting in / by default means that the command itself has to change to the engine's
        // directory. Synchronet's is started there instead, as its startup_dir would do.
        ProgramResult result = runProgram("/bin/sh", {"-c", command}, directory);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(result.exitCode, 0) << command << "\n" << result.err;
        EXPECT_EQ(readFileBytes(folder / "ran"), site.engineDirectory +
                                                     "\n--strict\n--quiet\n--log\n" +
                                                     (log.empty() ? site.logFile : log) + "\n")
            << command;
    }
    ScratchFolder folder;
    ScheduleSite site;
};

TEST_F(OddSite, CronRunsTheNightAtHalfPastFour) {
    std::string text = scheduleText("cron", site);
    std::vector<std::string> lines = linesOf(text);
    ASSERT_FALSE(lines.empty());
    // Whatever precedes the entry must be a comment, or cron would read it as a setting or a job.
    // The condition i + 1 < size() leaves out the last line, the entry itself.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("# ", 0), 0u) << lines[i];
    std::string entry = lines.back();
    ASSERT_EQ(entry.rfind("30 4 * * * ", 0), 0u) << entry;
    // What cron hands the shell: "\%" becomes "%"; an unescaped % would end the command.
    std::string command;
    // The five time fields with their blanks, "30 4 * * * ", are 11 characters long; the rest is
    // the command.
    std::string field = entry.substr(11);
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The backslash is dropped just before a %: 100\% becomes 100%, while the one in a\b is
        // passed on to the shell.
        if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == '%') {
            command += '%';
            ++i;
            continue;
        }
        ASSERT_NE(field[i], '%') << "an unescaped % at " << i << " of " << field;
        command += field[i];
    }
    // cron mails what a job prints, so the command has to discard its output.
    EXPECT_NE(command.find("</dev/null >/dev/null"), std::string::npos);
    expectShellRunsTheNight(command);
}

TEST_F(OddSite, MysticAndSynchronetRunTheNightThroughTheShell) {
    std::string mystic = scheduleText("mystic", site);
    expectShellRunsTheNight(after(mystic, "  Shell        "));
    EXPECT_NE(mystic.find("  Exec hour    4\n  Exec minute  30\n"), std::string::npos);

    std::string synchronet = scheduleText("synchronet", site);
    EXPECT_NE(synchronet.find("\n[event:BREVOCK]\n"), std::string::npos);
    EXPECT_EQ(after(synchronet, "startup_dir = "), site.engineDirectory);
    EXPECT_EQ(after(synchronet, "settings = "), "XTRN_SH");
    // One bit per weekday: 1 + 2 + 4 + 8 + 16 + 32 + 64 = 127 is the whole week.
    EXPECT_EQ(after(synchronet, "days = "), "127");
    // Minutes after midnight: 4 * 60 + 30 = 270.
    EXPECT_EQ(after(synchronet, "time = "), "270");
    // The log by its name in startup_dir, which keeps the command short.
    expectShellRunsTheNight(after(synchronet, "cmd = "), site.engineDirectory, "night.log");
    // This program's path is long: the sysop is told how to stay within 63 characters.
    EXPECT_NE(synchronet.find("more than the 63 Synchronet keeps"), std::string::npos);
    // With short paths the command fits: /usr/bin/brevock --strict --quiet --log night.log is 49
    // characters before any quoting, so the warning must be absent.
    ScheduleSite usual = site;
    usual.program = "/usr/bin/brevock";
    usual.engineDirectory = "/srv/bbs/brevock";
    usual.logFile = "/srv/bbs/brevock/night.log";
    EXPECT_EQ(scheduleText("synchronet", usual).find("more than the 63"), std::string::npos);
}

TEST_F(OddSite, EnigmaRunsTheNightThroughTheShellFromItsArguments) {
    std::string text = scheduleText("enigma", site);
    EXPECT_NE(text.find("            schedule: \"at 4:30 am\"\n"
                        "            action: \"@execute:/bin/sh\"\n"),
              std::string::npos)
        << text;
    // The head includes the opening quote of the second argument, so what is left is the JSON text
    // of the command and the closing "].
    std::string args = after(text, "            args: [\"-c\", \"");
    // Guards the subtraction below against a missing args line, for which after() returns an empty
    // string.
    ASSERT_GE(args.size(), 2u);
    ASSERT_EQ(args.substr(args.size() - 2), "\"]");
    // The JSON string's two escapes.
    std::string command;
    for (std::size_t i = 0; i + 2 < args.size(); ++i) {
        if (args[i] == '\\')
            ++i;
        else
            ASSERT_NE(args[i], '"') << "an unescaped quote in " << args;
        command += args[i];
    }
    expectShellRunsTheNight(command);
}

TEST_F(OddSite, SystemdQuotesEveryPathForItsParser) {
    // systemd takes no quote or backslash in a program's path.
    EXPECT_THROW(scheduleText("systemd", site), RefusedFile);
    // This folder drops the quotes and the backslash but keeps %, $, & and the blanks, to show
    // that a program's path may hold those. The engine's directory keeps the full odd name. The
    // copy has to exist, since systemd-analyze reports a command it cannot find.
    fs::create_directories(folder / "bin 100% $HOME & <c>");
    fs::copy_file(site.program, folder / "bin 100% $HOME & <c>/brevock");
    site.program = folder / "bin 100% $HOME & <c>/brevock";

    std::string text = scheduleText("systemd", site);
    // The settings differ in their quoting. WorkingDirectory takes the rest of the line as one
    // path, so quotes, $ and backslashes stay plain and just % is doubled, because it starts a
    // specifier.
    EXPECT_EQ(after(text, "WorkingDirectory="),
              folder.path() + "/engine it's \"odd\" $HOME `x` 100%% a\\b & <c>");
    // ExecStart is split into words and has variables expanded in its arguments, so in the log's
    // path quotes and backslashes are escaped and $ becomes $$. The program's own path keeps a
    // single $, as systemd expands no variables there.
    EXPECT_EQ(after(text, "ExecStart="),
              "\"" + folder.path() + "/bin 100%% $HOME & <c>/brevock\" --strict --quiet --log \"" +
                  folder.path() +
                  "/engine it's \\\"odd\\\" $$HOME `x` 100%% a\\\\b & <c>/night.log\"");
    // ReadWritePaths is a list of quoted paths, the engine's directory and then the Wyrmhold one.
    // No variables are expanded here, so $ stays single, but % is still doubled.
    EXPECT_EQ(after(text, "ReadWritePaths="),
              "\"" + folder.path() + "/engine it's \\\"odd\\\" $HOME `x` 100%% a\\\\b & <c>\" \"" +
                  folder.path() + "/\"");
    EXPECT_EQ(after(text, "User="), "root");
    // The newlines on both sides pin down the whole line. This matters for CapabilityBoundingSet=,
    // where the empty value is what takes away the capabilities.
    for (const char* hardening :
         {"NoNewPrivileges=yes", "ProtectSystem=strict", "ProtectHome=read-only",
          "PrivateNetwork=yes", "CapabilityBoundingSet=", "MemoryDenyWriteExecute=yes"})
        EXPECT_NE(text.find(std::string("\n") + hardening + "\n"), std::string::npos) << hardening;
    EXPECT_EQ(after(text, "OnCalendar="), "*-*-* 04:30:00");

    // Both units as systemd reads them.
    const std::string analyze = "/usr/bin/systemd-analyze";
    // Comes after the text checks, so those still count on a machine without systemd-analyze; a
    // skip does not hide their failures.
    if (!fs::exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed: not verified";
    // The output holds both units. The heading of the second marks the cut and stays at the top of
    // the timer as a comment.
    std::string service = text.substr(0, text.find("# ---- /etc/systemd/system/brevock.timer"));
    std::string timer = text.substr(service.size());
    // The two names belong together: a timer that names no unit starts the service of the same
    // name.
    writeFileBytes(folder / "brevock.service", service);
    writeFileBytes(folder / "brevock.timer", timer);
    ProgramResult verified = runProgram(
        analyze, {"verify", "--man=no", folder / "brevock.service", folder / "brevock.timer"},
        folder.path());
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    // verify can print warnings and still exit with 0, so its messages must be empty too.
    EXPECT_EQ(verified.err, "");
}

TEST_F(OddSite, WindowsTaskIsWellFormedXmlNamingTheNight) {
    std::string text = scheduleText("windows", site);
    writeFileBytes(folder / "brevock.xml", text);
    // Reads one element as an XML parser does, with its escapes decoded. local-name() makes the
    // search ignore the namespace. For an empty value find_last_not_of gives npos, and npos + 1 is
    // 0, so the result is empty.
    auto value = [&](const std::string& element) {
        ProgramResult result = runProgram(
            "/usr/bin/xmllint",
            {"--xpath", "string(//*[local-name()='" + element + "'])", folder / "brevock.xml"},
            folder.path());
        EXPECT_EQ(result.exitCode, 0) << element << ": " << result.err;
        return result.out.substr(0, result.out.find_last_not_of('\n') + 1);
    };
    // The decoded values equal the plain paths, which they can do only if & and < were escaped in
    // the file.
    EXPECT_EQ(value("Command"), site.program);
    EXPECT_EQ(value("WorkingDirectory"), site.engineDirectory);
    // Windows' own splitting: a quote as \", the backslashes before one doubled.
    EXPECT_EQ(value("Arguments"), "--strict --quiet --log \"" + folder.path() +
                                      "/engine it's \\\"odd\\\" $HOME `x` 100% a\\b & "
                                      "<c>/night.log\"");
    // A start in the past with an interval of one day makes the task run daily at 4:30.
    EXPECT_EQ(value("StartBoundary"), "2000-01-01T04:30:00");
    EXPECT_EQ(value("DaysInterval"), "1");
    EXPECT_EQ(value("UserId"), "root");

    // Checked in the raw XML, where quotes read &quot;. The backslashes inside the path stay
    // single, as no quote follows them.
    ScheduleSite trailing = site;
    trailing.logFile = "C:\\BBS\\Brevock Logs\\";
    EXPECT_NE(scheduleText("windows", trailing)
                  .find("<Arguments>--strict --quiet --log &quot;C:\\BBS\\Brevock "
                        "Logs\\\\&quot;</Arguments>"),
              std::string::npos)
        << "a closing backslash doubled, so it does not take the quote";
}

TEST_F(OddSite, LogrotateNamesTheLogAndItsOwnerOrRefusesAWildcard) {
    ScheduleSite plain = site;
    plain.logFile = "/srv/bbs/engine dir/night.log";
    // User and group differ, so swapping them in the su or create line would show.
    plain.user = "sysop";
    plain.group = "bbs";
    // Eight weekly rotations make the two months the heading speaks of. The blank in the path
    // needs the quotes.
    EXPECT_EQ(scheduleText("logrotate", plain),
              "# /etc/logrotate.d/brevock: the night's log, kept for two months. Each night opens\n"
              "# the log afresh, so nothing needs to be told of the rotation.\n"
              "\"/srv/bbs/engine dir/night.log\" {\n"
              "    weekly\n"
              "    rotate 8\n"
              "    compress\n"
              "    delaycompress\n"
              "    missingok\n"
              "    notifempty\n"
              "    su sysop bbs\n"
              "    create 0640 sysop bbs\n"
              "}\n");
    // logrotate expands wildcards in log names, so a * could take in other files. A quote or a
    // backslash is refused as well.
    for (const char* path : {"/srv/a*b/night.log", "/srv/\"q\"/night.log", "/srv/a\\b/night.log"}) {
        plain.logFile = path;
        EXPECT_THROW(scheduleText("logrotate", plain), RefusedFile) << path;
    }
}

TEST(ScheduleCommand, PrintsTheInstallationsScheduleAndWritesNothing) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    // Symbolic links are resolved, so a scratch folder reached through a link still matches the
    // directory the program prints.
    std::string engine = fs::canonical(world.engineDirectory).string();
    // Taken before the first run and compared after the last successful one. The comparison has to
    // stay ahead of the removal of brevock.cfg, which changes the folder.
    std::map<std::string, std::string> before = folderContents(folder.path());
    // Taking the list from scheduleKinds() brings a new kind under these checks without a change
    // here.
    for (const std::string& kind : scheduleKinds()) {
        SCOPED_TRACE(kind);
        ProgramResult result = runProgram("brevock", {"--schedule", kind}, world.engineDirectory);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find(engine), std::string::npos) << result.out;
    }
    // The program is started by its bare name, yet the unit must give its full path.
    ProgramResult systemd = runProgram("brevock", {"--schedule", "systemd"}, world.engineDirectory);
    EXPECT_NE(systemd.out.find("\nExecStart=\"" + std::string(BREVOCK_BIN_DIR) + "/brevock\""),
              std::string::npos)
        << systemd.out;
    EXPECT_NE(
        systemd.out.find("\nReadWritePaths=\"" + engine + "\" \"" + world.hostDirectory + "\"\n"),
        std::string::npos)
        << systemd.out;
    EXPECT_EQ(folderContents(folder.path()), before);

    // A refused kind leaves standard output empty, so output redirected to a file does not pass
    // for a schedule.
    ProgramResult unknown = runProgram("brevock", {"--schedule", "dos"}, world.engineDirectory);
    EXPECT_EQ(unknown.exitCode, exitUsage);
    EXPECT_EQ(unknown.out, "");
    // rfind with 0 compares the beginning alone, which leaves the usage text free to change. A new
    // kind has to be added to the list in this message.
    EXPECT_EQ(unknown.err.rfind("brevock: --schedule takes one KIND of cron, enigma, logrotate, "
                                "mystic, synchronet, systemd, windows, and goes alone; usage: ",
                                0),
              0u)
        << unknown.err;

    fs::remove(world.engineDirectory + "brevock.cfg");
    ProgramResult missing = runProgram("brevock", {"--schedule", "cron"}, world.engineDirectory);
    EXPECT_EQ(missing.exitCode, exitFileMissing);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "brevock: open brevock.cfg: is missing; run --schedule in the engine's "
                           "directory, where \"brevock --init DIR\" writes it\n");
}

// The examples in share/doc/brevock are the schedules of an installation whose paths and
// user are left to fill in, so they say what --schedule prints.
TEST(ScheduleCommand, ShippedExamplesAreItsOwnSchedules) {
    // These values must match the shipped files to the letter, the closing slash of the Wyrmhold
    // path included.
    ScheduleSite example;
    example.program = "/usr/bin/brevock";
    example.engineDirectory = "/path/to/engine";
    example.wyrmholdDirectory = "/path/to/wyrmhold/";
    example.user = "USER";
    example.group = "GROUP";
    example.logFile = "/path/to/engine/night.log";
    // Reads from the source tree, so an installed copy is not what gets compared.
    auto shipped = [](const std::string& name) {
        return readFileBytes(std::string(BREVOCK_SOURCE_DIR) + "/share/doc/brevock/" + name);
    };
    auto header = [](const std::string& kind) {
        return "# An example, its paths and user to fill in: \"brevock --schedule " + kind +
               "\", run in the engine's\n# directory, prints it filled in for the installation.\n";
    };
    // Compared byte for byte: a change to what scheduleText prints needs the same change in these
    // files.
    EXPECT_EQ(shipped("crontab"), header("cron") + scheduleText("cron", example));
    EXPECT_EQ(shipped("logrotate"), header("logrotate") + scheduleText("logrotate", example));
    std::string systemd = scheduleText("systemd", example);
    // Were the heading missing, find would give npos and substr(timer) would throw, failing the
    // test.
    std::size_t timer = systemd.find("# ---- /etc/systemd/system/brevock.timer");
    EXPECT_EQ(shipped("brevock.service"), header("systemd") + systemd.substr(0, timer));
    EXPECT_EQ(shipped("brevock.timer"), header("systemd") + systemd.substr(timer));
}

} // namespace
