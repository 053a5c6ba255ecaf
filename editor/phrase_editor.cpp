// The bar phrases: the one-at-a-time phrase editor and the importer of whole text files.

#include "colour_text.h"
#include "console.h"
#include "editor_run.h"
#include "text_editors.h"
#include "text_file.h"
#include "widgets.h"

#include <algorithm>

namespace {

const char* const newPhrase = "FILL ME IN";

// The count on line 1 and the phrase lines after it, as the file holds them.
struct PhraseFile {
    long long declared = 0; // the count as line 1 gives it
    int count = 0;
    std::vector<std::string> phrases;
};

PhraseFile readPhraseFile(const std::string& path) {
    TextReader reader(path);
    PhraseFile file;
    file.declared = requireNumber(reader.next(), path, 1);
    file.count = static_cast<int>(std::clamp<long long>(file.declared, 0, phraseCapacity));
    for (int i = 0; i < file.count; ++i)
        file.phrases.push_back(reader.next(std::string::npos));
    return file;
}

void writePhraseFile(const std::string& path, const std::vector<std::string>& phrases) {
    std::vector<std::string> lines = {std::to_string(phrases.size())};
    lines.insert(lines.end(), phrases.begin(), phrases.end());
    writeTextLines(path, lines);
}

void drawPhraseHeader(Console& console, const TextList& list) {
    console.setBackground(0);
    console.clearScreen();
    console.setTextColour(colour::lightGreen);
    console.writeLine("Phrase  (" + std::to_string(list.current) + " of " +
                      std::to_string(itemCount(list)) + ")");
    console.writeLine();
}

bool tooManyPhrases(Console& console, const PhraseFile& file) {
    if (file.declared <= static_cast<long long>(phraseCapacity)) return false;
    pauseForEnter(console, {"",
                            "phrases.txt counts " + std::to_string(file.declared) +
                                " phrases; the list holds " + std::to_string(phraseCapacity) + ".",
                            "", "<< MORE >>"});
    return true;
}

void sayListFull(Console& console) {
    pauseForEnter(
        console,
        {"", "The phrase list is full: it holds " + std::to_string(phraseCapacity) + " phrases.",
         "", "<< MORE >>"});
}

} // namespace

void runPhraseEditor(EditorRun& run) {
    Console& console = run.console;
    std::string path = run.editorPath("phrases.txt");
    PhraseFile file = readPhraseFile(path);
    // Only the first 255 can be edited; Q then keeps those.
    tooManyPhrases(console, file);
    TextList list{file.phrases, 1, phraseCapacity, 70};
    for (std::string& phrase : list.items)
        phrase = cutText(phrase, list.textLimit);
    if (list.items.empty()) list.current = 0;
    for (;;) {
        drawPhraseHeader(console, list);
        writeColourLine(console, list.current >= 1 ? list.items[list.current - 1] : "");
        console.writeLine();
        console.writeLine(
            "(E)dit Phrase     (>) Next Phrase     (<) Previous Phrase     (Q)uit to Main");
        console.writeLine("(D)elete Phrase   (I) Insert Phrase   (C) Copy Phrase");
        int key = readCommandKey(console, true);
        if (key == 'E') {
            // With no phrase left there is nothing to edit, and the screen stays.
            if (list.current < 1) continue;
            const std::string& phrase = list.items[list.current - 1];
            FieldEntry entry =
                editInPlace(console, 2, 3, phrase, 78 - static_cast<int>(phrase.size()), 78);
            if (entry.made) replaceItem(list, list.current, entry.text);
        } else if (key == 'D') {
            removeItem(list, list.current);
            // After the last phrase goes, the new last one is shown.
            list.current = std::min(list.current, itemCount(list));
        } else if (key == 'I') {
            if (!appendItem(list, newPhrase)) {
                sayListFull(console);
                continue;
            }
            drawPhraseHeader(console, list);
            console.writeLine("\"" + std::string(newPhrase) + "\"");
            FieldEntry entry = editInPlace(console, 2, 3, newPhrase, 68, 78);
            if (entry.made) replaceItem(list, list.current, entry.text);
        } else if (key == 'C') {
            if (list.current < 1) continue;
            if (!appendItem(list, std::string(list.items[list.current - 1]))) sayListFull(console);
        } else if (key == '>') {
            nextItem(list);
        } else if (key == '<') {
            previousItem(list);
        } else if (key == 'Q') {
            writePhraseFile(path, list.items);
            return;
        } else {
            return;
        }
    }
}

void importBarText(EditorRun& run) {
    Console& console = run.console;
    console.clearScreen();
    console.setTextColour(colour::white);
    console.writeLine("Bar Text File Importer...");
    console.writeLine();
    console.setTextColour(colour::lightCyan);
    console.writeLine("What is the name and path of the text file you wish to import?");
    console.setTextColour(colour::lightGreen);
    console.write(std::string(62, '\xB0'));
    console.gotoXY(1, 4);
    std::string source = console.readLine(255);
    if (!source.empty() && source[0] != '/') source = run.editorPath(source);
    if (source.empty() || !fileExists(source)) {
        console.writeLine();
        console.setTextColour(colour::yellow);
        pauseForEnter(console, {"File Not Found...", "", "<<ANY KEY TO KONTINUE>>"});
        return;
    }
    std::string phrasesPath = run.editorPath("phrases.txt");
    PhraseFile file = readPhraseFile(phrasesPath);
    if (tooManyPhrases(console, file)) return;
    std::vector<std::string> imported = readTextLines(resolvePath(source));
    // Every line becomes a phrase, so an empty file still adds one empty phrase.
    if (imported.empty()) imported.push_back("");
    std::size_t room = phraseCapacity - file.phrases.size();
    std::size_t offered = imported.size();
    if (offered > room) imported.resize(room);
    std::vector<std::string> all = file.phrases;
    all.insert(all.end(), imported.begin(), imported.end());
    writeTextLines(run.editorPath("temp.tem"), all);
    writePhraseFile(phrasesPath, all);
    if (offered > room)
        pauseForEnter(console,
                      {"",
                       "Only " + std::to_string(room) + " of the " + std::to_string(offered) +
                           " lines were added: the " + "phrase list holds " +
                           std::to_string(phraseCapacity) + " phrases.",
                       "", "<< MORE >>"});
}
