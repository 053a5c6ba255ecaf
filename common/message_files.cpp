/*
 * Loads and saves four line-based text files of a directory: phrases, keyword replies, random mail
 * and attached texts. Lines have no labels, so the order of the reader.next calls is the file
 * format, and each save function must write its lines in the order its loader takes them. The
 * loaders cap what they hold, and two of them record whether lines were left over.
 */
#include "message_files.h"

#include "random.h"
#include "text_file.h"

#include <cstdint>

PhraseFile loadPhraseFile(FileSystem& fs, const std::string& directory) {
    std::string path = directory + "phrases.txt";
    TextReader reader(readTextLines(fs, path));
    PhraseFile file;
    file.written = requireNumber(reader.next(), path, 1);
    // Keeps the low eight bits, while written holds the number as read: 300 gives a count of 44,
    // and 256 gives 0.
    file.count = static_cast<std::uint8_t>(file.written);
    // Phrase m + 1 is drawn below count, so no phrase past the count (or past the first
    // when it is 0) can ever be said.
    std::size_t wanted = file.count == 0 ? 1 : static_cast<std::size_t>(file.count);
    while (!reader.atEnd() && file.phrases.size() < wanted)
        file.phrases.push_back(reader.next(storedLineWidth));
    return file;
}

void savePhraseFile(FileSystem& fs, const std::string& directory,
                    const std::vector<std::string>& phrases) {
    std::vector<std::string> lines = {std::to_string(phrases.size())};
    lines.insert(lines.end(), phrases.begin(), phrases.end());
    writeTextLines(fs, directory + "phrases.txt", lines);
}

std::string loadPhrase(const PhraseFile& file, Random& random) {
    auto m = static_cast<std::size_t>(random.draw(file.count));
    // The draw goes by the count, not by the phrases held: with a count of 5 and three phrases, an
    // m of 3 or 4 gives an empty text.
    return m < file.phrases.size() ? cutText(file.phrases[m], phraseWidth) : std::string();
}

ReplyTable loadReplyTable(FileSystem& fs, const std::string& directory) {
    TextReader reader(readTextLines(fs, directory + "aireply.cfg"));
    ReplyTable table;
    table.defaultReply = reader.next(defaultReplyWidth);
    // Case matters, and the whole line must match.
    table.neverAnswer = table.defaultReply == "DON'T";
    // A file that ends after line 1 still gives one pair (with an empty keyword, which never
    // matches); pairs past the limit are passed over.
    do {
        ReplyPair pair;
        pair.keyword = reader.next(phraseWidth);
        pair.reply = reader.next(phraseWidth);
        table.pairs.push_back(pair);
    } while (!reader.atEnd() && table.pairs.size() < replyPairsHeld);
    table.morePairs = !reader.atEnd();
    return table;
}

void saveReplyTable(FileSystem& fs, const std::string& directory, const ReplyTable& table) {
    // neverAnswer needs no line of its own: loading derives it again from the default reply.
    std::vector<std::string> lines = {table.defaultReply};
    for (const ReplyPair& pair : table.pairs) {
        lines.push_back(pair.keyword);
        lines.push_back(pair.reply);
    }
    writeTextLines(fs, directory + "aireply.cfg", lines);
}

RandomMail loadRandomMail(FileSystem& fs, const std::string& directory) {
    std::string path = directory + "aimail.cfg";
    TextReader reader(readTextLines(fs, path));
    RandomMail mail;
    // Narrowed to eight bits before the comparison, so 456 switches the mail off just as 200 does.
    auto number = static_cast<std::uint8_t>(requireNumber(reader.next(), path, 1));
    mail.switchedOff = number == 200;
    while (!reader.atEnd() && mail.texts.size() < randomMailTextsHeld)
        mail.texts.push_back(reader.next(phraseWidth));
    mail.moreTexts = !reader.atEnd();
    return mail;
}

void saveRandomMail(FileSystem& fs, const std::string& directory, const RandomMail& mail) {
    // Only the switch survives a load and save: a first line of 7 comes back as 0.
    std::vector<std::string> lines = {mail.switchedOff ? "200" : "0"};
    lines.insert(lines.end(), mail.texts.begin(), mail.texts.end());
    writeTextLines(fs, directory + "aimail.cfg", lines);
}

AttachedTexts loadAttachedTexts(FileSystem& fs, const std::string& directory) {
    TextReader reader(readTextLines(fs, directory + "attached.cfg"));
    AttachedTexts texts;
    // The slots in texts.lines set how many lines are read; later lines of the file are passed
    // over.
    for (std::string& line : texts.lines)
        line = reader.next(storedLineWidth);
    return texts;
}

void saveAttachedTexts(FileSystem& fs, const std::string& directory, const AttachedTexts& texts) {
    writeTextLines(fs, directory + "attached.cfg",
                   std::vector<std::string>(texts.lines.begin(), texts.lines.end()));
}
