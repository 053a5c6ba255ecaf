#include "mail_replies.h"

#include "activities.h"
#include "engine_run.h"
#include "mail_files.h"
#include "message_files.h"
#include "night_writes.h"
#include "numbers.h"
#include "romance_answers.h"
#include "text_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

const ReplyTable& replyTable(EngineRun& run) {
    if (!run.nightFiles.replyTable)
        run.nightFiles.replyTable = loadReplyTable(run.fs(), run.engineDirectory);
    return *run.nightFiles.replyTable;
}

char capital(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string capitals(std::string text) {
    for (char& c : text)
        c = capital(c);
    return text;
}

// Whether keyword, in capitals, stands in text (in capitals already) from `from` on. Every
// line of every note is searched for every keyword, so the keyword is not copied.
bool containsInCapitals(std::string_view text, std::string_view keyword, std::size_t from) {
    if (keyword.empty()) return false;
    const char first = capital(keyword[0]);
    for (std::size_t at = text.find(first, from);
         at != std::string_view::npos && at + keyword.size() <= text.size();
         at = text.find(first, at + 1)) {
        std::size_t same = 1;
        while (same < keyword.size() && text[at + same] == capital(keyword[same]))
            ++same;
        if (same == keyword.size()) return true;
    }
    return false;
}

// The letters A to Z that stand in text from `from` on, in capitals, one bit each: a keyword
// whose first letter is not among them cannot stand there, and quoted lines hold few letters.
std::uint32_t lettersIn(std::string_view text, std::size_t from) {
    static constexpr auto letterBits = [] {
        std::array<std::uint32_t, 256> bits{};
        for (int c = 'A'; c <= 'Z'; ++c)
            bits[static_cast<std::size_t>(c)] = bits[static_cast<std::size_t>(c - 'A' + 'a')] =
                1u << (c - 'A');
        return bits;
    }();
    std::uint32_t letters = 0;
    for (std::size_t at = from; at < text.size(); ++at)
        letters |= letterBits[static_cast<unsigned char>(text[at])];
    return letters;
}

bool mayStandIn(std::string_view keyword, std::uint32_t letters) {
    if (keyword.empty()) return false;
    const char first = capital(keyword[0]);
    return first < 'A' || first > 'Z' || (letters & (1u << (first - 'A'))) != 0;
}

// The first pair, in the table's order, whose keyword stands in the line; -1 for none. A
// keyword at the very first character does not count.
int keywordPairIn(const ReplyTable& table, const std::string& line) {
    const std::uint32_t letters = lettersIn(line, 1);
    std::optional<std::string> text;
    for (std::size_t pair = 0; pair < table.pairs.size(); ++pair) {
        const std::string& keyword = table.pairs[pair].keyword;
        if (!mayStandIn(keyword, letters)) continue;
        if (!text) text = capitals(line);
        if (containsInCapitals(*text, keyword, 1)) return static_cast<int>(pair);
    }
    return -1;
}

void sendReply(EngineRun& run, int senderNumber, const std::string& reply) {
    std::vector<std::string> content;
    content.reserve((run.quotedNote ? run.quotedNote->size() : 0) + 2);
    if (run.quotedNote)
        for (const std::string& quoted : *run.quotedNote)
            content.push_back("`0> " + quoted);
    if (content.empty()) content.push_back("`0> ");
    content.push_back("`%  " + reply);
    sendAnswer(run, senderNumber + 1, noteLines(run.turn.record, run.npc(), std::move(content)));
}

void answerNote(EngineRun& run, MailMessage& note) {
    std::vector<std::string>& lines = note.noteLines;
    if (lines.empty()) return;
    std::optional<int> sender = noteSenderNumber(lines.back());
    if (!sender || senderRecord(run, *sender) == 0) return;
    // The lines between the separator and the end line are quoted: they move there rather
    // than be copied, one note after another all night.
    const int k = static_cast<int>(lines.size());
    std::string endLine;
    if (k > 1) {
        endLine = std::move(lines.back());
        lines.pop_back();
    }
    lines.erase(lines.begin());
    run.quotedNote = std::move(lines);
    const std::vector<std::string>& quoted = *run.quotedNote;
    // The separator under the header is no text of the sender's; the header is searched
    // in its place, so a keyword in it (the sender's name, "sent you") may answer.
    for (int j = 1; j <= k; ++j) {
        const std::string& line = j == 1   ? note.firstLine
                                  : j == k ? endLine
                                           : quoted[static_cast<std::size_t>(j - 2)];
        if (tryReply(run, line, *sender, k - j)) return;
    }
}

} // namespace

bool tryReply(EngineRun& run, const std::string& line, int senderNumber, int linesLeft) {
    const ReplyTable& table = replyTable(run);
    if (table.neverAnswer) return false;
    std::unordered_map<std::string, int>& known = run.nightFiles.keywordInLine;
    auto found = known.find(line);
    if (found == known.end()) {
        // A night of lines that never come back keeps no more than these.
        constexpr std::size_t linesKnownAtMost = 1024;
        if (known.size() >= linesKnownAtMost) known.clear();
        found = known.emplace(line, keywordPairIn(table, line)).first;
    }
    if (found->second >= 0) {
        sendReply(run, senderNumber, table.pairs[static_cast<std::size_t>(found->second)].reply);
        return true;
    }
    if (linesLeft != 2 || table.defaultReply.empty()) return false;
    sendReply(run, senderNumber, table.defaultReply);
    return true;
}

void writeQuotedNote(EngineRun& run) {
    if (!run.quotedNote) return;
    // temp.fil is scratch, worth nothing after a crash, so it is written plainly, not by an
    // atomic rewrite (a temporary file, a rename).
    std::string path = run.enginePath("temp.fil");
    if (fileExists(run.fs(), path)) removeFile(run.fs(), path);
    appendToFile(run.fs(), path, joinTextLines(*run.quotedNote), true);
    run.quotedNote.reset();
}

void readNpcMail(EngineRun& run) {
    Mailbox mailbox = openMailbox(run.fs(), run.engineDirectory, run.hostDirectory(),
                                  run.turn.record, run.mailboxProgress());
    while (std::optional<MailMessage> message = takeMailMessage(mailbox)) {
        const std::string& line = message->firstLine;
        char code = line.size() > 1 ? line[1] : '\0';
        if (code == 'b')
            addSaturated(run.npc().bank, codeAmount(line));
        else if (code == 'E')
            addSaturated(run.npc().experience, codeAmount(line));
        else if (message->kind == MailMessage::Kind::note)
            answerNote(run, *message);
        else if (std::optional<int> sender = requestSenderNumber(line))
            answerRequest(run, code, *sender);
    }
    closeMailbox(mailbox);
}
