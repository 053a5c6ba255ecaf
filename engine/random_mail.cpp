#include "activities.h"
#include "engine_run.h"
#include "mail_files.h"
#include "message_files.h"
#include "night_writes.h"
#include "numbers.h"
#include "text_file.h"

#include <vector>

namespace {

const RandomMail& randomMail(EngineRun& run) {
    if (!run.nightFiles.randomMail)
        run.nightFiles.randomMail = loadRandomMail(run.fs(), run.engineDirectory);
    return *run.nightFiles.randomMail;
}

const AttachedTexts& attachedTexts(EngineRun& run) {
    if (!run.nightFiles.attachedTexts)
        run.nightFiles.attachedTexts = loadAttachedTexts(run.fs(), run.engineDirectory);
    return *run.nightFiles.attachedTexts;
}

// The record of the player the NPC admires; 0, with the fancy forgotten, when nobody
// carries that name any more.
int findAdmired(EngineRun& run) {
    PlayerRecord& npc = run.npc();
    for (int j = 1; j <= run.playerCount(); ++j)
        if (run.table[j].name == npc.admiredName) return j;
    npc.admiredName.clear();
    return 0;
}

} // namespace

void sendRandomMail(EngineRun& run) {
    const RandomMail& mail = randomMail(run);
    if (mail.switchedOff) return;
    PlayerRecord& npc = run.npc();
    if (run.random.draw(npc.talkativeLevel) <= 3) return;
    int receiver = run.random.draw(run.playerCount()) + 1;
    auto t = static_cast<std::size_t>(run.random.draw(static_cast<int>(mail.texts.size())));
    // A file with no texts still sends one, empty.
    std::string text = t < mail.texts.size() ? mail.texts[t] : std::string();
    sendNpcNote(run, receiver, {"`%  " + text});
}

void sendAttachmentMail(EngineRun& run) {
    const AttachedTexts& texts = attachedTexts(run);
    if (texts.never()) return;
    PlayerRecord& npc = run.npc();
    if (!npc.admiredName.empty() && run.random.draw(npc.romanceLevel) > 6) {
        int admired = findAdmired(run);
        if (admired == 0) return;
        sendNpcNote(run, admired, {"`%  " + cutText(texts.lines[2], phraseWidth)});
    }
    if (!npc.admiredName.empty() && run.random.draw(npc.romanceLevel) > 7) {
        int admired = findAdmired(run);
        if (admired == 0) return;
        // The gift costs the NPC nothing: its own gold and bank stay as they are.
        std::string amount =
            std::to_string(saturated<std::int32_t>(1000LL * npc.level * npc.level));
        std::vector<std::string> lines =
            noteLines(run.turn.record, npc, {"`%  " + cutText(texts.lines[1], phraseWidth)});
        std::vector<std::string> notice = {"",
                                           "  `%BANK NOTICE:",
                                           noteSeparator,
                                           "  `0" + npc.name + " `2has transfered `%" + amount +
                                               " `2gold",
                                           "  to your account.",
                                           "`b" + amount};
        lines.insert(lines.end(), notice.begin(), notice.end());
        // The note and the bank's notice are two messages.
        sendMail(run, admired, lines, 2);
    }
    // Mailing line 1 when the admired player has killed the NPC would need the attack
    // notices of its mailbox, which the NPC has already read and emptied this morning.
}
