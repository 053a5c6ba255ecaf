/*
 * Answers one romantic request sent to the NPC of the day. The letter selects the experience at
 * stake, a draw weighed against the two charms decides yes or no, and that decision shapes the
 * mail, the optional news and, for a spent night, the gossip and the NPC's lover. The sender's
 * record is only read here: gain or loss appears just as lines in the mail.
 */
#include "romance_answers.h"

#include "config_files.h"
#include "engine_run.h"
#include "game_rules.h"
#include "mail_files.h"
#include "news_and_bars.h"
#include "night_writes.h"
#include "text_file.h"

#include <vector>

namespace {

struct RequestKind {
    char letter;
    // Multiplied by the NPC's level, not the sender's: a 'U' answered by a level 7 NPC is worth
    // 140.
    int experiencePerLevel;
};
constexpr RequestKind requestKinds[] = {{'T', 5}, {'Y', 10}, {'U', 20}, {'I', 50}};

// The answer's text lines; P is "She" or "He".
std::vector<std::string> answerText(char request, bool accepted, const std::string& p) {
    switch (request) {
    case 'T':
        if (accepted) return {"`0  " + p + " smiles back, encouragingly!"};
        return {"`0  " + p + " ignores you!  You are snubbed good!"};
    case 'Y':
        if (accepted) return {"`0  " + p + " gives you a big wet kiss!"};
        return {"`0  " + p + " ignores you!  You are snubbed really good!"};
    case 'U':
        if (accepted)
            return {"`0  " + p + " agrees to go to dinner with you!", "`0",
                    "`0  You both have a wonderful time, and learn a lot from eachother."};
        return {"`0  " + p + " laughs in your face!  You are snubbed so bad."};
    // Stands for 'I', the one letter left, because answerRequest turns away letters outside
    // requestKinds first.
    default:
        if (accepted)
            return {"`0  " + p + " agrees to sleep with you!", "`0",
                    "`0  You both have a wonderfully sweaty time, and learn very little",
                    "`0  from eachother.  (but you had fun!)"};
        return {"`0  " + p + " laughs in your face!  You are snubbed the worst you",
                "`0  have ever been snubbed before in your life."};
    }
}

// Smiles and kisses never reach the news.
std::vector<std::string> requestNews(char request, bool accepted, const std::string& npcName,
                                     const std::string& senderName) {
    if (request == 'U')
        return {accepted
                    ? "`0  " + npcName + " `2agrees to have dinner with `0" + senderName + "`2!"
                    : "`0  " + senderName + " `2refuses to dine with `0" + npcName + "`2!"};
    if (request == 'I')
        return {accepted
                    ? "`0  " + senderName + " `2got laid by `0" + npcName + "`2!"
                    : "`0  " + senderName + " `2got seriously snubbed by `0" + npcName + "`2!"};
    // The empty list tells answerRequest to post nothing.
    return {};
}

} // namespace

void answerRequest(EngineRun& run, char request, int senderNumber) {
    const RequestKind* kind = nullptr;
    for (const RequestKind& k : requestKinds)
        if (k.letter == request) kind = &k;
    int record = senderRecord(run, senderNumber);
    // An unknown letter or sender ends here, before the accepting draw and before anything is
    // mailed.
    if (kind == nullptr || record == 0) return;
    PlayerRecord& npc = run.npc();
    const PlayerRecord& sender = run.table[record];
    // With charm 10 against the sender's 8, the draw must be 3 or more. A sender with more charm
    // than the NPC makes the difference negative, so even a draw of 0 accepts.
    bool accepted = run.random.draw(npc.talkativeLevel) > npc.charm - sender.charm;
    bool female = npc.sex == femaleSex;
    std::string amount =
        std::to_string(static_cast<long long>(kind->experiencePerLevel) * npc.level);

    std::vector<std::string> mail = {"`%  ** Romantic Mail Return From " + npc.name + " **",
                                     shortSeparator};
    for (const std::string& line : answerText(request, accepted, female ? "She" : "He"))
        mail.push_back(line);
    mail.push_back("`0");
    if (accepted) {
        mail.push_back("`2  You receive `%" + amount + " `2experience points!");
        // Repeats the amount from the same string as the sentence above, so the two cannot differ.
        mail.push_back("`E" + amount);
    } else {
        mail.push_back("`2  You `4LOSE `%" + amount + " `2experience points!");
        mail.push_back("`V" + amount);
    }
    bool night = request == 'I' && accepted;
    if (night) mail.push_back("`{");
    mail.push_back("``");
    sendAnswer(run, record, mail);

    // The switch governs news and gossip alone; the mail above and the lover below do not depend
    // on it.
    if (run.logSwitches.logLays) {
        std::vector<std::string> news = requestNews(request, accepted, npc.name, sender.name);
        if (!news.empty()) postNews(run, news);
        const std::string& laidText = run.popupTexts.laidText;
        // The draw is made only after an accepted 'I', and must reach 3, so a talkativeLevel below
        // 4 never spreads the word.
        if (night && run.random.draw(npc.talkativeLevel) > 2 && !laidText.empty())
            spreadWord(run, cutText(replaceNameCodes(laidText, sender.name), newsWidth), barWidth);
    }
    // Replaces any earlier lover; a male NPC's record is left as it was.
    if (night && female) npc.loverNumber = static_cast<std::int16_t>(record);
}
