// The sysop's message files (phrases.txt, aireply.cfg, aimail.cfg, attached.cfg) as a night
// reads them: every file is the same input, and every reader keeps to its limits.

#include "fuzz_support.h"
#include "message_files.h"
#include "random.h"

#include <cstdlib>

namespace {

// Draws whatever is asked of it, the highest value each time, so the last phrase is reached.
class HighestRandom : public Random {
  public:
    int draw(int n) override { return n > 0 ? n - 1 : 0; }
};

void keepsWidth(const std::string& text, std::size_t width) {
    if (text.size() > width) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFiles files;
    for (const char* name : {"phrases.txt", "aireply.cfg", "aimail.cfg", "attached.cfg"})
        files.write(name, data, size);
    const std::string& folder = files.folder;
    refusingBadInput([&] {
        PhraseFile phrases = loadPhraseFile(files.disk, folder);
        if (phrases.count < 0 || phrases.count > 255) std::abort();
        HighestRandom random;
        keepsWidth(loadPhrase(phrases, random), phraseWidth);
    });
    refusingBadInput([&] {
        ReplyTable table = loadReplyTable(files.disk, folder);
        keepsWidth(table.defaultReply, defaultReplyWidth);
        if (table.pairs.size() > replyPairsHeld) std::abort();
        for (const ReplyPair& pair : table.pairs) {
            keepsWidth(pair.keyword, phraseWidth);
            keepsWidth(pair.reply, phraseWidth);
        }
    });
    refusingBadInput([&] {
        RandomMail mail = loadRandomMail(files.disk, folder);
        if (mail.texts.size() > randomMailTextsHeld) std::abort();
        for (const std::string& text : mail.texts)
            keepsWidth(text, phraseWidth);
    });
    refusingBadInput([&] {
        AttachedTexts attached = loadAttachedTexts(files.disk, folder);
        for (const std::string& line : attached.lines)
            keepsWidth(line, storedLineWidth);
    });
    return 0;
}
