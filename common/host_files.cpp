/*
 * Composes the lines of the news, the bars and the players' mail, and takes mail apart again. News
 * and sent mail are appended, while a bar that gets an entry and a mail file that gives up a
 * message are rewritten. sendNote and takeMailMessage are two ends of one format: the header
 * phrase and the "`-" end line written by the one are what the other looks for. Record numbers
 * passed in count from 1; mail file names and sender digits carry one less.
 */
#include "host_files.h"

#include "player_record.h"
#include "random.h"
#include "text_file.h"

const std::string newsDivider = "`.                                `2-`0=`2-`0=`2-`0=`2-";
const std::string noteSeparator = [] {
    std::string line = "`0";
    for (int i = 0; i < 37; ++i)
        line += "-=";
    return line + "-`2";
}();
const std::string shortSeparator =
    "`2-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-";

int colourOfCode(char code) {
    if (code >= '1' && code <= '9') return code - '0';
    switch (code) {
    case '0':
        return 10;
    case '.':
        return 2;
    case '%':
        return 15;
    case '!':
        return 11;
    case '@':
        return 12;
    case '#':
        return 13;
    case '$':
        return 14;
    default:
        return 15;
    }
}

std::string stripColourCodes(std::string_view text) {
    std::string plain;
    // The index also steps over the character after the backtick, so "`0Ann`2" gives "Ann"; a
    // backtick at the very end is dropped alone.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`') {
            ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

void writeNews(const std::string& directory, const std::vector<std::string>& lines) {
    std::vector<std::string> entry = lines;
    entry.push_back(newsDivider);
    appendTextLines(directory + "lognow.txt", entry, false);
}

void addBarEntry(const std::string& directory, const std::string& barFile,
                 const std::string& speaker, const std::string& speech, std::size_t width) {
    std::string path = directory + barFile;
    TextReader reader(path);
    std::vector<std::string> window;
    // Eighteen lines are read and the first two, the oldest entry, left out; the sixteen kept and
    // the two added below make eighteen again, so the file does not grow.
    for (int line = 1; line <= 18; ++line) {
        std::string text = reader.next(width);
        if (line > 2) window.push_back(text);
    }
    window.push_back(cutText("  `%" + speaker + ":", width));
    window.push_back(cutText("  `2" + speech, width));
    writeTextLines(path, window);
}

void spreadAnnouncement(const std::string& directory, const std::string& speaker,
                        const std::string& text, Random& random, std::size_t width) {
    switch (random.draw(3)) {
    case 0:
        writeNews(directory, {"  `5" + speaker + "`2 Announces:`%", "  `%" + text});
        break;
    case 1:
        addBarEntry(directory, "bar.txt", speaker, text, width);
        break;
    default:
        addBarEntry(directory, "darkbar.txt", speaker, text, width);
        break;
    }
}

void announce(const std::string& directory, const PlayerRecord& npc, const std::string& text,
              Random& random) {
    // This draw settles whether the NPC speaks and comes before the draw for the place, so a
    // silent NPC makes one draw and a speaking one two.
    if (random.draw(npc.talkativeLevel) <= 2) return;
    spreadAnnouncement(directory, npc.name, text, random);
}

std::string mailPath(const std::string& directory, int recordNumber) {
    return directory + "mail" + std::to_string(recordNumber - 1) + ".dat";
}

void appendMail(const std::string& directory, int recordNumber,
                const std::vector<std::string>& lines) {
    appendTextLines(mailPath(directory, recordNumber), lines, true);
}

std::string formatSenderNumber(int recordNumber) {
    std::string digits = std::to_string(recordNumber - 1);
    if (digits.size() == 1) return "00" + digits;
    if (digits.size() == 2) return "0" + digits;
    return digits;
}

void sendNote(const std::string& directory, int senderRecord, const PlayerRecord& sender,
              int receiverRecord, const std::vector<std::string>& content) {
    std::vector<std::string> lines = {"", "  `0" + sender.name + "`2 sent you this...",
                                      noteSeparator};
    lines.insert(lines.end(), content.begin(), content.end());
    lines.push_back("`%");
    // readNoteLines stops at the first line holding "`-", so content with that pair in it would
    // close the note early. Record 8 sends "`-007".
    lines.push_back("`-" + formatSenderNumber(senderRecord));
    appendMail(directory, receiverRecord, lines);
}

namespace {

bool isCodeMessage(const std::string& line) {
    if (line.size() < 2 || line[0] != '`') return false;
    char code = line[1];
    return code == 'U' || code == 'Y' || code == 'T' || code == 'I' || code == 'b' || code == 'E';
}

bool isNoteHeader(const std::string& line) {
    std::size_t at = line.find(" sent you this...");
    return at != std::string::npos && at >= 1;
}

// The body after a note's header, read up to and including its end line (or to the end of
// the file). Only the lines up to the header leave the file: the body stays and is scanned
// again by the next call.
std::vector<std::string> readNoteLines(const std::vector<std::string>& lines, std::size_t from) {
    std::vector<std::string> body;
    for (std::size_t i = from; i < lines.size(); ++i) {
        body.push_back(cutText(lines[i], 80));
        if (body.back().find("`-") != std::string::npos) break;
    }
    // A body of 25 lines loses indexes 19 to 23: the first 19 stay, and the last line read makes
    // 20.
    if (body.size() > noteLinesHeld) body.erase(body.begin() + (noteLinesHeld - 1), body.end() - 1);
    return body;
}

} // namespace

std::optional<MailMessage> takeMailMessage(const std::string& directory, int recordNumber) {
    std::string path = mailPath(directory, recordNumber);
    if (!fileExists(path)) return std::nullopt;
    std::vector<std::string> lines = readTextLines(path);
    std::optional<MailMessage> message;
    std::size_t linesTaken = 0;
    // Lines passed over unrecognised leave the file with the message. For a note from sendNote,
    // the first call takes the blank line and the header; the next passes over the separator, the
    // content and the end line, as long as none of them looks like a message, and goes on to what
    // follows.
    while (!message && linesTaken < lines.size()) {
        std::string line = cutText(lines[linesTaken++], 100);
        if (isCodeMessage(line))
            message = MailMessage{MailMessage::Kind::codeLine, line, {}};
        else if (isNoteHeader(line))
            message = MailMessage{MailMessage::Kind::note, line, readNoteLines(lines, linesTaken)};
    }
    if (!message) {
        writeTextLines(path, {});
        return std::nullopt;
    }
    std::vector<std::string> rest;
    for (std::size_t i = linesTaken; i < lines.size(); ++i)
        rest.push_back(cutText(lines[i], 100));
    writeTextLines("temp.fil", rest);
    writeTextLines(path, rest);
    return message;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Only the second and third characters of the number are checked for being digits, and a gap does
// not end it: "`U12" and "`U1x2" both give 12. requestLineWith depends on these positions.
int requestSender(const std::string& codeLine) {
    std::string digits;
    if (codeLine.size() > 2) digits += codeLine[2];
    if (codeLine.size() > 3 && isDigit(codeLine[3])) digits += codeLine[3];
    if (codeLine.size() > 4 && isDigit(codeLine[4])) digits += codeLine[4];
    return static_cast<int>(wholeNumberOrZero(digits));
}

int noteSender(const std::string& endLine) {
    return static_cast<int>(wholeNumberOrZero(endLine.size() > 2 ? endLine.substr(2, 3) : ""));
}

long long codeAmount(const std::string& codeLine) {
    std::string digits;
    if (codeLine.size() > 2) digits += codeLine[2];
    // Non-digits are skipped, so "`E1,500" gives 1500. Stopping before index 18 leaves at most 16
    // characters, which fit a long long.
    for (std::size_t i = 3; i < codeLine.size() && i < 18; ++i)
        if (isDigit(codeLine[i])) digits += codeLine[i];
    return wholeNumberOrZero(digits);
}
