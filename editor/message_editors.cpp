// The mail words: the Replisense reply pairs and the random mail messages.

#include "colour_text.h"
#include "console.h"
#include "default_files.h"
#include "editor_run.h"
#include "message_files.h"
#include "text_editors.h"
#include "text_file.h"
#include "widgets.h"

#include <algorithm>

namespace {

// pairs.current 0 stands for the default reply, which is not in pairs.items and not counted: with
// 10 pairs its heading reads "Record 0 of 10".
void drawReplyScreen(Console& console, const std::string& defaultReply,
                     const ListScreen<ReplyPair>& pairs) {
    console.clearScreen();
    console.setTextColour(colour::white);
    console.writeLine("Replisense(tm) Editor...");
    console.writeLine();
    console.setTextColour(colour::lightGreen);
    console.writeLine("Record " + std::to_string(pairs.current) + " of " +
                      std::to_string(itemCount(pairs)));
    console.writeLine();
    if (pairs.current == 0) {
        console.setTextColour(colour::yellow);
        console.writeLine("This is the line displayed when the message given to the NPC contains");
        console.writeLine("_NONE_ of the other words already in this editor!  >>>>");
        console.writeLine("Set this to DON'T (all caps) to never return ANY Mail");
        console.writeLine();
        console.setTextColour(colour::lightCyan);
        writeColourLine(console, defaultReply);
        console.writeLine();
        console.setTextColour(colour::lightGreen);
        console.writeLine("   (1) Modify Text      (>) Next Text     (Q)uit & Save");
        console.writeLine();
        return;
    }
    // The return above keeps 0 away from here, so the index can't fall below 0: record 1 is
    // items[0].
    const ReplyPair& pair = pairs.items[static_cast<std::size_t>(pairs.current - 1)];
    console.setTextColour(colour::lightCyan);
    console.writeLine("Received Text to take action upon:");
    console.setTextColour(colour::white);
    writeColourLine(console, pair.keyword);
    console.writeLine();
    console.setTextColour(colour::lightCyan);
    console.writeLine("Text Sent when above received:");
    console.setTextColour(colour::white);
    writeColourLine(console, pair.reply);
    console.writeLine();
    console.writeLine("   (1) Modify Received Text   (2) Modify Sent Text   (Q)uit & Save");
    console.writeLine("   (>) Next Text              (I)nsert Text          (<) Previous Text");
    console.writeLine("                              (D)elete Text");
    console.writeLine();
}

} // namespace

// While the screen runs, the pairs live in the ListScreen, moved out of table; the default reply
// stays in table. Q puts the pairs back before saving, and nothing reaches the file earlier.
void runReplyEditor(EditorRun& run) {
    Console& console = run.console;
    // Pairs after "DON'T" are kept, so the sysop can turn replies back on.
    ReplyTable table = loadReplyTable(run.fs, run.editorDirectory);
    // Told before editing starts, because saving writes only the pairs held here and the rest
    // would be gone from the file.
    if (table.morePairs)
        pauseForMore(console,
                     {"aireply.cfg holds more than " + std::to_string(replyPairsHeld) +
                      " pairs; the editor keeps the first " + std::to_string(replyPairsHeld) + "."},
                     false);
    // Record 0 is the default reply, shown before the pairs.
    ListScreen<ReplyPair> pairs{std::move(table.pairs), 0, replyPairsHeld, phraseWidth, 1, 0};
    // draw and onKey hold table and pairs by reference, so each drawing shows what the last key
    // changed.
    auto draw = [&] { drawReplyScreen(console, table.defaultReply, pairs); };
    // done means the key was dealt with, leave ends the screen, and passed hands the key on to
    // runListScreen, as with > and <, which are not handled here.
    auto onKey = [&](int key) {
        // Looked up again for each key, since an insertion or removal can move the pairs in
        // memory. Null on record 0, where 2 and D are passed on.
        ReplyPair* pair = pairs.current >= 1
                              ? &pairs.items[static_cast<std::size_t>(pairs.current - 1)]
                              : nullptr;
        if (key == '1') {
            std::string typed = promptLine(console);
            if (typed.empty()) return ListKey::done;
            // A keyword is cut to the list's limit; the default reply is stored as typed.
            if (pair)
                pair->keyword = cutText(typed, pairs.textLimit);
            else
                table.defaultReply = typed;
        } else if (key == '2' && pair) {
            std::string typed = promptLine(console);
            if (!typed.empty()) pair->reply = cutText(typed, pairs.textLimit);
        } else if (key == 'I') {
            // Works from record 0 too, unlike 2 and D. Both halves of the new pair start as
            // newListEntry.
            insertItem(console, pairs, {newListEntry, newListEntry},
                       "The list is full: it holds " + std::to_string(replyPairsHeld) + " pairs.");
        } else if (key == 'D' && pair) {
            // pair points at the removed element and must not be used after this.
            removeItem(pairs, pairs.current);
            previousItem(pairs);
        } else if (key == 'Q') {
            // Without this the table would be saved without the pairs moved out of it.
            table.pairs = pairs.items;
            saveReplyTable(run.fs, run.editorDirectory, table);
            return ListKey::leave;
        } else {
            return ListKey::passed;
        }
        return ListKey::done;
    };
    runListScreen(console, pairs, draw, onKey);
}

namespace {

// Messages on one page of the mail screen: 17 pages of 15 make up to 255.
constexpr int pageSize = 15;

// With writing switched off only the switch is offered; the messages stay in texts and come back
// when it is turned on.
void drawMailScreen(Console& console, const TextList& texts, bool switchedOff) {
    console.clearScreen();
    console.setTextColour(colour::white);
    console.writeLine("Replisense(tm) Editor...");
    console.writeLine();
    console.setTextColour(colour::lightGreen);
    console.writeLine("Page " + std::to_string(texts.current) + ". " +
                      std::to_string(itemCount(texts)) + " messages total!");
    console.writeLine();
    if (switchedOff) {
        console.setTextColour(colour::yellow);
        console.writeLine("Random Message Writing is _CURRENTLY_ set not to write any mail!");
        console.writeLine();
        console.setTextColour(colour::lightGreen);
        console.writeLine("   (1) Toggle this on/off      (Q)uit & Save");
        console.writeLine();
        return;
    }
    for (int entry = 1; entry <= texts.pageSize; ++entry) {
        // m counts from 1 through the whole list: on a page that starts at message 16, entry 3 is
        // message 18. Places past the end are drawn empty.
        int m = firstOnPage(texts) + entry - 1;
        console.setTextColour(colour::lightCyan);
        console.write(std::string(1, keyOfLine(entry)) + ") ");
        console.setTextColour(colour::white);
        writeColourLine(console,
                        m <= itemCount(texts) ? texts.items[static_cast<std::size_t>(m - 1)] : "");
    }
    console.setTextColour(colour::lightGreen);
    console.writeLine();
    console.writeLine("   (#) Modify Mail            (X) Delete An Entry     (Q)uit & Save");
    console.writeLine("   (>) Next Page              (I)nsert Page           (<) Previous Page");
    console.writeLine("                              (T)oggle Writing ITSELF On/Off");
    console.writeLine();
}

// Full means that each of the page's places has a message with text in it; a place past the end of
// the list counts as empty.
bool pageIsFull(const TextList& texts) {
    for (int m = firstOnPage(texts); m < firstOnPage(texts) + texts.pageSize; ++m)
        if (m > itemCount(texts) || texts.items[static_cast<std::size_t>(m - 1)].empty())
            return false;
    return true;
}

} // namespace

void runMailEditor(EditorRun& run) {
    Console& console = run.console;
    std::string path = run.editorPath("aimail.cfg");
    // A missing file starts from the shipped texts, which can reach players as they are.
    if (!fileExists(run.fs, path)) writeShippedFile(run.fs, run.editorDirectory, "aimail.cfg");
    RandomMail file = loadRandomMail(run.fs, run.editorDirectory);
    // The editor shows at least one message, empty when the file ends after line 1.
    if (file.texts.empty()) file.texts.push_back("");
    if (file.moreTexts)
        pauseForMore(console,
                     {"aimail.cfg holds more than " + std::to_string(randomMailTextsHeld) +
                      " messages; the editor keeps the first " +
                      std::to_string(randomMailTextsHeld) + "."},
                     false);
    TextList texts{std::move(file.texts), 1, randomMailTextsHeld, phraseWidth, pageSize};
    auto draw = [&] { drawMailScreen(console, texts, file.switchedOff); };
    auto onKey = [&](int key) {
        // Tested before the switch, so the screen can be left and saved while writing is off.
        if (key == 'Q') {
            file.texts = texts.items;
            saveRandomMail(run.fs, run.editorDirectory, file);
            return ListKey::leave;
        }
        if (file.switchedOff) {
            // Only the switch works, and the pages stay, while writing is off.
            if (key == '1') file.switchedOff = false;
            return ListKey::done;
        }
        // An entry key wins over the letters below; I, X and T are reached only if lineOfKey gives
        // 0 for them.
        if (int entry = lineOfKey(key)) {
            // Pages stop at the 17th, so m never passes the 255th message.
            int m = firstOnPage(texts) + entry - 1;
            std::string typed = promptLine(console);
            // Fills the gap with empty messages so that m exists: with 16 messages, entry 5 of the
            // page starting at 16 is m = 20, and 17 to 20 are added.
            if (m > itemCount(texts)) texts.items.resize(static_cast<std::size_t>(m));
            replaceItem(texts, m, typed);
        } else if (key == 'I') {
            // A new page is opened only behind a full one, so empty places are used up first.
            if (pageIsFull(texts))
                openNextPage(texts);
            else
                pauseForEnter(console,
                              {"Fill up the empty ones on this list first!", "", "<<< PAUSE >>>"});
        } else if (key == 'X') {
            // Only a number of a message that exists removes one.
            if (std::optional<long long> n =
                    wholeNumber(promptLine(console, "Which one? (0 to abort) > ")))
                removeItem(texts, *n);
        } else if (key == 'T') {
            // Only the flag changes; the messages are still saved on Q.
            file.switchedOff = true;
        } else {
            return ListKey::passed;
        }
        return ListKey::done;
    };
    runListScreen(console, texts, draw, onKey);
}
