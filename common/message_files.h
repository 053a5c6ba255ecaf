#pragma once
// The words NPCs use in the bar and in mail, from the sysop's files in the engine's
// directory: phrases.txt, aireply.cfg, aimail.cfg and attached.cfg.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

class Random;

constexpr std::size_t phraseWidth = 70;        // a phrase, a keyword, a reply, a mail text
constexpr std::size_t defaultReplyWidth = 255; // line 1 of aireply.cfg
constexpr std::size_t replyPairsHeld = 200;
constexpr std::size_t randomMailTextsHeld = 255;

// phrases.txt: the count on line 1, then one phrase a line.
struct PhraseFile {
    int count = 0;                    // line 1, held in 8 bits
    std::vector<std::string> phrases; // lines 2 on, each cut to 70
};
PhraseFile loadPhraseFile(const std::string& directory);
// One phrase drawn from 1 to count (the first when count is 0); empty when the file ends
// before the phrase drawn.
std::string loadPhrase(const PhraseFile& file, Random& random);

// aireply.cfg: the default reply, then keyword and reply lines in pairs.
struct ReplyPair {
    std::string keyword;
    std::string reply;
};
struct ReplyTable {
    bool neverAnswer = false; // line 1 is exactly "DON'T"
    std::string defaultReply; // empty: notes without a keyword go unanswered
    std::vector<ReplyPair> pairs;
};
ReplyTable loadReplyTable(const std::string& directory);

// aimail.cfg: a switch number, then the texts of random mail.
struct RandomMail {
    bool switchedOff = false; // line 1 is 200 once cut to 8 bits
    std::vector<std::string> texts;
};
RandomMail loadRandomMail(const std::string& directory);

// attached.cfg: what an NPC mails the player it has taken a fancy to.
struct AttachedTexts {
    std::array<std::string, 3> lines; // killed by them, gold sent, just affectionate
    bool never() const { return lines[0] == "NEVER"; }
};
AttachedTexts loadAttachedTexts(const std::string& directory);
