// The mail words: the Replisense reply pairs and the random mail messages.

#include "colour_text.h"
#include "console.h"
#include "default_files.h"
#include "editor_run.h"
#include "text_editors.h"
#include "text_file.h"
#include "widgets.h"

#include <algorithm>

namespace {

const char* const newEntry = "FILL ME IN";

std::string askEntry(Console& console) {
    console.write("> ");
    return console.readLine(255);
}

struct ReplyPair {
    std::string keyword, reply;
};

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
    std::string path = run.editorPath("aireply.cfg");
    TextReader reader(path);
    std::string defaultReply = reader.next(255);
    std::vector<ReplyPair> pairs;
    do {
        ReplyPair pair;
        pair.keyword = reader.next(70);
        pair.reply = reader.next(70);
        pairs.push_back(pair);
    } while (!reader.atEnd() && pairs.size() < replyPairCapacity);
    if (!reader.atEnd())
        pauseForEnter(console, {"aireply.cfg holds more than " + std::to_string(replyPairCapacity) +
                                    " pairs; the editor keeps the first " +
                                    std::to_string(replyPairCapacity) + ".",
                                "", "<< MORE >>"});
    int current = 0;
    for (;;) {
        drawReplyScreen(console, defaultReply, pairs, current);
        int key = readCommandKey(console, true);
        ReplyPair* pair = current >= 1 ? &pairs[static_cast<std::size_t>(current - 1)] : nullptr;
        if (key == '1') {
            std::string typed = askEntry(console);
            if (typed.empty()) continue;
            if (pair)
                pair->keyword = cutText(typed, 70);
            else
                defaultReply = typed;
        } else if (key == '2' && pair) {
            std::string typed = askEntry(console);
            if (!typed.empty()) pair->reply = cutText(typed, 70);
        } else if (key == 'I') {
            if (pairs.size() >= replyPairCapacity) {
                pauseForEnter(console, {"",
                                        "The list is full: it holds " +
                                            std::to_string(replyPairCapacity) + " pairs.",
                                        "", "<< MORE >>"});
                continue;
            }
            pairs.push_back({newEntry, newEntry});
            current = static_cast<int>(pairs.size());
        } else if (key == 'D' && pair) {
            pairs.erase(pairs.begin() + (current - 1));
            --current;
        } else if (key == '>') {
            if (current < static_cast<int>(pairs.size())) ++current;
        } else if (key == '<') {
            if (current > 0) --current;
        } else if (key == 'Q') {
            std::vector<std::string> lines = {defaultReply};
            for (const ReplyPair& p : pairs) {
                lines.push_back(p.keyword);
                lines.push_back(p.reply);
            }
            writeTextLines(path, lines);
            return;
        }
    }
}

namespace {

constexpr int pageSize = 15;
constexpr int mailOff = 200;

struct MailList {
    int writingSwitch = 0;
    std::vector<std::string> messages;
    int page = 1;
};

void drawMailScreen(Console& console, const MailList& list) {
    console.clearScreen();
    console.setTextColour(colour::white);
    console.writeLine("Replisense(tm) Editor...");
    console.writeLine();
    console.setTextColour(colour::lightGreen);
    console.writeLine("Page " + std::to_string(list.page) + ". " +
                      std::to_string(list.messages.size()) + " messages total!");
    console.writeLine();
    if (list.writingSwitch == mailOff) {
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
        writeColourLine(console, m <= static_cast<int>(list.messages.size())
                                     ? list.messages[static_cast<std::size_t>(m - 1)]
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
        if (m > static_cast<int>(list.messages.size()) ||
            list.messages[static_cast<std::size_t>(m - 1)].empty())
            return false;
    return true;
}

void saveMailList(const std::string& path, const MailList& list, bool writingOff) {
    std::vector<std::string> lines = {writingOff ? "200" : "0"};
    lines.insert(lines.end(), list.messages.begin(), list.messages.end());
    writeTextLines(path, lines);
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
    if (!fileExists(path)) writeShippedFile(run.editorDirectory, "aimail.cfg");
    TextReader reader(path);
    MailList list;
    list.writingSwitch = static_cast<int>(
        static_cast<unsigned long long>(requireNumber(reader.next(), path, 1)) & 0xFF);
    do {
        list.messages.push_back(reader.next(70));
    } while (!reader.atEnd() && list.messages.size() < mailMessageCapacity);
    if (!reader.atEnd())
        pauseForEnter(console,
                      {"aimail.cfg holds more than " + std::to_string(mailMessageCapacity) +
                           " messages; the editor keeps the first " +
                           std::to_string(mailMessageCapacity) + ".",
                       "", "<< MORE >>"});
    for (;;) {
        drawMailScreen(console, list);
        int key = readCommandKey(console, true);
        if (list.writingSwitch == mailOff) {
            if (key == '1') list.writingSwitch = 0;
            if (key == 'Q') {
                saveMailList(path, list, true);
                return;
            }
            continue;
        }
        if (int entry = entryOfKey(key)) {
            // Pages stop at the 17th, so m never passes the 255th message.
            int m = pageSize * (list.page - 1) + entry;
            std::string typed = askEntry(console);
            if (m > static_cast<int>(list.messages.size()))
                list.messages.resize(static_cast<std::size_t>(m));
            if (!typed.empty()) list.messages[static_cast<std::size_t>(m - 1)] = cutText(typed, 70);
        } else if (key == 'I') {
            if (pageIsFull(list)) {
                if (list.page * pageSize < static_cast<int>(mailMessageCapacity)) ++list.page;
            } else {
                pauseForEnter(console,
                              {"Fill up the empty ones on this list first!", "", "<<< PAUSE >>>"});
            }
        } else if (key == 'X') {
            console.write("Which one? (0 to abort) > ");
            // Only a number of a message that exists removes one.
            std::optional<long long> n = wholeNumber(console.readLine(255));
            if (n && *n >= 1 && *n <= static_cast<long long>(list.messages.size()))
                list.messages.erase(list.messages.begin() + (*n - 1));
        } else if (key == '>') {
            if (static_cast<int>(list.messages.size()) > pageSize * list.page) ++list.page;
        } else if (key == '<') {
            if (list.page > 1) --list.page;
        } else if (key == 'T') {
            list.writingSwitch = mailOff;
        } else if (key == 'Q') {
            saveMailList(path, list, false);
            return;
        }
    }
}
