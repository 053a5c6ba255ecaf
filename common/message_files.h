#pragma once
// The words NPCs use in the bar and in mail, from the sysop's files in the engine's
// directory: phrases.txt, aireply.cfg, aimail.cfg and attached.cfg. The engine and the
// editor read and write them here; a reader keeps the whole file as the engine reads it,
// including what the engine passes over (texts of switched-off mail, pairs after "DON'T",
// long lines), so the editor writes back what it did not change.

#include "file_system.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

class Random;

constexpr std::size_t phraseWidth = 70;        // a phrase, a keyword, a reply, a mail text
constexpr std::size_t defaultReplyWidth = 255; // line 1 of aireply.cfg
constexpr std::size_t replyPairsHeld = 200;
constexpr std::size_t randomMailTextsHeld = 255;
constexpr std::size_t phrasesHeld = 255;
constexpr std::size_t storedLineWidth = 255; // a phrase line or attachment text as kept

// phrases.txt: the count on line 1, then one phrase a line.
struct PhraseFile {
    long long written = 0;            // line 1 as it stands
    int count = 0;                    // line 1, held in 8 bits
    std::vector<std::string> phrases; // up to count lines (one when count is 0), of up to 255
};
PhraseFile loadPhraseFile(FileSystem& fs, const std::string& directory);
// The count, then the phrases as they are.
void savePhraseFile(FileSystem& fs, const std::string& directory,
                    const std::vector<std::string>& phrases);
// One phrase drawn from 1 to count (the first when count is 0), cut to 70; empty when the
// file ends before the phrase drawn.
std::string loadPhrase(const PhraseFile& file, Random& random);

// aireply.cfg: the default reply, then keyword and reply lines in pairs.
struct ReplyPair {
    std::string keyword;
    std::string reply;
};
struct ReplyTable {
    bool neverAnswer = false;     // line 1 is exactly "DON'T": the pairs are then never used
    std::string defaultReply;     // empty: notes without a keyword go unanswered
    std::vector<ReplyPair> pairs; // at least one, at most 200
    bool morePairs = false;       // the file goes on past the pairs held
};
ReplyTable loadReplyTable(FileSystem& fs, const std::string& directory);
// The default reply, then each pair as two lines.
void saveReplyTable(FileSystem& fs, const std::string& directory, const ReplyTable& table);

// aimail.cfg: a switch number, then the texts of random mail.
struct RandomMail {
    bool switchedOff = false;       // line 1 is 200 once cut to 8 bits: no text is sent
    std::vector<std::string> texts; // at most 255; none when the file ends after line 1
    bool moreTexts = false;         // the file goes on past the texts held
};
RandomMail loadRandomMail(FileSystem& fs, const std::string& directory);
// "200" when switched off, else "0", then the texts.
void saveRandomMail(FileSystem& fs, const std::string& directory, const RandomMail& mail);

// attached.cfg: what an NPC mails the player it has taken a fancy to.
struct AttachedTexts {
    // Killed by them, gold sent, just affectionate: up to 255 characters each, of which a
    // mail carries the first 70.
    std::array<std::string, 3> lines;
    bool never() const { return lines[0] == "NEVER"; }
};
AttachedTexts loadAttachedTexts(FileSystem& fs, const std::string& directory);
void saveAttachedTexts(FileSystem& fs, const std::string& directory, const AttachedTexts& texts);
