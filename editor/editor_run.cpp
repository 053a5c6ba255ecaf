/*
 * Takes the sysop from start-up through the main menu to the settings screen, all of it working on
 * one EditorRun. When brevock.cfg is missing, the first-run questions fill a configuration of
 * their own and write it; the file is then read into run.config, whether it is new or old. The
 * menu starts its editors from a table of actions until Q. The settings screen changes run.config
 * at once but writes the file only when it is left.
 */
#include "editor_run.h"

#include "colour_text.h"
#include "console.h"
#include "default_files.h"
#include "npc_editor.h"
#include "system.h"
#include "text_editors.h"
#include "text_file.h"
#include "widgets.h"

#include <array>

// The emptiness test comes first because back() on an empty string is undefined; an empty path
// becomes the separator alone. "C:\GAME" gets a separator added, "C:/GAME/" stays as it is.
std::string withClosingSeparator(std::string path) {
    // The host names its files by plain joining: a path closed with neither "/" nor "\"
    // gets the system's separator ("/", "\" on Windows); one closed either way is taken as
    // the sysop wrote it.
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += folderSeparator;
    return path;
}

namespace {

// The member pointer names the setting an answer goes to, so the asking loop needs no code for a
// particular question.
struct NumberQuestion {
    int row;
    const char* question;
    // The first blank between the brackets: the question's length plus 3, as " [" follows a text
    // begun in column 1. The first question has 55 characters, hence 58; a reworded question needs
    // its column counted again.
    int cursorColumn;
    std::uint8_t EngineConfig::*setting;
};

// Rows 1 to 3 belong to the path and its notice, rows 12 and 13 to the yes/no questions, so these
// rows have to stay between them.
const std::array<NumberQuestion, 5> numberQuestions = {{
    {4, "How many forest fights/events should NPCs have per day?", 58,
     &EngineConfig::forestFightsPerDay},
    {6, "How many player fights should NPCs have per day?", 51, &EngineConfig::playerFightsPerDay},
    {8, "How many levels NPCs fight up or down in player fights?", 58, &EngineConfig::levelRange},
    {10, "How many levels should NPCs be allowed to advance per day?", 61,
     &EngineConfig::levelsPerDay},
    {11, "Random Number chance that NPCs will talk in the bar (Lower = More)", 69,
     &EngineConfig::barChance},
}};

// Repeats until lowByteEntry yields a value, drawing the whole row again after each refusal.
std::uint8_t askNumber(Console& console, const NumberQuestion& question) {
    for (;;) {
        console.gotoXY(1, question.row);
        console.setTextColour(colour::lightCyan);
        console.write(question.question);
        console.setTextColour(colour::lightGrey);
        // The blanks wipe an answer that was refused.
        console.write(" [  ]" + std::string(10, ' '));
        console.gotoXY(question.cursorColumn, question.row);
        console.setTextColour(colour::white);
        if (std::optional<std::uint8_t> value = lowByteEntry(console.readLine(10))) return *value;
    }
}

} // namespace

// The answers go into a local configuration, not into run.config: they reach the running editor
// through the saved file, which loadEditorConfig reads next. A caller that skips that step keeps
// the old settings.
void askSetUpQuestions(EditorRun& run) {
    Console& console = run.console;
    EngineConfig config;
    console.clearScreen();
    console.setTextColour(colour::lightGreen);
    console.writeLine("What is the path to your Wyrmhold Directory? (i.e. C:\\WYRMHOLD\\)? ");
    console.setTextColour(colour::lightGrey);
    console.write(std::string(54, '\xB0'));
    console.gotoXY(1, 2);
    config.wyrmholdPath = withClosingSeparator(console.readLine(80));
    // A slip in the path shows at once, not on the first night; row 3 is free.
    if (!fileExists(run.fs, playerFilePath(run.fs, config.wyrmholdPath))) {
        // Only a notice: the path is kept and the questions go on, so the editor can be set up
        // before the host game has written its player file.
        console.gotoXY(1, 3);
        console.setTextColour(colour::yellow);
        console.write("There is no player.dat in that directory yet; it is written as typed.");
    }
    for (const NumberQuestion& question : numberQuestions)
        config.*question.setting = askNumber(console, question);
    console.setTextColour(colour::white);
    console.gotoXY(1, 12);
    console.write("Would you like NPCs to run EVERY day? [Y/N]");
    config.runEveryDay = askYesNo(console);
    console.gotoXY(1, 13);
    console.write("Would you like female NPCs to hand kids over to human males? [Y/N]");
    config.handOverKids = askYesNo(console);
    console.writeLine("Writing to File...");
    saveEngineConfig(run.fs, config, run.editorPath("brevock.cfg"));
    // Shown on the menu, which takes the next key, instead of a pause of its own.
    run.namingMissingFiles = true;
}

// Looks in the editor's own directory, not in the host game's. The names are gathered first and
// the heading is put in front afterwards, when it is known that something is missing.
std::vector<std::string> missingFilesNotice(EditorRun& run) {
    std::vector<std::string> lines;
    std::string names;
    for (const ShippedFile& file : shippedFiles()) {
        if (fileExists(run.fs, run.editorPath(file.name))) continue;
        // The two blanks before a name are not counted, so a line can reach 74 characters: 64
        // already there and a name of 8 make 72, which still fits the test.
        if (names.size() + file.name.size() > 72) {
            lines.push_back(names);
            names.clear();
        }
        names += "  " + file.name;
    }
    // When a full line was pushed, the name that did not fit started the next one at once, so the
    // last line added below is never blank.
    if (lines.empty() && names.empty()) return {};
    lines.insert(lines.begin(), "Still missing in this directory:");
    lines.push_back(names);
    lines.push_back("\"brevock --init WYRMHOLD_DIR\" writes them (it never writes over a file).");
    return lines;
}

// A longer path in the file is cut to 100 characters in memory only; the file keeps its text until
// the settings are saved again.
void loadEditorConfig(EditorRun& run) {
    run.config = loadEngineConfig(run.fs, run.editorPath("brevock.cfg"));
    run.config.wyrmholdPath = cutText(run.config.wyrmholdPath, wyrmholdPathMax);
}

// The order matters: the questions create the file that the load reads, and the menu's editors
// need the loaded host path.
void runEditor(EditorRun& run) {
    if (!fileExists(run.fs, run.editorPath("brevock.cfg"))) askSetUpQuestions(run);
    loadEditorConfig(run);
    runMainMenu(run);
}

namespace {

// Below the menu's last line; the menu's own colour is left in effect, as the next screen's
// title takes it.
void drawMissingFiles(EditorRun& run) {
    // Worked out afresh at each drawing of the menu, so a file that has been written meanwhile
    // drops off the list.
    std::vector<std::string> lines = missingFilesNotice(run);
    if (lines.empty()) return;
    Console& console = run.console;
    console.setTextColour(colour::yellow);
    console.writeLine();
    for (const std::string& line : lines)
        console.writeLine(line);
    console.setTextColour(colour::lightGreen);
}

} // namespace

void runMainMenu(EditorRun& run) {
    Console& console = run.console;
    // The menu's actions capture this by reference; it is tested after an action has returned, so
    // Q leaves without another drawing.
    bool quit = false;
    const std::vector<MenuLine> menu = {
        {'N', " <N>PC Editor", false, [&] { runNpcEditor(run); }},
        {'E', " <E>dit NPC Configuration", false, [&] { editConfiguration(run); }},
        {'B', " <B>ar Text Editor", false, [&] { runPhraseEditor(run); }},
        {'I', " <I>mport Bar Text File", false, [&] { importBarText(run); }},
        {'W', " <W>eapons Editor", false,
         [&] { runItemEditor(run, "weapons.txt", "Weapons Editor..."); }},
        {'A', " <A>rmor Editor", false,
         [&] { runItemEditor(run, "armor.txt", "Armor Editor..."); }},
        {'L', " <L>og Writing Editor", false, [&] { runLogWriteEditor(run); }},
        {'P', " <P>op-Up Text Editor", false, [&] { runPopupEditor(run); }},
        {'1', " <1> Replisense Editor", true, [&] { runReplyEditor(run); }},
        {'2', " <2> Message Sending Editor", false, [&] { runMailEditor(run); }},
        {'3', " <3> NPC/Player Attachments Editor", false, [&] { runAttachedEditor(run); }},
        {'Q', " <Q>uit", true, [&] { quit = true; }},
    };
    while (!quit) {
        console.clearScreen();
        console.writeLine("Main Menu");
        console.writeLine();
        console.writeLine();
        console.setTextColour(colour::lightGreen);
        drawMenuLines(console, menu);
        if (run.namingMissingFiles) drawMissingFiles(run);
        runMenuKey(console, menu);
    }
    console.setTextColour(colour::white);
}

namespace {

// The row must be the one where drawConfiguration's running output puts the line: heading on 1, a
// blank on 2, the first setting on 3. The editing field is placed by this number, not by the
// output.
struct ConfigLine {
    char key;
    int row;
    const char* label;
};

// Keys 1 to 5 must stay the first five entries, since editConfiguration finds them by position:
// '3' gives index 2.
const std::array<ConfigLine, 8> configLines = {{
    {'1', 3, "1. Fights/Day : "},
    {'2', 4, "2. User Fights: "},
    {'3', 5, "3. Level Range: "},
    {'4', 6, "4. Lvl Advance: "},
    {'5', 7, "5. Random Bar : "},
    {'6', 8, "6. Wyrmhold Path  : "},
    {'A', 9, "A. Every Day? : "},
    {'B', 10, "B. Have Kids? : "},
}};

// The settings behind keys 1 to 5, in key order.
std::array<std::uint8_t*, 5> numberSettings(EngineConfig& config) {
    // The pointers lead into the configuration passed in, so writing through one changes that
    // object and none may outlive it.
    return {&config.forestFightsPerDay, &config.playerFightsPerDay, &config.levelRange,
            &config.levelsPerDay, &config.barChance};
}

std::string settingText(EngineConfig& config, char key) {
    if (key >= '1' && key <= '5') return std::to_string(*numberSettings(config)[key - '1']);
    if (key == '6') return config.wyrmholdPath;
    // Any key but 1 to 6 and A ends up at handOverKids, so a further settings line needs its own
    // case before this.
    bool value = key == 'A' ? config.runEveryDay : config.handOverKids;
    return value ? "TRUE" : "FALSE";
}

void drawConfiguration(EditorRun& run) {
    Console& console = run.console;
    console.setBackground(0);
    console.clearScreen();
    console.setTextColour(colour::lightCyan);
    console.writeLine("Your Configuration:");
    console.writeLine();
    for (const ConfigLine& line : configLines) {
        console.setTextColour(colour::lightGreen);
        console.write(line.label);
        console.setTextColour(colour::yellow);
        console.writeLine(settingText(run.config, line.key));
    }
    console.writeLine();
    console.setTextColour(colour::cyan);
    console.writeLine("Enter the number or letter of your choice, or Q to quit > ");
}

void askSwitch(Console& console, const std::vector<const char*>& lines, bool& setting) {
    console.writeLine();
    for (const char* line : lines)
        console.writeLine(line);
    setting = askYesNo(console);
}

} // namespace

void editConfiguration(EditorRun& run) {
    Console& console = run.console;
    EngineConfig& config = run.config;
    for (;;) {
        drawConfiguration(run);
        int key = readCommandKey(console);
        if (key >= '1' && key <= '5') {
            const ConfigLine& line = configLines[static_cast<std::size_t>(key - '1')];
            std::uint8_t& setting = *numberSettings(config)[key - '1'];
            // Column 17 follows the 16-character labels of keys 1 to 5; the path's label has 20,
            // hence 21 below. An entry not made or not accepted leaves the setting alone.
            FieldEntry entry = editInPlace(console, 17, line.row, std::to_string(setting), 50, 64);
            if (entry.made)
                if (std::optional<std::uint8_t> value = lowByteEntry(entry.text)) setting = *value;
        } else if (key == '6') {
            FieldEntry entry = editInPlace(console, 21, 8, config.wyrmholdPath, 30, 64);
            if (entry.made && !entry.text.empty())
                config.wyrmholdPath = cutText(withClosingSeparator(entry.text), wyrmholdPathMax);
        } else if (key == 'A') {
            askSwitch(
                console,
                {"Should _every_ NPC run _every_ night?  If not, Brevock will choose if a NPC",
                 "runs based on his ROMANCE, TALKATIVE, and BLOODTHIRSTY meters!", "[Y/N] ? "},
                config.runEveryDay);
        } else if (key == 'B') {
            askSwitch(console,
                      {"Should female NPCs turn any kids they might have over to the human males?",
                       "[Y/N] ? "},
                      config.handOverKids);
        } else {
            // The one place where this screen's changes reach the disk. Any key without a branch
            // above comes here, not only Q.
            saveEngineConfig(run.fs, config, run.editorPath("brevock.cfg"));
            return;
        }
    }
}
