#include "mail_files.h"

#include "held_file_system.h"

#include "io_error.h"
#include "journal_format.h"
#include "player_record.h"
#include "text_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

const std::string noteSeparator = [] {
    std::string line = "`0";
    for (int i = 0; i < 37; ++i)
        line += "-=";
    return line + "-`2";
}();
const std::string shortSeparator =
    "`2-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-";

std::string mailPath(const std::string& directory, int recordNumber) {
    return directory + "mail" + std::to_string(recordNumber - 1) + ".dat";
}

bool isMailFileName(const std::string& name) {
    if (name.size() < 9) return false;
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.compare(0, 4, "mail") != 0 || lower.compare(lower.size() - 4, 4, ".dat") != 0)
        return false;
    std::string digits = lower.substr(4, lower.size() - 8);
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void appendMail(FileSystem& fs, const std::string& directory, int recordNumber,
                const std::vector<std::string>& lines) {
    appendTextLines(fs, mailPath(directory, recordNumber), lines, true);
}

std::string formatSenderNumber(int recordNumber) {
    std::string digits = std::to_string(recordNumber - 1);
    if (digits.size() == 1) return "00" + digits;
    if (digits.size() == 2) return "0" + digits;
    return digits;
}

std::vector<std::string> noteLines(int senderRecord, const PlayerRecord& sender,
                                   std::vector<std::string> content) {
    std::vector<std::string> lines;
    lines.reserve(content.size() + 5);
    lines.push_back("");
    lines.push_back("  `0" + sender.name + "`2 sent you this...");
    lines.push_back(noteSeparator);
    for (std::string& line : content)
        lines.push_back(std::move(line));
    lines.push_back("`%");
    lines.push_back("`-" + formatSenderNumber(senderRecord));
    return lines;
}

void sendNote(FileSystem& fs, const std::string& directory, int senderRecord,
              const PlayerRecord& sender, int receiverRecord,
              const std::vector<std::string>& content) {
    appendMail(fs, directory, receiverRecord, noteLines(senderRecord, sender, content));
}

namespace {

constexpr std::size_t mailLineWidth = 100;
constexpr std::size_t noteLineWidth = 80;

bool isCodeMessage(std::string_view line) {
    if (line.size() < 2 || line[0] != '`') return false;
    char code = line[1];
    return code == 'U' || code == 'Y' || code == 'T' || code == 'I' || code == 'b' || code == 'E';
}

// Where `what` first stands in text; npos when nowhere. Looked for from the places of its
// letter at `rare`, one seldom found in mail: a search from its first letter, a blank,
// would stop at every blank of every line.
std::size_t findByRareLetter(std::string_view text, std::string_view what, std::size_t rare) {
    for (std::size_t at = text.find(what[rare], rare); at != std::string_view::npos;
         at = text.find(what[rare], at + 1)) {
        if (text.compare(at - rare, what.size(), what) == 0) return at - rare;
    }
    return std::string_view::npos;
}

bool isNoteHeader(std::string_view line) {
    // From the first dot of "this...".
    std::size_t at = findByRareLetter(line, " sent you this...", 14);
    return at != std::string_view::npos && at >= 1;
}

std::string_view cutView(std::string_view text, std::size_t maxLength) {
    return text.substr(0, std::min(text.size(), maxLength));
}

bool isNoteEnd(std::string_view line) {
    // "`-", looked for from its "-": quoted lines are full of colour codes, each a stop for a
    // search by "`", and most lines hold no "-" at all.
    std::string_view read = cutView(line, noteLineWidth);
    for (std::size_t at = read.find('-', 1); at != std::string_view::npos;
         at = read.find('-', at + 1))
        if (read[at - 1] == '`') return true;
    return false;
}

// Line i of the mailbox as read: cut to 100 characters.
std::string_view mailLine(const Mailbox& mailbox, std::size_t i) {
    const TextLineSpan& span = mailbox.lines[i];
    return cutView(std::string_view(mailbox.original).substr(span.begin, span.end - span.begin),
                   mailLineWidth);
}

// The body after a note's header, read up to and including its end line (or to the end of
// the mailbox).
std::vector<std::string> readNoteBody(const Mailbox& mailbox, std::size_t from) {
    std::vector<std::string> body;
    for (std::size_t i = from; i < mailbox.lines.size(); ++i) {
        std::string_view line = mailLine(mailbox, i);
        body.emplace_back(cutView(line, noteLineWidth));
        if (isNoteEnd(line)) break;
    }
    if (body.size() > noteLinesHeld) body.erase(body.begin() + (noteLinesHeld - 1), body.end() - 1);
    return body;
}

// The mailbox's bytes behind those it held when opened, and its size now. Only the last of
// the bytes read at the opening are read again to see that they are still there: a long
// mailbox is not read twice. A mailbox changed behind our back (shorter, or another end)
// is kept whole rather than lose mail.
std::string arrivedSinceOpened(FileSystem& fs, const Mailbox& mailbox, std::uint64_t& size) {
    std::optional<std::string> added = bytesAddedSince(fs, mailbox.path, mailbox.original, size);
    return added ? *added : readWholeFile(fs, mailbox.path);
}

} // namespace

Mailbox openMailbox(FileSystem& fs, const std::string& engineDirectory,
                    const std::string& hostDirectory, int recordNumber,
                    ProgressFiles* progressFiles) {
    Mailbox mailbox;
    mailbox.fs = &fs;
    mailbox.progressFiles = progressFiles;
    mailbox.path = fs.resolve(mailPath(hostDirectory, recordNumber));
    mailbox.progressPath = engineDirectory + mailboxProgressFile;
    mailbox.exists = fileExists(fs, mailbox.path);
    if (!mailbox.exists) return mailbox;
    mailbox.original = readWholeFile(fs, mailbox.path);
    mailbox.lines = textLineSpans(mailbox.original);
    return mailbox;
}

std::optional<MailMessage> takeMailMessage(Mailbox& mailbox) {
    while (mailbox.taken < mailbox.lines.size()) {
        std::string_view line = mailLine(mailbox, mailbox.taken++);
        std::optional<MailMessage> message;
        if (isCodeMessage(line))
            message = MailMessage{MailMessage::Kind::codeLine, std::string(line), {}};
        else if (isNoteHeader(line))
            message = MailMessage{MailMessage::Kind::note, std::string(line),
                                  readNoteBody(mailbox, mailbox.taken)};
        if (message) {
            if (mailbox.progressFiles == nullptr) return message;
            if (!mailbox.progress) {
                mailbox.progress = mailbox.progressFiles->holdForWritingOver(mailbox.progressPath);
                // None where nothing keeps account of the night (a simulation's board).
                if (!mailbox.progress) {
                    mailbox.progressFiles = nullptr;
                    return message;
                }
                // Taken once: the progress file carries it with every message handed out.
                mailbox.print = fingerprintOf(mailbox.original);
            }
            writeMailboxProgress(*mailbox.progress, mailbox.taken, mailbox.original.size(),
                                 mailbox.print, mailbox.path);
            return message;
        }
    }
    return std::nullopt;
}

void closeMailbox(Mailbox& mailbox) {
    if (!mailbox.exists) return;
    FileSystem& fs = *mailbox.fs;
    std::uint64_t size = 0;
    std::string arrived = arrivedSinceOpened(fs, mailbox, size);
    if (size > 0) replaceWholeFile(fs, mailbox.path, arrived);
    mailbox.progress.reset();
    if (fileExists(fs, mailbox.progressPath)) removeFile(fs, mailbox.progressPath);
    mailbox.exists = false;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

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
    for (std::size_t i = 3; i < codeLine.size() && i < 18; ++i)
        if (isDigit(codeLine[i])) digits += codeLine[i];
    return wholeNumberOrZero(digits);
}

std::optional<int> requestSenderNumber(const std::string& line) {
    bool number = line.size() > 2 &&
                  (isDigit(line[2]) || (line[2] == ' ' && line.size() > 3 && isDigit(line[3])));
    if (!number) return std::nullopt;
    return requestSender(line);
}

std::optional<int> noteSenderNumber(const std::string& endLine) {
    std::string digits = endLine.size() > 2 ? endLine.substr(2, 3) : "";
    std::size_t first = digits.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    for (std::size_t i = first; i < digits.size(); ++i)
        if (!isDigit(digits[i])) return std::nullopt;
    return noteSender(endLine);
}

std::vector<SenderInMail> sendersInMail(const std::vector<std::string>& lines) {
    // The same walk as takeMailMessage: a code line is a message of its own, a note header
    // reaches down to its end line, and a note's body is walked again.
    std::vector<SenderInMail> senders;
    std::vector<std::size_t> entry(lines.size(), 0); // 1 + index into senders; 0 for none
    auto add = [&](std::size_t at, bool request, std::optional<int> number) {
        if (!number) return;
        if (entry[at] == 0) {
            senders.push_back({at, false, false, *number});
            entry[at] = senders.size();
        }
        (request ? senders[entry[at] - 1].request : senders[entry[at] - 1].noteEnd) = true;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = cutText(lines[i], mailLineWidth);
        if (isCodeMessage(line)) {
            char code = line[1];
            if (code != 'b' && code != 'E') add(i, true, requestSenderNumber(line));
        } else if (isNoteHeader(line)) {
            for (std::size_t end = i + 1; end < lines.size(); ++end)
                if (isNoteEnd(cutText(lines[end], mailLineWidth))) {
                    add(end, false, noteSenderNumber(cutText(lines[end], noteLineWidth)));
                    break;
                }
        }
    }
    return senders;
}
