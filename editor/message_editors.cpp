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

void drawReplyScreen(Console& console, const std::string& defaultReply,
                     const std::vector<ReplyPair>& pairs, int current) {
    console.clearScreen();
    console.setTextColour(colour::white);
    console.writeLine("Replisense(tm) Editor...");
    console.writeLine();
    console.setTextColour(colour::lightGreen);
    console.writeLine("Record " + std::to_string(current) + " of " + std::to_string(pairs.size()));
    console.writeLine();
    if (current == 0) {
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
    const ReplyPair& pair = pairs[static_cast<std::size_t>(current - 1)];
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

void runReplyEditor(EditorRun& run) {
    Console& console = run.console;
    // Pairs after "DON'T" are kept, so the sysop can turn replies back on.
    ReplyTable table = loadReplyTable(run.fs, run.editorDirectory);
    std::string& defaultReply = table.defaultReply;
    std::vector<ReplyPair>& pairs = table.pairs;
    if (table.morePairs)
        pauseForMore(console,
                     "aireply.cfg holds more than " + std::to_string(replyPairsHeld) +
                         " pairs; the editor keeps the first " + std::to_string(replyPairsHeld) +
                         ".",
                     false);
    int current = 0;
    for (;;) {
        drawReplyScreen(console, defaultReply, pairs, current);
        int key = readCommandKey(console, true);
        ReplyPair* pair = current >= 1 ? &pairs[static_cast<std::size_t>(current - 1)] : nullptr;
        if (key == '1') {
            std::string typed = promptLine(console);
            if (typed.empty()) continue;
            if (pair)
                pair->keyword = cutText(typed, phraseWidth);
            else
                defaultReply = typed;
        } else if (key == '2' && pair) {
            std::string typed = promptLine(console);
            if (!typed.empty()) pair->reply = cutText(typed, phraseWidth);
        } else if (key == 'I') {
            if (pairs.size() >= replyPairsHeld) {
                pauseForMore(console, "The list is full: it holds " +
                                          std::to_string(replyPairsHeld) + " pairs.");
                continue;
            }
            pairs.push_back({newListEntry, newListEntry});
            current = static_cast<int>(pairs.size());
        } else if (key == 'D' && pair) {
            pairs.erase(pairs.begin() + (current - 1));
            --current;
        } else if (key == '>') {
            if (current < static_cast<int>(pairs.size())) ++current;
        } else if (key == '<') {
            if (current > 0) --current;
        } else if (key == 'Q') {
            saveReplyTable(run.fs, run.editorDirectory, table);
            return;
        }
    }
}

namespace {

constexpr int pageSize = 15;

struct MailList {
    RandomMail file;
    int page = 1;
};

void drawMailScreen(Console& console, const MailList& list) {
    console.clearScreen();
    console.setTextColour(colour::white);
    console.writeLine("Replisense(tm) Editor...");
    console.writeLine();
    console.setTextColour(colour::lightGreen);
    console.writeLine("Page " + std::to_string(list.page) + ". " +
                      std::to_string(list.file.texts.size()) + " messages total!");
    console.writeLine();
    if (list.file.switchedOff) {
        console.setTextColour(colour::yellow);
        console.writeLine("Random Message Writing is _CURRENTLY_ set not to write any mail!");
        console.writeLine();
        console.setTextColour(colour::lightGreen);
        console.writeLine("   (1) Toggle this on/off      (Q)uit & Save");
        console.writeLine();
        return;
    }
    for (int entry = 1; entry <= pageSize; ++entry) {
        int m = pageSize * (list.page - 1) + entry;
        console.setTextColour(colour::lightCyan);
        char key = static_cast<char>(entry <= 9 ? '0' + entry : 'A' + entry - 10);
        console.write(std::string(1, key) + ") ");
        console.setTextColour(colour::white);
        writeColourLine(console, m <= static_cast<int>(list.file.texts.size())
                                     ? list.file.texts[static_cast<std::size_t>(m - 1)]
                                     : "");
    }
    console.setTextColour(colour::lightGreen);
    console.writeLine();
    console.writeLine("   (#) Modify Mail            (X) Delete An Entry     (Q)uit & Save");
    console.writeLine("   (>) Next Page              (I)nsert Page           (<) Previous Page");
    console.writeLine("                              (T)oggle Writing ITSELF On/Off");
    console.writeLine();
}

bool pageIsFull(const MailList& list) {
    for (int m = pageSize * (list.page - 1) + 1; m <= pageSize * list.page; ++m)
        if (m > static_cast<int>(list.file.texts.size()) ||
            list.file.texts[static_cast<std::size_t>(m - 1)].empty())
            return false;
    return true;
}

int entryOfKey(int key) {
    if (key >= '1' && key <= '9') return key - '0';
    if (key >= 'A' && key <= 'F') return key - 'A' + 10;
    return 0;
}

} // namespace

void runMailEditor(EditorRun& run) {
    Console& console = run.console;
    std::string path = run.editorPath("aimail.cfg");
    // A missing file starts from the shipped texts, which can reach players as they are.
    if (!fileExists(run.fs, path)) writeShippedFile(run.fs, run.editorDirectory, "aimail.cfg");
    MailList list;
    list.file = loadRandomMail(run.fs, run.editorDirectory);
    // The editor shows at least one message, empty when the file ends after line 1.
    if (list.file.texts.empty()) list.file.texts.push_back("");
    if (list.file.moreTexts)
        pauseForMore(console,
                     "aimail.cfg holds more than " + std::to_string(randomMailTextsHeld) +
                         " messages; the editor keeps the first " +
                         std::to_string(randomMailTextsHeld) + ".",
                     false);
    for (;;) {
        drawMailScreen(console, list);
        int key = readCommandKey(console, true);
        if (list.file.switchedOff) {
            if (key == '1') list.file.switchedOff = false;
            if (key == 'Q') {
                saveRandomMail(run.fs, run.editorDirectory, list.file);
                return;
            }
            continue;
        }
        if (int entry = entryOfKey(key)) {
            // Pages stop at the 17th, so m never passes the 255th message.
            int m = pageSize * (list.page - 1) + entry;
            std::string typed = promptLine(console);
            if (m > static_cast<int>(list.file.texts.size()))
                list.file.texts.resize(static_cast<std::size_t>(m));
            if (!typed.empty())
                list.file.texts[static_cast<std::size_t>(m - 1)] = cutText(typed, phraseWidth);
        } else if (key == 'I') {
            if (pageIsFull(list)) {
                if (list.page * pageSize < static_cast<int>(randomMailTextsHeld)) ++list.page;
            } else {
                pauseForEnter(console,
                              {"Fill up the empty ones on this list first!", "", "<<< PAUSE >>>"});
            }
        } else if (key == 'X') {
            console.write("Which one? (0 to abort) > ");
            // Only a number of a message that exists removes one.
            std::optional<long long> n = wholeNumber(console.readLine(255));
            if (n && *n >= 1 && *n <= static_cast<long long>(list.file.texts.size()))
                list.file.texts.erase(list.file.texts.begin() + (*n - 1));
        } else if (key == '>') {
            if (static_cast<int>(list.file.texts.size()) > pageSize * list.page) ++list.page;
        } else if (key == '<') {
            if (list.page > 1) --list.page;
        } else if (key == 'T') {
            list.file.switchedOff = true;
        } else if (key == 'Q') {
            saveRandomMail(run.fs, run.editorDirectory, list.file);
            return;
        }
    }
}
