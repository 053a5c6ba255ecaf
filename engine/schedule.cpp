/*
 * Turns the facts of one installation into a schedule text that a sysop can copy into cron,
 * systemd, a BBS or the Windows Task Scheduler. currentScheduleSite gathers the paths, user and
 * group and refuses control characters in them; scheduleText then picks the writer of the wanted
 * kind from one table and returns its text. Each writer puts the values through the escaping of
 * its own format, and where formats nest, the innermost is applied first. Nothing is written to
 * disk here. The writers rely on the check for control characters having been made and do not
 * repeat it.
 */
#include "schedule.h"

#include "config_files.h"
#include "exit_codes.h"
#include "io_error.h"
#include "system.h"

#include <filesystem>
#include <functional>
#include <map>

namespace {

// Every schedule runs the night at 04:30, after the game's own maintenance.
constexpr int nightHour = 4;
// The cron, Synchronet and Windows schedules build their time from these two constants. The
// systemd, ENiGMA and Mystic texts, and the remarks inside the schedules, spell 04:30 out, so a
// new time has to be put there too.
constexpr int nightMinute = 30;

// The night's arguments: --strict, so a night that did not run fails where the scheduler
// looks; --quiet, as nobody watches.
const char* const nightOptions = "--strict --quiet --log";

// Goes through the text once and never looks at what it has put in, so an escape may contain
// characters that are escaped themselves. With backslash and quote both in the map, a"b becomes
// a\"b, and the new backslash is not doubled. Characters outside the map pass unchanged.
std::string replaced(const std::string& text, const std::map<char, std::string>& escapes) {
    std::string result;
    for (char c : text) {
        auto escape = escapes.find(c);
        result += escape == escapes.end() ? std::string(1, c) : escape->second;
    }
    return result;
}

// The text between two quote marks; built by appending, since GCC's -Wrestrict misreads the
// same concatenation written with operator+.
std::string quotedWith(char quote, const std::string& text) {
    // The text goes in as it is: a caller whose text may hold the quote mark has to escape it
    // first.
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += quote;
    quoted += text;
    quoted += quote;
    return quoted;
}

// The night as a POSIX shell command, run in the engine's directory.
std::string shellNight(const ScheduleSite& site) {
    // Joined by &&, so the program does not start in a wrong directory when cd fails. Both paths
    // and the program are shell words of their own, which keeps a blank in one of them from
    // splitting it.
    return "cd " + shellWord(site.engineDirectory) + " && " + shellWord(site.program) + " " +
           nightOptions + " " + shellWord(site.logFile);
}

// The % escape goes over the finished shell command, not over the single paths, because cron reads
// the line before the shell does. Standard error is left open on purpose, while input and output
// go to /dev/null.
std::string cron(const ScheduleSite& site) {
    // cron makes an unescaped % a line break and the rest standard input.
    std::string command = replaced(shellNight(site) + " </dev/null >/dev/null", {{'%', "\\%"}});
    // The time fields come out as "30 4 * * *", minute before hour. The lines before them start
    // with # so that the whole text can be pasted into a crontab.
    return "# Brevock's night, for the crontab of " + site.user +
           " (crontab -e), at 04:30, after\n"
           "# Wyrmhold's own maintenance. A night that did not run exits non-zero and writes "
           "one\n"
           "# line on standard error, which cron mails.\n" +
           std::to_string(nightMinute) + " " + std::to_string(nightHour) + " * * * " + command +
           "\n";
}

// A word of a systemd setting that unquotes its words: quoted, C escapes, % doubled for
// the specifiers.
std::string systemdWord(const std::string& text) {
    // For example, a"b%c becomes "a\"b%%c" with the outer quotes included.
    return quotedWith('"', replaced(text, {{'\\', "\\\\"}, {'"', "\\\""}, {'%', "%%"}}));
}

// ExecStart also expands $NAME.
std::string systemdArgument(const std::string& text) {
    // The dollar signs are doubled first, but the order does not matter: the two steps share no
    // character, and neither produces one that the other escapes.
    return systemdWord(replaced(text, {{'$', "$$"}}));
}

// A setting that takes its value whole (WorkingDirectory=, User=): only the specifiers.
std::string systemdValue(const std::string& text) {
    // No quotes are added, since a setting read whole would take them as part of its value.
    return replaced(text, {{'%', "%%"}});
}

// ExecStart's program: systemd expands no $NAME in it and refuses one with a quote or a
// backslash in its path.
std::string systemdProgram(const std::string& path) {
    // Refused rather than escaped, as no way of writing such a path would be accepted. The other
    // formats can still be printed for it.
    if (path.find_first_of("'\"\\") != std::string::npos)
        throwRefusedFile("schedule", path,
                         "holds a character systemd refuses in a program's path (' \" \\)",
                         exitDamagedFile);
    // With quotes and backslashes ruled out, this only doubles % and adds the outer quotes, which
    // a path with blanks needs. A $ stays single here, unlike in the log's argument.
    return systemdWord(path);
}

// Returns two unit files in one text, the service and its timer, each under a line that names
// where it belongs. The sysop splits them by hand.
std::string systemd(const ScheduleSite& site) {
    // Each setting needs its own helper: systemdValue where the value is read whole,
    // systemdProgram for the first word of ExecStart, systemdArgument for the log after it, and
    // systemdWord for the list in ReadWritePaths. ProtectSystem=strict makes everything else
    // read-only, so a log outside the two listed directories could not be written until its folder
    // is added there. Persistent=true makes up for a missed night.
    return "# ---- /etc/systemd/system/brevock.service ----\n"
           "# Brevock's night, started by brevock.timer (below). Copy both, then:\n"
           "#   systemctl daemon-reload && systemctl enable --now brevock.timer\n"
           "[Unit]\n"
           "Description=Brevock: one day of the game for Wyrmhold's NPCs\n"
           "Documentation=man:brevock(8)\n"
           "After=local-fs.target\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "User=" +
           systemdValue(site.user) + "\nGroup=" + systemdValue(site.group) +
           "\n"
           "UMask=0007\n"
           "WorkingDirectory=" +
           systemdValue(site.engineDirectory) + "\nExecStart=" + systemdProgram(site.program) +
           " " + nightOptions + " " + systemdArgument(site.logFile) +
           "\n"
           "StandardInput=null\n"
           "StandardOutput=null\n"
           "StandardError=journal\n"
           "\n"
           "# Hardening: no new privileges, and the whole file system read-only but for the\n"
           "# engine's directory (the log too) and Wyrmhold's. For the board's web pages after\n"
           "# the night, add ExecStartPost=/usr/bin/brevbull --html DIR and DIR here.\n"
           "NoNewPrivileges=yes\n"
           "ProtectSystem=strict\n"
           "ReadWritePaths=" +
           systemdWord(site.engineDirectory) + " " + systemdWord(site.wyrmholdDirectory) +
           "\n"
           "ProtectHome=read-only\n"
           "PrivateTmp=yes\n"
           "PrivateDevices=yes\n"
           "PrivateNetwork=yes\n"
           "ProtectKernelTunables=yes\n"
           "ProtectKernelModules=yes\n"
           "ProtectKernelLogs=yes\n"
           "ProtectControlGroups=yes\n"
           "ProtectClock=yes\n"
           "ProtectHostname=yes\n"
           "RestrictSUIDSGID=yes\n"
           "RestrictRealtime=yes\n"
           "RestrictNamespaces=yes\n"
           "LockPersonality=yes\n"
           "MemoryDenyWriteExecute=yes\n"
           "CapabilityBoundingSet=\n"
           "SystemCallArchitectures=native\n"
           "\n"
           "# ---- /etc/systemd/system/brevock.timer ----\n"
           "# A night missed while the machine was off runs at the next start; the engine\n"
           "# itself refuses a second one a day.\n"
           "[Unit]\n"
           "Description=Brevock's night, once a day\n"
           "Documentation=man:brevock(8)\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=*-*-* 04:30:00\n"
           "Persistent=true\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

// No cd is needed in this command, because startup_dir already puts the shell in the engine's
// directory.
std::string synchronet(const ScheduleSite& site) {
    // Synchronet runs the command through the shell (XTRN_SH) in startup_dir, and keeps 63
    // characters of it: a log in the engine's directory is named from there.
    const std::string here = site.engineDirectory + folderSeparator;
    // rfind with position 0 tests for a prefix only. With the engine in /srv/brevock, the log
    // /srv/brevock/night.log shrinks to night.log, while a log elsewhere keeps its full path.
    std::string log =
        site.logFile.rfind(here, 0) == 0 ? site.logFile.substr(here.size()) : site.logFile;
    std::string command = shellWord(site.program) + " " + nightOptions + " " + shellWord(log);
    std::string text =
        "; Brevock's night as a Synchronet timed event, every day at 04:30. Save it as\n"
        "; install-xtrn.ini in a folder of its own and run: jsexec install-xtrn.js FOLDER\n";
    // A command of exactly 63 characters still fits. A longer one is printed in full all the same,
    // with a remark on top that tells the sysop how to shorten it.
    if (command.size() > 63)
        text += "; The command is " + std::to_string(command.size()) +
                " characters, more than the 63 Synchronet keeps: put\n"
                "; brevock on the PATH and shorten it to: brevock " +
                nightOptions + " night.log\n";
    // The time comes out as 4 * 60 + 30 = 270. The value 127 has seven bits set, one for each day
    // of the week.
    return text +
           "[event:BREVOCK]\n"
           "cmd = " +
           command +
           "\n"
           "startup_dir = " +
           site.engineDirectory +
           "\n"
           "settings = XTRN_SH\n"
           "; every day of the week, at 04:30 (minutes after midnight)\n"
           "days = 127\n"
           "time = " +
           std::to_string(nightHour * 60 + nightMinute) + "\n";
}

// Backslash and quote are enough here, because control characters, which JSON would want escaped
// too, have been refused when the site was gathered.
std::string jsonString(const std::string& text) {
    return quotedWith('"', replaced(text, {{'\\', "\\\\"}, {'"', "\\\""}}));
}

std::string enigma(const ScheduleSite& site) {
    // ENiGMA's @execute starts a program in its own directory: the shell changes to ours.
    std::string command = shellNight(site) + " </dev/null >/dev/null";
    // The command passes through two layers: shellNight quotes its words for the shell, then
    // jsonString quotes the whole as one string. It has to stay a single argument after -c, since
    // sh takes only that one as its script.
    return "// Brevock's night for ENiGMA 1/2, every day at 04:30: put brevockNight under\n"
           "// eventScheduler.events in config.hjson (into the eventScheduler block there is).\n"
           "eventScheduler: {\n"
           "    events: {\n"
           "        brevockNight: {\n"
           "            schedule: \"at 4:30 am\"\n"
           "            action: \"@execute:/bin/sh\"\n"
           "            args: [\"-c\", " +
           jsonString(command) +
           "]\n"
           "        }\n"
           "    }\n"
           "}\n";
}

// This text is read by a person who types the values into Mystic's editor, so the command stands
// there with its shell quoting only, and its output is not redirected.
std::string mystic(const ScheduleSite& site) {
    return "Brevock's night as a Mystic event: start Mystic's configuration (mystic -cfg),\n"
           "open the event editor, insert an event and set:\n"
           "  Active       Yes\n"
           "  Description  Brevock's night\n"
           "  Event type   Shell\n"
           "  Exec hour    4\n"
           "  Exec minute  30\n"
           "  Exec days    every day of the week\n"
           "  Shell        " +
           shellNight(site) +
           "\n"
           "Mystic runs the command through the shell; a night that did not run exits non-zero\n"
           "and says why on standard error, which Mystic's log keeps.\n";
}

// The ampersand can share one pass with the rest: a<b&c becomes a&lt;b&amp;c, and the & of &lt; is
// not escaped again.
std::string xmlText(const std::string& text) {
    return replaced(
        text, {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}});
}

// One argument as Windows programs split their command line: quoted, a quote and the
// backslashes before a quote (or before the closing one) doubled.
std::string windowsArgument(const std::string& text) {
    // Backslashes are counted and held back until the next character shows what they mean, since
    // they are special only before a quote.
    std::string result = "\"";
    std::size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Before an ordinary character the held backslashes come back as they were. Before a quote
        // they are doubled and one more is added for the quote itself: one backslash and a quote
        // become three backslashes and a quote.
        result += std::string(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        result += c;
    }
    return result + std::string(2 * backslashes, '\\') + "\"";
}

std::string windows(const ScheduleSite& site) {
    char start[32];
    // Gives 2000-01-01T04:30:00. The date only has to lie in the past, so that the daily trigger
    // counts from the first day; the time of day is what matters.
    std::snprintf(start, sizeof start, "2000-01-01T%02d:%02d:00", nightHour, nightMinute);
    // The arguments are quoted for the command line first and escaped for XML last, as the XML
    // reader undoes its layer first. The program has an element of its own and needs the XML
    // escape alone. The S4U logon lets the task run while the user is not logged on, without a
    // stored password.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- Brevock's night for the Windows Task Scheduler, every day at 04:30. Save it as\n"
           "     brevock.xml and run: schtasks /Create /TN Brevock /XML brevock.xml -->\n"
           "<Task version=\"1.2\" "
           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           "  <RegistrationInfo>\n"
           "    <Description>Brevock: one day of the game for Wyrmhold's NPCs</Description>\n"
           "  </RegistrationInfo>\n"
           "  <Triggers>\n"
           "    <CalendarTrigger>\n"
           "      <StartBoundary>" +
           std::string(start) +
           "</StartBoundary>\n"
           "      <Enabled>true</Enabled>\n"
           "      <ScheduleByDay>\n"
           "        <DaysInterval>1</DaysInterval>\n"
           "      </ScheduleByDay>\n"
           "    </CalendarTrigger>\n"
           "  </Triggers>\n"
           "  <Principals>\n"
           "    <Principal id=\"Author\">\n"
           "      <UserId>" +
           xmlText(site.user) +
           "</UserId>\n"
           "      <LogonType>S4U</LogonType>\n"
           "      <RunLevel>LeastPrivilege</RunLevel>\n"
           "    </Principal>\n"
           "  </Principals>\n"
           "  <Settings>\n"
           "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
           "    <StartWhenAvailable>true</StartWhenAvailable>\n"
           "    <ExecutionTimeLimit>PT2H</ExecutionTimeLimit>\n"
           "    <Enabled>true</Enabled>\n"
           "  </Settings>\n"
           "  <Actions Context=\"Author\">\n"
           "    <Exec>\n"
           "      <Command>" +
           xmlText(site.program) +
           "</Command>\n"
           "      <Arguments>" +
           xmlText(std::string(nightOptions) + " " + windowsArgument(site.logFile)) +
           "</Arguments>\n"
           "      <WorkingDirectory>" +
           xmlText(site.engineDirectory) +
           "</WorkingDirectory>\n"
           "    </Exec>\n"
           "  </Actions>\n"
           "</Task>\n";
}

std::string logrotate(const ScheduleSite& site) {
    // logrotate takes a quoted name whole but still expands its wildcards.
    if (site.logFile.find_first_of("\"\\*?[") != std::string::npos)
        throwRefusedFile("schedule", site.logFile,
                         "holds a character logrotate cannot name (\" \\ * ? [)", exitDamagedFile);
    // Eight weekly rotations make the two months. The su line makes logrotate work as the night's
    // own user and group, and create gives the new log to the same pair, so the next night can
    // write to it.
    return "# /etc/logrotate.d/brevock: the night's log, kept for two months. Each night opens\n"
           "# the log afresh, so nothing needs to be told of the rotation.\n"
           "\"" +
           site.logFile +
           "\" {\n"
           "    weekly\n"
           "    rotate 8\n"
           "    compress\n"
           "    delaycompress\n"
           "    missingok\n"
           "    notifempty\n"
           "    su " +
           site.user + " " + site.group +
           "\n"
           "    create 0640 " +
           site.user + " " + site.group +
           "\n"
           "}\n";
}

using ScheduleWriter = std::function<std::string(const ScheduleSite&)>;

// The one list of kinds: a new format needs its writer and a row here, and scheduleKinds and
// scheduleText then know it. The table is built at the first call and kept.
const std::map<std::string, ScheduleWriter>& writers() {
    static const std::map<std::string, ScheduleWriter> table = {
        {"cron", cron},     {"systemd", systemd}, {"synchronet", synchronet}, {"enigma", enigma},
        {"mystic", mystic}, {"windows", windows}, {"logrotate", logrotate}};
    return table;
}

// A line break or another control character in a path would end a schedule's line.
void requireOneLine(const std::string& text) {
    // The cast matters where char is signed: the bytes of an accented letter in UTF-8 would be
    // negative there, count as below 0x20 and be refused.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throwRefusedFile("schedule", printableText(text),
                             "holds a line break or another control character, which no "
                             "schedule can name",
                             exitDamagedFile);
}

// A drive's root ("C:\\") keeps its separator, as "/" does.
std::string withoutClosingSlash(std::string path) {
    // Takes off repeated separators too: /srv/brevock// becomes /srv/brevock. The size test keeps
    // a lone "/" and also protects back() from an empty path.
    while (path.size() > 1 && isFolderSeparator(path.back()) && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

} // namespace

// The alphabetical order comes from the map, which keeps its keys sorted.
std::vector<std::string> scheduleKinds() {
    std::vector<std::string> kinds;
    for (const auto& [kind, writer] : writers())
        kinds.push_back(kind);
    return kinds;
}

std::string shellWord(const std::string& text) {
    // Only a text made wholly of these plain characters goes unquoted. An empty one must be
    // quoted, or the word would vanish from the command and the next would take its place.
    if (!text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu"
                                                "vwxyz0123456789/._-+,:@") == std::string::npos)
        return text;
    // Nothing can be escaped inside single quotes, so a quote closes them, stands escaped outside
    // and opens them again: it's becomes 'it'\''s'.
    return quotedWith('\'', replaced(text, {{'\'', "'\\''"}}));
}

ScheduleSite currentScheduleSite(FileSystem& fs, const std::string& engineDirectory) {
    ScheduleSite site;
    // An empty directory, run in /srv/brevock, goes from "." to /srv/brevock/. and then
    // /srv/brevock/, and ends as /srv/brevock. The normalising works on the text alone and follows
    // no links.
    site.engineDirectory = withoutClosingSlash(
        std::filesystem::absolute(engineDirectory.empty() ? "." : engineDirectory)
            .lexically_normal()
            .string());
    // The name is simply appended, so the directory passed in must be empty or end in a separator.
    const std::string config = engineDirectory + "brevock.cfg";
    if (!fileExists(fs, config))
        throwRefusedFile("open", fs.resolve(config),
                         "is missing; run --schedule in the engine's directory, where "
                         "\"brevock --init DIR\" writes it",
                         exitFileMissing);
    site.wyrmholdDirectory = loadEngineConfig(fs, config).wyrmholdPath;
    site.program = runningProgramPath();
    // Without a known path the schedule uses the bare name, which has to be found on the PATH of
    // whatever runs it.
    if (site.program.empty()) site.program = "brevock";
    site.user = runningUserName();
    site.group = runningGroupName();
    // A root directory has kept its separator, and a second one before night.log would be too
    // many.
    const bool closed = isFolderSeparator(site.engineDirectory.back());
    site.logFile =
        site.engineDirectory + (closed ? "" : std::string(1, folderSeparator)) + "night.log";
    // The log needs no check of its own, being the checked engine directory with a fixed name
    // behind it.
    for (const std::string* text :
         {&site.program, &site.engineDirectory, &site.wyrmholdDirectory, &site.user, &site.group})
        requireOneLine(*text);
    return site;
}

std::string scheduleText(const std::string& kind, const ScheduleSite& site) {
    // An unknown kind makes at() throw std::out_of_range, so the kind should be one that
    // scheduleKinds lists. The systemd and logrotate writers may still refuse a path their format
    // cannot name.
    return writers().at(kind)(site);
}
