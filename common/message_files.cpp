#include "message_files.h"

#include "random.h"
#include "text_file.h"

#include <cstdint>

PhraseFile loadPhraseFile(const std::string& directory) {
    std::string path = directory + "phrases.txt";
    TextReader reader(path);
    PhraseFile file;
    file.count = static_cast<std::uint8_t>(requireNumber(reader.next(), path, 1));
    // Phrase m + 1 is drawn below count, so no phrase past the count (or past the first
    // when it is 0) can ever be said.
    std::size_t wanted = file.count == 0 ? 1 : static_cast<std::size_t>(file.count);
    while (!reader.atEnd() && file.phrases.size() < wanted)
        file.phrases.push_back(reader.next(phraseWidth));
    return file;
}

std::string loadPhrase(const PhraseFile& file, Random& random) {
    auto m = static_cast<std::size_t>(random.draw(file.count));
    return m < file.phrases.size() ? file.phrases[m] : std::string();
}

ReplyTable loadReplyTable(const std::string& directory) {
    TextReader reader(directory + "aireply.cfg");
    ReplyTable table;
    table.defaultReply = reader.next(defaultReplyWidth);
    if (table.defaultReply == "DON'T") {
        table.neverAnswer = true;
        return table;
    }
    // Read to the end of the file, so a file that ends after line 1 still gives one pair
    // (with an empty keyword, which never matches); pairs past the limit are passed over.
    do {
        ReplyPair pair;
        pair.keyword = reader.next(phraseWidth);
        pair.reply = reader.next(phraseWidth);
        if (table.pairs.size() < replyPairsHeld) table.pairs.push_back(pair);
    } while (!reader.atEnd());
    return table;
}

RandomMail loadRandomMail(const std::string& directory) {
    std::string path = directory + "aimail.cfg";
    TextReader reader(path);
    RandomMail mail;
    auto number = static_cast<std::uint8_t>(requireNumber(reader.next(), path, 1));
    mail.switchedOff = number == 200;
    if (mail.switchedOff) return mail;
    while (!reader.atEnd() && mail.texts.size() < randomMailTextsHeld)
        mail.texts.push_back(reader.next(phraseWidth));
    return mail;
}

AttachedTexts loadAttachedTexts(const std::string& directory) {
    TextReader reader(directory + "attached.cfg");
    AttachedTexts texts;
    for (std::string& line : texts.lines)
        line = reader.next(phraseWidth);
    return texts;
}
