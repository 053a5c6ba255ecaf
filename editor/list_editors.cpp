// The editors of fixed lists: weapons and armour names, pop-up texts, log switches and the
// attachment messages.

#include "colour_text.h"
#include "console.h"
#include "default_files.h"
#include "editor_run.h"
#include "message_files.h"
#include "text_editors.h"
#include "text_file.h"
#include "widgets.h"

#include <array>

// Works on a copy of the list in memory and writes it back on Q, changed or not. Line n of the
// file is item n; a short list is filled up with empty names and a longer one cut, so the saved
// file has 15 lines.
void runItemEditor(EditorRun& run, const std::string& file, const char* title) {
    Console& console = run.console;
    std::string path = run.editorPath(file);
    // The editor keeps 30 characters of a name, of which the game shows 20.
    std::vector<std::string> names = loadItemNames(run.fs, path).lines;
    names.resize(15);
    for (std::string& name : names)
        name = cutText(name, 30);
    for (;;) {
        console.setBackground(0);
        console.clearScreen();
        console.setTextColour(colour::white);
        console.writeLine(title);
        console.writeLine();
        for (int item = 1; item <= 15; ++item) {
            console.setTextColour(colour::lightGreen);
            console.write(std::string(1, keyOfLine(item)) + " ");
            console.setTextColour(colour::lightCyan);
            console.writeLine(names[static_cast<std::size_t>(item - 1)]);
        }
        console.writeLine();
        console.setTextColour(colour::lightGreen);
        console.write("Q: ");
        console.setTextColour(colour::lightMagenta);
        console.writeLine("Quit");
        console.writeLine();
        console.writeLine();
        console.setTextColour(colour::yellow);
        console.write("Your Command? ");
        int key = readCommandKey(console);
        // Q is tested before lineOfKey, so it can't be taken for an item; a key without an item
        // gives 0 and only redraws the screen.
        if (key == 'Q') break;
        int item = lineOfKey(key);
        if (item == 0) continue;
        std::string& name = names[static_cast<std::size_t>(item - 1)];
        // Item 1 is on row 3, below the title and a blank line, and its name follows the key and a
        // blank, in column 3. A name of 10 characters is followed by 15 blanks, filling a field of
        // 25.
        FieldEntry entry =
            editInPlace(console, 3, item + 2, name, 25 - static_cast<int>(name.size()), 25);
        // An empty or abandoned entry keeps the old name, so a name can be replaced here but not
        // cleared.
        if (entry.made && !entry.text.empty()) name = cutText(entry.text, 30);
    }
    writeTextLines(run.fs, path, names);
}

namespace {

// The words around one pop-up text on the screen; hint is null where there is no %N to explain.
struct PopupItem {
    const char* label;
    const char* question;
    const char* hint;
};

// The order ties three things together: entry i labels texts[i] from popupTextList and answers to
// key i + 1. Moving an entry alone would show and change the wrong text.
const std::array<PopupItem, 9> popupItems = {{
    {"1> Marry: ", "What a NPC would announce or say in either bar when he married Violet:",
     nullptr},
    {"2> Win  : ", "What a NPC would announce or say in either bar when he beat another player:",
     "Use %N (it needs to be in CAPS) for the name of the player killed!"},
    {"3> Lose : ", "What a NPC would announce or say in either bar when he lost to another player:",
     "Use %N (it needs to be in CAPS) for the name of the player who won!"},
    {"4> WMail: ", "What a NPC would say in mail to a player he'd just killed:", nullptr},
    {"5> LMail: ", "What a NPC would say in mail to a player he'd just been killed by:", nullptr},
    {"6> Laid : ", "What a NPC would announce or say in either bar when he laid another player:",
     "Use %N (it needs to be in CAPS) for the name of the player he laid!"},
    {"7> WGame: ", "What a NPC would announce or say in either bar when he won the game:", nullptr},
    {"8> LaidF: ", "What a female NPC would announce or say in either bar when she laid Brannoc!",
     nullptr},
    {"9> LaidM: ", "What a male NPC would announce or say in either bar when he laid Violet!",
     nullptr},
}};

} // namespace

void runPopupEditor(EditorRun& run) {
    Console& console = run.console;
    std::string path = run.editorPath("popup.cfg");
    // A missing file starts from the shipped texts, which can reach players as they are.
    if (!fileExists(run.fs, path)) writeShippedFile(run.fs, run.editorDirectory, "popup.cfg");
    // Loaded after the shipped file is in place, so a first visit shows those texts and saves them
    // on Q.
    PopupTexts popups = loadPopupTexts(run.fs, path);
    // These point into popups, so a text assigned through them is what savePopupTexts writes at
    // the end. popups has to stay where it is while they are in use.
    std::array<std::string*, 9> texts = popupTextList(popups);
    for (;;) {
        console.clearScreen();
        console.setTextColour(colour::white);
        console.writeLine("Pop-Up Text Editor");
        console.writeLine();
        for (std::size_t i = 0; i < popupItems.size(); ++i) {
            console.setTextColour(colour::lightMagenta);
            console.write(popupItems[i].label);
            console.setTextColour(colour::lightCyan);
            // The game keeps 80 characters; the screen shows 70, as they are typed.
            writeColourLine(console, cutText(*texts[i], 70));
        }
        console.writeLine();
        console.setTextColour(colour::lightRed);
        console.writeLine("<Q>uit to main");
        console.writeLine();
        int key = readCommandKey(console);
        if (key == 'Q') break;
        // Keeps the index below within the nine texts: key 4 is index 3.
        if (key < '1' || key > '9') continue;
        const PopupItem& item = popupItems[static_cast<std::size_t>(key - '1')];
        console.setTextColour(colour::yellow);
        console.writeLine(item.question);
        if (item.hint) console.writeLine(item.hint);
        console.setTextColour(colour::white);
        console.writeLine(
            "    5    10   15   20   25   30   35   40   45   50   55   60   65   70");
        console.setTextColour(colour::lightGreen);
        console.writeLine(
            "----|-----|----|----|----|----|----|----|----|----|----|----|----|----|");
        console.setTextColour(colour::white);
        std::string typed = console.readLine(70);
        // Enter alone keeps the old text. The cut to 70 above is made for the screen only, so a
        // longer text from the file is saved whole unless a new one is typed.
        if (!typed.empty()) *texts[static_cast<std::size_t>(key - '1')] = typed;
    }
    savePopupTexts(run.fs, popups, path);
}

// Each key flips its switch in memory; the file is written when Q leaves the loop.
void runLogWriteEditor(EditorRun& run) {
    static const std::array<const char*, 5> labels = {
        "1. Death to Monster    : ", "2. Lays                : ", "3. Player Fight Results: ",
        "4. Game Winning        : ", "5. Beat Master         : "};
    Console& console = run.console;
    std::string path = run.editorPath("logwrite.cfg");
    LogSwitches written = loadLogSwitches(run.fs, path);
    // Pointers into written, in the order of labels: key 2 flips switches[1], shown behind "2.
    // Lays".
    std::array<bool*, 5> switches = logSwitchList(written);
    for (;;) {
        console.clearScreen();
        console.setTextColour(colour::white);
        console.writeLine("Log Write Editor...");
        console.writeLine();
        for (std::size_t i = 0; i < labels.size(); ++i) {
            console.setTextColour(colour::lightMagenta);
            console.write(labels[i]);
            console.setTextColour(colour::yellow);
            console.writeLine(*switches[i] ? "Written" : "Not Written");
        }
        console.writeLine();
        console.writeLine("Toggle which?  (Or Q to Quit)");
        int key = readCommandKey(console);
        if (key == 'Q') break;
        if (key >= '1' && key <= '5') {
            bool& flag = *switches[static_cast<std::size_t>(key - '1')];
            flag = !flag;
        }
    }
    saveLogSwitches(run.fs, written, path);
}

// path serves only the test for a missing file; loading and saving take the directory. The shipped
// file is written before the load, so a first visit starts from its messages.
void runAttachedEditor(EditorRun& run) {
    static const std::array<const char*, 3> headings = {
        "1. When an NPC has been killed by the attached person: ",
        "2. When an NPC has transferred gold into the attached person's account: ",
        "3. When an NPC just feels affectionate!: "};
    Console& console = run.console;
    std::string path = run.editorPath("attached.cfg");
    if (!fileExists(run.fs, path)) writeShippedFile(run.fs, run.editorDirectory, "attached.cfg");
    AttachedTexts attached = loadAttachedTexts(run.fs, run.editorDirectory);
    // A reference, not a copy: the messages typed below land in attached, which is saved after the
    // loop.
    std::array<std::string, 3>& messages = attached.lines;
    for (;;) {
        console.clearScreen();
        console.setTextColour(colour::white);
        console.writeLine("Attached Messages Editor...");
        console.writeLine();
        for (std::size_t i = 0; i < headings.size(); ++i) {
            console.setTextColour(colour::lightMagenta);
            console.writeLine(headings[i]);
            console.setTextColour(colour::yellow);
            writeColourLine(console, messages[i]);
        }
        console.writeLine();
        console.writeLine("Edit which?  (Or Q to Quit)");
        int key = readCommandKey(console);
        if (key == 'Q') break;
        if (key < '1' || key > '3') continue;
        console.writeLine();
        std::string typed = promptLine(console);
        // Enter alone leaves the message as it was; key 3 is index 2, the affectionate one.
        if (!typed.empty()) messages[static_cast<std::size_t>(key - '1')] = typed;
    }
    saveAttachedTexts(run.fs, run.editorDirectory, attached);
}
