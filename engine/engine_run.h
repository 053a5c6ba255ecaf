#pragma once
// The run-wide state of one engine night, owned by main and passed to every step.

#include "config_files.h"
#include "console.h"
#include "message_files.h"
#include "player_record.h"
#include "random.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A forest monster of lenemy.dat, with the fields the fights use.
struct Monster {
    std::string name; // at most 60
    std::int32_t strength = 0;
    std::int32_t gold = 0;
    std::int32_t experience = 0;
    std::int32_t hitPoints = 0;
};

// One of the host game's phrase files (normsay.dat, goodsay.dat, badsay.dat).
struct PhraseList {
    long long count = 0;              // the number on line 2
    std::vector<std::string> phrases; // lines 3 on; phrase r is phrases[r - 1]
};

struct EngineRun {
    EngineRun(Console& console, Random& random) : console(console), random(random) {}

    Console& console;
    Random& random;
    EngineConfig config;
    LogSwitches logSwitches;
    PopupTexts popupTexts;
    PlayerTable table;
    int currentIndex = 0;       // record number of the NPC whose day is being played
    std::int16_t dayNumber = 0; // the host game's day, from time.dat
    bool barmaidTaken = false;
    bool npcAlive = false;          // false once the current NPC has died today
    bool swapPhraseColours = false; // set around the self-defence phrase of a lost fight

    // Files read once a night, at their first use, so that thousands of fights do not
    // reopen them; a missing file still stops the run where it is first needed.
    std::optional<std::vector<Monster>> monsters;  // lenemy.dat, every whole record
    std::map<std::string, PhraseList> phraseLists; // by file name
    std::optional<ItemNames> weaponNames;          // weapons.txt
    std::optional<ItemNames> armorNames;           // armor.txt
    std::optional<PhraseFile> barPhrases;          // phrases.txt
    std::optional<ReplyTable> replyTable;          // aireply.cfg
    std::optional<RandomMail> randomMail;          // aimail.cfg
    std::optional<AttachedTexts> attachedTexts;    // attached.cfg

    // The engine's own directory ("" for the current one, else ending in "/"): brevock.cfg,
    // the other settings files, stagger.dat and the scratch file live there.
    std::string engineDirectory;

    int playerCount() const { return table.count(); }
    std::string enginePath(const char* file) const { return engineDirectory + file; }
    PlayerRecord& npc() { return table[currentIndex]; }
    const std::string& hostDirectory() const { return config.wyrmholdPath; }
};
