#pragma once
// The run-wide state of one engine night, owned by main and passed to every step.

#include "clock.h"
#include "config_files.h"
#include "console.h"
#include "file_system.h"
#include "held_file_system.h"
#include "io_error.h"
#include "journal.h"
#include "journal_disk.h"
#include "mailbox_progress.h"
#include "message_files.h"
#include "monster_file.h"
#include "news_and_bars.h"
#include "night_events.h"
#include "numbers.h"
#include "player_record.h"
#include "random.h"
#include "recording_file_system.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

// One of the host game's phrase files (normsay.dat, goodsay.dat, badsay.dat).
struct PhraseList {
    long long count = 0;              // the number on line 2
    std::vector<std::string> phrases; // lines 3 on; phrase r is phrases[r - 1]
};

// Files read once a night, at their first use, so that thousands of fights do not reopen
// them; a missing file still stops the run where it is first needed.
struct NightFiles {
    std::optional<std::vector<Monster>> monsters;  // lenemy.dat, every whole record
    std::map<std::string, PhraseList> phraseLists; // by file name
    std::optional<ItemNames> weaponNames;          // weapons.txt
    std::optional<ItemNames> armorNames;           // armor.txt
    std::optional<PhraseFile> barPhrases;          // phrases.txt
    std::optional<ReplyTable> replyTable;          // aireply.cfg
    // The pair of replyTable whose keyword each line of the night's notes holds (-1: none):
    // replies quote the notes they answer, so the same lines come back all night.
    std::unordered_map<std::string, int> keywordInLine;
    std::optional<RandomMail> randomMail;       // aimail.cfg
    std::optional<AttachedTexts> attachedTexts; // attached.cfg
};

// What the night adds to settings of brevock.cfg (the file itself is never rewritten): the
// forest turns of event 8 and the bloodthirsty growth of the player fights.
struct NightGrowth {
    long long forestFightsPerDay = 0;
    long long levelRange = 0;
    long long playerFightsPerDay = 0;
};

// A setting with the night's growth, held in 8 bits like the file's.
inline int grownSetting(std::uint8_t setting, long long growth) {
    return saturated<std::uint8_t>(setting + growth);
}

// The NPC whose day is being played.
struct NpcTurn {
    int record = 0;     // its record number
    bool alive = false; // false once it has died today
};

// The files of a night, built once before it starts: the back-end; over it the journal's
// recording layer, which passes every change straight through until the night begins; and,
// where the changes are held, the layer that keeps the NPCs' days in memory while they are
// played and writes them at the end of the night (or of a day, when much is held): one
// append or rewrite per file. Not held where a change costs nothing anyway (a simulation's
// copy in memory), nor noted where nobody takes the night back (a simulation: a stopped one
// ends, and noting would cost a year of nights a third of its time and copies of every
// mailbox).
struct NightStack {
    enum class Kind { onDisk, inMemory };
    NightStack(JournalDisk& backEnd, const std::string& engineDirectory, Kind where = Kind::onDisk)
        : disk(backEnd), kind(where), recording(backEnd, where == Kind::onDisk ? &record : nullptr),
          notes(engineDirectory) {
        if (where == Kind::onDisk) {
            held.emplace(recording, &notes);
            held->stopHolding();
        }
    }
    NightStack(const NightStack&) = delete;
    NightStack& operator=(const NightStack&) = delete;
    FileSystem& top() { return held ? static_cast<FileSystem&>(*held) : recording; }

    // A night in memory (a simulation's) is never taken back: it keeps no record.
    bool keepsRecord() const { return kind == Kind::onDisk; }

    JournalDisk& disk;
    Kind kind;
    NightRecord record;
    RecordingFileSystem recording;
    EmptiedMailboxNotes notes;
    std::optional<HeldFileSystem> held;
};

struct EngineRun {
    // A run that plays no night (a check, a test of one step): it writes straight to files.
    EngineRun(Console& screen, Random& draws, FileSystem& direct, NightEvents& nightEvents,
              Clock& clock)
        : console(screen), random(draws), files(direct), events(nightEvents),
          date(dateAt(clock.now())) {}
    // The same straight on a back-end, which a stopped night is taken back or finished on.
    EngineRun(Console& screen, Random& draws, JournalDisk& direct, NightEvents& nightEvents,
              Clock& clock)
        : console(screen), random(draws), files(direct), directDisk(&direct), events(nightEvents),
          date(dateAt(clock.now())) {}
    // A night's run, writing through its stack.
    EngineRun(Console& screen, Random& draws, NightStack& night, NightEvents& nightEvents,
              Clock& clock)
        : console(screen), random(draws), files(night.top()), stack(&night),
          nightRecord(&night.record), events(nightEvents), date(dateAt(clock.now())) {}

    Console& console;
    Random& random;
    FileSystem& files;                 // what the run reads and writes through
    NightStack* stack = nullptr;       // the night's layers under files; none outside a night
    JournalDisk* directDisk = nullptr; // outside a night: files, when it is a back-end
    // The night's record, for the notes that go with a change: they do nothing until it begins.
    NightRecord* nightRecord = nullptr;
    // The run's lock, which takes the game's directory too once brevock.cfg names it.
    class RunLock* runLock = nullptr;
    NightEvents& events; // the status screen, and whoever else counts the night
    EngineConfig config;
    LogSwitches logSwitches;
    PopupTexts popupTexts;
    PlayerTable table;
    NpcTurn turn;
    std::int16_t dayNumber = 0; // the host game's day, from time.dat
    bool barmaidTaken = false;
    NightFiles nightFiles;
    NightGrowth growth;
    // Read once per run, so a night that crosses midnight stamps the guard, makes the
    // arrivals and keeps its record under one date.
    Date date;
    // The date (yyyymmdd) of arrivals a stopped night made and kept, so tonight's are not
    // made twice.
    long long arrivalsMadeOn = 0;
    // The body of the note last answered, quoted in its replies; temp.fil gets it once, at
    // the end of the night, instead of a rewrite for every note.
    std::optional<std::vector<std::string>> quotedNote;
    // Lines told on standard error that did not stop the run, for the log.
    std::vector<std::string> notices;

    // The engine's own directory ("" for the current one, else ending in "/"): brevock.cfg,
    // the other settings files, stagger.dat and the scratch file live there.
    std::string engineDirectory;

    int playerCount() const { return table.count(); }
    // The settings that grow during the night, as they stand now.
    int forestFightsPerDay() const {
        return grownSetting(config.forestFightsPerDay, growth.forestFightsPerDay);
    }
    int levelRange() const { return grownSetting(config.levelRange, growth.levelRange); }
    int playerFightsPerDay() const {
        return grownSetting(config.playerFightsPerDay, growth.playerFightsPerDay);
    }
    std::string enginePath(const char* file) const { return engineDirectory + file; }
    FileSystem& fs() const { return files; }
    // The back-end under the night's layers, for what the record must not hear of.
    FileSystem& backEnd() const { return stack != nullptr ? stack->disk : files; }
    // The back-end the journal takes a stopped night back or finishes it on; IoError-free
    // logic error for a run without one (a test of one step through another layer).
    JournalDisk& journalDisk() const {
        if (stack != nullptr) return stack->disk;
        if (directDisk == nullptr) throw std::logic_error("a run without a back-end of its own");
        return *directDisk;
    }
    // Where a mailbox's progress is written while an NPC reads it: none while the night holds
    // its changes (their write notes the mailboxes it empties), else through the journal.
    ProgressFiles* mailboxProgress() const {
        if (stack == nullptr) return directDisk;
        if (stack->held && stack->held->holdsChanges()) return nullptr;
        return &stack->recording;
    }
    PlayerRecord& npc() { return table[turn.record]; }
    const std::string& hostDirectory() const { return config.wyrmholdPath; }
};

// The record of a sender's player number, or 0 when the number names no record: mail only
// goes back to a player who is there.
inline int senderRecord(const EngineRun& run, int senderNumber) {
    int record = senderNumber + 1;
    return record >= 1 && record <= run.playerCount() ? record : 0;
}

// A line on standard error that does not stop the run (a stopped night taken back, a late
// warning); the log gets it too.
inline void reportNotice(EngineRun& run, const std::string& text) {
    run.notices.push_back(text);
    reportLine("brevock", text);
}
