/*
 * Sends at most one romantic letter per call, from the current NPC to a player of the other sex.
 * The romance level sets both the chance of writing and the wording, and the letter ends in a code
 * with the request and the sender's number, which an answer needs. From level 8 on, a letter may
 * also fix the NPC's admired name.
 */
#include "activities.h"
#include "engine_run.h"
#include "game_rules.h"
#include "mail_files.h"
#include "night_writes.h"
#include "text_file.h"

#include <vector>

namespace {

// The message of a romance level: its content lines and its request code.
struct RomanticMessage {
    std::vector<std::string> content;
    std::string requestCode;
};

// The default case takes whatever is not 5, 6 or 7, so the caller repairs the meter first.
RomanticMessage messageOfLevel(const PlayerRecord& npc) {
    bool female = npc.sex == femaleSex;
    const std::string& name = npc.name;
    std::string him = female ? "her" : "him";
    switch (npc.romanceLevel) {
    case 5:
        return {{"  `2" + name + " is flirting with you!", "  `2",
                 "`0  \"I'd pick up yer hankie anywheres! Hyuck!`0\""},
                "`T"};
    case 6:
        return {{"  `2" + name + " wants you to kiss " + him + "!", "  `2",
                 "`0  \"Kiss me, I use a mouth wash!`0\""},
                "`Y"};
    case 7:
        return {{"  `2" + name + " wants to treat you to dinner!", "  `2",
                 "`0  \"Please?  I'll cook Dragon for ya!`0\""},
                "`U"};
    default:
        return {{"  `2" + name + " wants you to join " + him + " in a night of",
                 std::string("  `2funfilled passion, in ") + (female ? "her" : "his") +
                     " room at the Inn.",
                 "  `2",
                 std::string("`0  \"Make me a ") + (female ? "woman" : "man") +
                     " tonight, honey!  Pleeeeeease?!`0\""},
                "`I"};
    }
}

// The first record of the wanted sex that wins a draw of one in three, in record order.
int chooseReceiver(EngineRun& run, int wantedSex) {
    // Earlier records are favoured: the first match is taken with 1/3, the second with 2/9, the
    // third with 4/27. When nobody wins, 0 means no letter.
    for (int i = 1; i <= run.playerCount(); ++i)
        if (run.table[i].sex == wantedSex && run.random.draw(3) == 0) return i;
    return 0;
}

} // namespace

void sendRomanticMessages(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    repairMeter(npc.romanceLevel, romanceRange);
    // The bound grows with the level: at level 8 it is 4, and only a 0 or 1 goes on to write.
    if (run.random.draw(npc.romanceLevel - 4) > 1) return;
    int receiver = chooseReceiver(run, npc.sex == femaleSex ? maleSex : femaleSex);
    if (receiver == 0) return;
    RomanticMessage message = messageOfLevel(npc);
    std::vector<std::string> lines = {"  `2Romantic Message From `0" + npc.name + "`2!",
                                      noteSeparator};
    lines.insert(lines.end(), message.content.begin(), message.content.end());
    // The player number is one below the record number: record 5 at level 5 ends its letter with
    // `T4.
    lines.push_back(message.requestCode + std::to_string(run.turn.record - 1));
    lines.push_back("");
    sendMail(run, receiver, lines);
    npc.romanceMark = 5;
    if (npc.romanceLevel < 8) return;
    // An invitation may win the NPC's heart; the most romantic get a second chance.
    int tries = npc.romanceLevel >= 9 ? 2 : 1;
    // A name already admired is never replaced, and a first win ends the loop.
    for (int t = 0; t < tries && npc.admiredName.empty(); ++t)
        if (run.random.draw(10) == 0)
            npc.admiredName = cutText(run.table[receiver].name, recordLayout::admiredNameMax);
}
