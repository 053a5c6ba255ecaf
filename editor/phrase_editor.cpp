// The bar phrases: the one-at-a-time phrase editor and the importer of whole text files.

#include "colour_text.h"
#include "console.h"
#include "editor_run.h"
#include "message_files.h"
#include "text_editors.h"
#include "text_file.h"
#include "widgets.h"

#include <algorithm>

namespace {

// The phrases the count on line 1 promises; a file that ends early has the rest empty, as
// the bar would say them.
std::vector<std::string> countedPhrases(const PhraseFile& file) {
    std::vector<std::string> phrases = file.phrases;
    // Cuts as well as fills: with a count of 3 and five phrases held, only the first 3 remain.
    phrases.resize(static_cast<std::size_t>(file.count));
    return phrases;
}

// Writes exactly two lines, so what follows lands on row 3. Both editInPlace calls below name that
// row, so a change to the header's height must be made there too.
void drawPhraseHeader(Console& console, const TextList& list) {
    console.setBackground(0);
    console.clearScreen();
    console.setTextColour(colour::lightGreen);
    console.writeLine("Phrase  (" + std::to_string(list.current) + " of " +
                      std::to_string(itemCount(list)) + ")");
    console.writeLine();
}

// Judges by the count as written, not by the list's size, and waits for Enter before returning
// true. The editor ignores the result and opens anyway; the importer stops on it.
bool tooManyPhrases(Console& console, const PhraseFile& file) {
    if (file.written <= static_cast<long long>(phrasesHeld)) return false;
    pauseForMore(console, {"phrases.txt counts " + std::to_string(file.written) +
                           " phrases; the list holds " + std::to_string(phrasesHeld) + "."});
    return true;
}

} // namespace

void runPhraseEditor(EditorRun& run) {
    Console& console = run.console;
    PhraseFile file = loadPhraseFile(run.fs, run.editorDirectory);
    // A count past 255 is held in 8 bits, as the bar reads it; Q then keeps those phrases.
    tooManyPhrases(console, file);
    TextList list{countedPhrases(file), 1, phrasesHeld, phraseWidth};
    for (std::string& phrase : list.items)
        phrase = textWithinLimit(list, phrase);
    if (list.items.empty()) list.current = 0;
    const std::vector<std::string> loaded = list.items;
    const std::string fullNotice =
        "The phrase list is full: it holds " + std::to_string(phrasesHeld) + " phrases.";
    auto draw = [&] {
        drawPhraseHeader(console, list);
        writeColourLine(console, list.current >= 1 ? list.items[list.current - 1] : "");
        console.writeLine();
        console.writeLine(
            "(E)dit Phrase     (>) Next Phrase     (<) Previous Phrase     (Q)uit to Main");
        console.writeLine("(D)elete Phrase   (I) Insert Phrase   (C) Copy Phrase");
    };
    auto onKey = [&](int key) {
        if (key == '<' || key == '>') return ListKey::passed;
        if (key == 'E') {
            // With no phrase left there is nothing to edit, and the screen stays.
            if (list.current < 1) return ListKey::done;
            const std::string& phrase = list.items[list.current - 1];
            FieldEntry entry =
                editInPlace(console, 2, 3, phrase, 78 - static_cast<int>(phrase.size()), 78);
            if (entry.made) replaceItem(list, list.current, entry.text);
        } else if (key == 'D') {
            removeItem(list, list.current);
            // After the last phrase goes, the new last one is shown.
            list.current = std::min(list.current, itemCount(list));
        } else if (key == 'I') {
            if (!insertItem(console, list, newListEntry, fullNotice)) return ListKey::done;
            drawPhraseHeader(console, list);
            console.writeLine("\"" + std::string(newListEntry) + "\"");
            FieldEntry entry = editInPlace(console, 2, 3, newListEntry, 68, 78);
            if (entry.made) replaceItem(list, list.current, entry.text);
        } else if (key == 'C') {
            if (list.current >= 1)
                insertItem(console, list, list.items[list.current - 1], fullNotice);
        } else if (key == 'Q') {
            savePhraseFile(run.fs, run.editorDirectory, list.items);
            return ListKey::leave;
        } else if (list.items != loaded) {
            // Leaving without saving would throw the edits away unseen; with edits only Q
            // leaves, as on the other list screens.
            return ListKey::passed;
        } else {
            return ListKey::leave;
        }
        return ListKey::done;
    };
    runListScreen(console, list, draw, onKey);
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
    // A name without a leading slash is taken relative to the editor's directory. An empty answer
    // is left alone and gets the same notice as a missing file.
    if (!source.empty() && source[0] != '/') source = run.editorPath(source);
    if (source.empty() || !fileExists(run.fs, source)) {
        console.writeLine();
        console.setTextColour(colour::yellow);
        pauseForEnter(console, {"File Not Found...", "", "<<ANY KEY TO KONTINUE>>"});
        return;
    }
    PhraseFile file = loadPhraseFile(run.fs, run.editorDirectory);
    // Stops before anything is written, so a list longer than can be held is not saved back
    // shortened.
    if (tooManyPhrases(console, file)) return;
    std::vector<std::string> all = countedPhrases(file);
    std::vector<std::string> imported = readTextLines(run.fs, run.fs.resolve(source));
    // Every line becomes a phrase, so an empty file still adds one empty phrase.
    if (imported.empty()) imported.push_back("");
    // Unsigned subtraction: all.size() must not exceed phrasesHeld, or room would wrap to a huge
    // number and the cut below would not happen.
    std::size_t room = phrasesHeld - all.size();
    // Kept before the cut because the notice needs the original number: with room for 4 and 10
    // lines read, the first 4 are added and it says 4 of the 10.
    std::size_t offered = imported.size();
    if (offered > room) imported.resize(room);
    all.insert(all.end(), imported.begin(), imported.end());
    writeTextLines(run.fs, run.editorPath("temp.tem"), all);
    savePhraseFile(run.fs, run.editorDirectory, all);
    if (offered > room)
        pauseForMore(console, {"Only " + std::to_string(room) + " of the " +
                               std::to_string(offered) + " lines were added: the " +
                               "phrase list holds " + std::to_string(phrasesHeld) + " phrases."});
}
