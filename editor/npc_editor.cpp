/*
 * Edits the NPCs among the host game's player records in memory and writes them back when the
 * sysop leaves. Opening keeps three things side by side: the decoded table, the file's bytes as
 * they were read, and for each record its original place. The key loop draws the current NPC and
 * changes the table, keeping the current record and its position among the NPCs in step. Saving
 * compares the file with the bytes kept and then writes the table, merges it with the game's
 * changes, or puts the NPCs in a file of their own.
 */
#include "npc_editor.h"

#include "colour_text.h"
#include "config_files.h"
#include "console.h"
#include "editor_run.h"
#include "game_rules.h"
#include "host_numbers.h"
#include "io_error.h"
#include "mail_files.h"
#include "journal.h"
#include "numbers.h"
#include "run_lock.h"
#include "text_file.h"
#include "widgets.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Written in the editor's directory when the edits cannot be merged into player.dat. It holds NPC
// records alone, so a record's place in it is not its player number.
const char* const setAsideFile = "npcedits.dat";

namespace {

// The experience one level is worth in the editor, by the higher of the two levels (index
// level - 2); the other stats move by the game's levelGains.
const std::array<std::int32_t, highestLevel - 1> levelExperience = {
    400, 600, 3000, 6000, 30000, 60000, 300000, 600000, 3000000, 6000000, 30000000};

// Indexed by the level minus the lowest value of its range, as are the two lists below, so each
// list needs a label for every value of its range, in rising order.
const char* const romanceLabels[] = {"Quasimodo",    "Grumwald", "Junkie",
                                     "Forrest Gump", "Brannoc",  "Casanova"};
const char* const bloodLabels[] = {"Placidon", "Bumblewit", "Achilles", "Cujo", "Dracula"};
const char* const talkativeLabels[] = {"Mime", "Gambler", "Glitterbop", "Lawyer", "Filibustro"};

// Drawing and key handling both go through this description, the member pointer telling which
// level of the record is meant.
struct Meter {
    std::int8_t PlayerRecord::*level;
    MeterRange range;
    const char* const* labels;
    int row;
    const char* caption;
    int labelColour;
    char up, down;
};

const std::array<Meter, 3> meters = {{
    {&PlayerRecord::romanceLevel, romanceRange, romanceLabels, 16,
     "Romance Level: ", colour::lightRed, ']', '['},
    {&PlayerRecord::bloodLevel, bloodRange, bloodLabels, 17, "Blood Level  : ", colour::lightRed,
     '}', '{'},
    {&PlayerRecord::talkativeLevel, talkativeRange, talkativeLabels, 18,
     "Talkative Lvl: ", colour::lightCyan, ')', '('},
}};

// An itemNumber is a number too, but it is limited to 1 to 15 and brings the item's name with it
// from a list file.
enum class FieldKind { text, number, itemNumber };

// The kind decides which pointers are set: text fields use text, the two others use number, and
// only item numbers have listFile and itemName. The rest are null and must not be followed.
struct NpcField {
    char key;
    int row;
    const char* label;
    FieldKind kind;
    std::string PlayerRecord::*text;
    std::int16_t PlayerRecord::*number;
    int blanksFrom; // trailing blanks: this minus the shown length (0: as many as digits)
    const char* listFile;
    std::string PlayerRecord::*itemName;
};

// Weapon and armor names are fields of their own beside the numbers. A name typed with key 6 or 8
// lasts until key 5 or 7 or a change of level takes one from the list again.
const std::array<NpcField, 9> fields = {{
    {'0', 5, "0. Name    : ", FieldKind::text, &PlayerRecord::name, nullptr, 64, nullptr, nullptr},
    {'1', 6, "1. Level   : ", FieldKind::number, nullptr, &PlayerRecord::level, 0, nullptr,
     nullptr},
    {'2', 7, "2. HP Max  : ", FieldKind::number, nullptr, &PlayerRecord::hitPointsMax, 5, nullptr,
     nullptr},
    {'3', 8, "3. Strength: ", FieldKind::number, nullptr, &PlayerRecord::strength, 5, nullptr,
     nullptr},
    {'4', 9, "4. Defense : ", FieldKind::number, nullptr, &PlayerRecord::defense, 5, nullptr,
     nullptr},
    {'5', 10, "5. Weapon #: ", FieldKind::itemNumber, nullptr, &PlayerRecord::weaponNumber, 3,
     "weapons.txt", &PlayerRecord::weaponName},
    {'6', 11, "6. Weapon  : ", FieldKind::text, &PlayerRecord::weaponName, nullptr, 64, nullptr,
     nullptr},
    {'7', 12, "7. Armor # : ", FieldKind::itemNumber, nullptr, &PlayerRecord::armorNumber, 3,
     "armor.txt", &PlayerRecord::armorName},
    {'8', 13, "8. Armor   : ", FieldKind::text, &PlayerRecord::armorName, nullptr, 64, nullptr,
     nullptr},
}};

// The labels above are 13 characters wide, so the values start in column 14; a longer label would
// be overwritten by its own field.
constexpr int fieldColumn = 14;

// The kind has to be tested first, as the pointer of the other sort is null.
std::string fieldValue(const PlayerRecord& npc, const NpcField& field) {
    return field.kind == FieldKind::text ? npc.*field.text : std::to_string(npc.*field.number);
}

// Joins the records at their fixed size in table order. With npcsOnly the humans are skipped and
// the later records close up: human, NPC, human, NPC gives two records, the second being the
// table's fourth.
std::vector<std::uint8_t> encodeTable(const PlayerTable& table, bool npcsOnly) {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, playerRecordSize> buffer;
    for (const PlayerRecord& record : table.records) {
        if (npcsOnly && !isNpc(record)) continue;
        encodePlayerRecord(record, buffer.data());
        bytes.insert(bytes.end(), buffer.begin(), buffer.end());
    }
    return bytes;
}

// Views the bytes as text without copying them; the vector has to live until the write returns.
void writeRecordFile(FileSystem& fs, const std::string& path,
                     const std::vector<std::uint8_t>& bytes) {
    replaceWholeFile(fs, path,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string playerFile(const EditorRun& run) {
    return playerFilePath(run.fs, run.hostDirectory());
}

// Record numbers start at 1, so record 3 begins after two record sizes. Neither length is checked
// here: the caller must have made sure that both files hold the record.
bool sameRecordBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                     int recordNumber) {
    std::size_t at = static_cast<std::size_t>(recordNumber - 1) * playerRecordSize;
    return std::memcmp(a.data() + at, b.data() + at, playerRecordSize) == 0;
}

// Takes the item's name from the list file's line n; a number without a line keeps the name.
void rereadItemName(EditorRun& run, PlayerRecord& npc, const NpcField& field) {
    // The list is read at each call, so a change made in the item editors shows without a restart.
    ItemNames names = loadItemNames(run.fs, run.editorPath(field.listFile));
    int n = npc.*field.number;
    if (n >= 1 && n <= bestItem) npc.*field.itemName = itemName(names, n);
}

// Names are chosen by level here, while raiseLevel and dropLevel move the item numbers one step
// themselves.
void setItemsOfLevel(PlayerRecord& npc, int level, const ItemNames& weapons,
                     const ItemNames& armors) {
    npc.weaponName = itemName(weapons, level);
    npc.armorName = itemName(armors, level);
}

} // namespace

// The position counted up to the last record is the number of all NPCs; an empty table gives 0.
int npcCount(const PlayerTable& table) {
    return npcPosition(table, table.count());
}

// Counts the NPCs from record 1 up to and including the given one. With human, NPC, human, NPC,
// record 4 has position 2; record 3, a human, gives 1. A number past the table's end counts the
// whole table.
int npcPosition(const PlayerTable& table, int recordNumber) {
    int position = 0;
    for (int r = 1; r <= recordNumber && r <= table.count(); ++r)
        if (isNpc(table[r])) ++position;
    return position;
}

// Returns false and changes nothing when the level is outside 1 to 11, so 12 is the highest level
// reached.
bool raiseLevel(PlayerRecord& npc, const ItemNames& weapons, const ItemNames& armors) {
    if (npc.level < 1 || npc.level > 11) return false;
    ++npc.level;
    // Taken after the level has gone up, so the index belongs to the new level: from 3 to 4 it is
    // 2, which adds 3000 experience.
    const std::size_t index = static_cast<std::size_t>(npc.level - 2);
    const LevelGain& gain = levelGains.at(index);
    addSaturated(npc.experience, levelExperience.at(index));
    // Hit points, strength and defense are 16-bit fields that the sysop can also set by hand to
    // large values, so the gains go through addSaturated rather than a plain addition.
    addSaturated(npc.hitPointsMax, gain.hitPointsMax);
    addSaturated(npc.strength, gain.strength);
    addSaturated(npc.defense, gain.defense);
    setItemsOfLevel(npc, npc.level, weapons, armors);
    addSaturated(npc.weaponNumber, 1);
    addSaturated(npc.armorNumber, 1);
    return true;
}

// The reverse of raiseLevel, for levels 2 to 12. Item names typed by hand do not come back after a
// raise and a drop, as both take the names from the lists.
bool dropLevel(PlayerRecord& npc, const ItemNames& weapons, const ItemNames& armors) {
    if (npc.level < 2 || npc.level > 12) return false;
    // Taken before the level goes down, so that a drop takes back what the raise to this level
    // gave: from 4 to 3 the index is 2 again, and 3000 experience goes.
    const std::size_t index = static_cast<std::size_t>(npc.level - 2);
    const LevelGain& gain = levelGains.at(index);
    addSaturated(npc.experience, -static_cast<long long>(levelExperience.at(index)));
    addSaturated(npc.hitPointsMax, -gain.hitPointsMax);
    addSaturated(npc.strength, -gain.strength);
    addSaturated(npc.defense, -gain.defense);
    --npc.level;
    setItemsOfLevel(npc, npc.level, weapons, armors);
    addSaturated(npc.weaponNumber, -1);
    addSaturated(npc.armorNumber, -1);
    return true;
}

// Returns false when no NPC is left. Current is then 0, which is no record, so the caller must not
// draw the screen again.
bool deleteCurrentNpc(NpcEditorState& state) {
    int removed = state.current;
    // The players behind move up one place; their mail and numbers follow them when the
    // table is saved (origins says where each record came from).
    state.table.records.erase(state.table.records.begin() + (removed - 1));
    // The table and origins run in parallel; erasing from one alone would send mail and numbers to
    // the wrong players at the save.
    state.origins.erase(state.origins.begin() + (removed - 1));
    // The nearest NPC before the gap is preferred. With NPC, human, NPC and the third deleted,
    // record 2 is passed over and record 1 becomes current.
    for (int r = removed - 1; r >= 1; --r)
        if (isNpc(state.table[r])) {
            state.current = r;
            state.position = npcPosition(state.table, r);
            return true;
        }
    // Starts at the removed number itself, since the record that followed has moved into that
    // place.
    for (int r = removed; r <= state.table.count(); ++r)
        if (isNpc(state.table[r])) {
            state.current = r;
            state.position = npcPosition(state.table, r);
            return true;
        }
    state.current = state.position = 0;
    return false;
}

namespace {

// Writes the table as player.dat, then takes the mail files and the numbers that name
// players by place along with the records deleted since the file was opened: only once the
// records are in their new places, so a save that never happens moves nothing. Those writes
// are one change, recorded before the first: a kill between them is finished by the next
// save or night.
void writeTableAndMoveMail(EditorRun& run, PlayerTable table, const NpcEditorState& state) {
    // The first argument is the number of records in the file as opened, not in the table: deleted
    // records have no entry in origins and are found by comparing with that count.
    Renumbering renumbering =
        renumberingOf(static_cast<int>(state.loadedBytes.size() / playerRecordSize), state.origins);
    // Must come before the encoding, or the old numbers would be written. The table is this
    // function's own copy, so the editor's state keeps the numbers it was opened with.
    renumberLovers(table.records, renumbering);
    std::vector<std::uint8_t> bytes = encodeTable(table, false);
    // The player file stands first in the list; the writes that follow from the renumbering are
    // added behind it.
    std::vector<WholeFileWrite> writes = {
        {playerFile(run), std::string(bytes.begin(), bytes.end())}};
    for (WholeFileWrite& write : hostFileWritesFor(run.fs, run.hostDirectory(), renumbering))
        writes.push_back(std::move(write));
    // A single write cannot be left half done between files, so it needs no record. With more, the
    // record goes in the editor's directory, where the next save looks for it.
    if (writes.size() == 1)
        applyWholeFileWrite(run.fs, writes.front());
    else
        makeRecordedWrites(run.fs, run.editorPath(saveRecordFile), run.hostDirectory(), writes);
}

} // namespace

// The order is the point: take the locks, check for links, finish a stopped save, and only then
// read the file and decide. Returns whether the table was written, merged or set aside.
NpcSaveOutcome saveNpcEdits(EditorRun& run, const NpcEditorState& state) {
    // A night under way writes the whole file at its end: the save waits for it, and then
    // finds the file changed like any other write of the game's.
    auto waiting = [&](const std::string& holder) {
        run.console.writeLine();
        run.console.writeLine("Waiting for " + holder + " to finish before saving...");
        // Flushed so that the message is on the screen during the wait and not after it.
        run.console.flush();
    };
    // Kept in a local variable until the function returns, so that comparing and writing happen
    // under the same lock.
    RunLock lock = takeRunLock(run.editorDirectory, "brevedit", waiting);
    std::string path = playerFile(run);
    lockGameDirectory(lock, run.hostDirectory(), waiting);
    // The save writes player.dat and moves mail files: another user's link under one of those
    // names stops it before the first write.
    auto saved = [](const std::string& name) {
        // Names are compared without regard to letter case, so "PLAYER.DAT" and "player.dat" are
        // both covered.
        return isMailFileName(name) || ::strcasecmp(name.c_str(), "player.dat") == 0 ||
               ::strcasecmp(name.c_str(), "marrage.dat") == 0;
    };
    for (const std::string& link : foreignLinksIn(run.fs, run.hostDirectory(), saved))
        refuseForeignLink(run.fs, "open", link);
    // A save stopped part way is finished first: its mail goes to the players it was for.
    finishStoppedSave(run.fs, run.editorPath(saveRecordFile), run.editorDirectory,
                      run.hostDirectory());
    // Read after the stopped save has been finished, because that may itself write the player
    // file; the comparison has to see the result.
    std::vector<std::uint8_t> now;
    bool present = fileExists(run.fs, path);
    if (present) {
        std::string bytes = readWholeFile(run.fs, path);
        now.assign(bytes.begin(), bytes.end());
    }
    // Byte for byte as it was opened: nobody else has written, so the edited table can replace the
    // whole file. A file that is gone fails this test and the merge test, and the NPCs are set
    // aside.
    if (present && now == state.loadedBytes) {
        writeTableAndMoveMail(run, state.table, state);
        return NpcSaveOutcome::written;
    }
    // The host game wrote the file meanwhile. With the same records in the same places and
    // no NPC touched, the humans are taken as they are now and the NPCs as edited.
    int loadedCount = static_cast<int>(state.loadedBytes.size() / playerRecordSize);
    // Another size means records were added or removed, and a record number would no longer mean
    // the same player in both.
    bool mergeable = present && now.size() == state.loadedBytes.size();
    // Only records that were NPCs at opening are compared. With human, NPC, human, new bytes in
    // record 1 or 3 still allow a merge, while a single changed byte in record 2 rules it out.
    for (int r = 1; mergeable && r <= loadedCount; ++r) {
        PlayerRecord loaded = decodePlayerRecord(
            state.loadedBytes.data() + static_cast<std::size_t>(r - 1) * playerRecordSize);
        if (isNpc(loaded) && !sameRecordBytes(now, state.loadedBytes, r)) mergeable = false;
    }
    if (mergeable) {
        PlayerTable merged = state.table;
        auto bytes = [](const std::vector<std::uint8_t>& file) {
            return std::string_view(reinterpret_cast<const char*>(file.data()), file.size());
        };
        // Deletions may have moved the table's records, so origins is passed along to tell which
        // record of the file each one came from.
        takeRecordsAsNow(merged, state.origins, bytes(state.loadedBytes), bytes(now));
        writeTableAndMoveMail(run, std::move(merged), state);
        return NpcSaveOutcome::merged;
    }
    // Neither player.dat nor the mail files are written on this way out; the edits survive in the
    // set-aside file alone.
    writeRecordFile(run.fs, run.editorPath(setAsideFile), encodeTable(state.table, true));
    return NpcSaveOutcome::setAside;
}

namespace {

// Takes the state unprotected because drawing can change it: a meter outside its range is put
// right in the table, and the repaired value is saved with the rest.
void drawNpcScreen(EditorRun& run, NpcEditorState& state) {
    Console& console = run.console;
    PlayerRecord& npc = state.table[state.current];
    console.flushKeyboard();
    console.setBackground(0);
    console.clearScreen();
    console.setTextColour(colour::white);
    console.write("NPC Editor...");
    console.gotoXY(1, 3);
    console.setTextColour(colour::lightBlue);
    console.write("NPC (" + std::to_string(state.position) + " of " +
                  std::to_string(npcCount(state.table)) + ")");
    auto line = [&](int row, const std::string& label, const std::string& value) {
        console.gotoXY(1, row);
        console.setTextColour(colour::lightCyan);
        console.write(label);
        console.setTextColour(colour::lightGreen);
        console.write(value);
    };
    for (const NpcField& field : fields)
        line(field.row, field.label, fieldValue(npc, field));
    line(14, "9. Alive?  : ", npc.dead == 0 ? "Yes" : "No ");
    line(15, "A. Sex?    : ", npc.sex == maleSex ? "Male  " : "Female");
    for (const Meter& meter : meters) {
        std::int8_t& level = npc.*meter.level;
        // A meter out of its range shows, and from now on holds, its lowest value.
        repairMeter(level, meter.range);
        console.gotoXY(1, meter.row);
        console.setTextColour(colour::yellow);
        console.write(meter.caption);
        console.setTextColour(meter.labelColour);
        // The repair above must come first: it keeps this index inside the list, the lowest value
        // giving label 0.
        console.write(meter.labels[level - meter.range.lowest]);
    }
    console.gotoXY(1, 19);
    console.writeLine();
    console.setTextColour(colour::lightMagenta);
    console.writeLine(" (+) Raise 1 Level   (-) Drop 1 Level    (>) Next NPC         (<) Prev NPC");
    console.writeLine(" (D) Delete Player   (I) Insert Player   (S) Search for NPC   (Q) Quit");
    console.writeLine();
    console.writeLine(" (]/[) Inc/Dec Romance     (}/{) Inc/Dec Blood     [)/(] Inc/Dec Talkative");
    console.writeLine();
}

// Draws nothing back itself after a change; the key loop draws the whole screen anew from the
// record.
void editField(EditorRun& run, PlayerRecord& npc, const NpcField& field) {
    Console& console = run.console;
    std::string shown = fieldValue(npc, field);
    int length = static_cast<int>(shown.size());
    // A limit of 5 and the value 120 leave 2 blanks, and a name of 7 characters leaves 57. The
    // level, with 0, gets as many blanks as it has digits.
    int trailing = field.blanksFrom == 0 ? length : field.blanksFrom - length;
    int erase = field.kind == FieldKind::text ? 64 : 4;
    FieldEntry entry = editInPlace(console, fieldColumn, field.row, shown, trailing, erase);
    console.setTextColour(colour::lightGreen);
    console.setBackground(0);
    if (field.kind == FieldKind::text) {
        // An empty entry keeps the old text, so a name cannot be blanked here; a longer one is cut
        // to 20 characters.
        if (entry.made && !entry.text.empty()) npc.*field.text = cutText(entry.text, 20);
        return;
    }
    std::optional<std::int16_t> value = signed16Entry(entry.made ? entry.text : "");
    // 16 or 0 is dropped here and then treated like text that is no number: the record keeps its
    // old item number.
    if (value && field.kind == FieldKind::itemNumber && (*value < 1 || *value > 15)) value.reset();
    if (value) {
        npc.*field.number = *value;
    } else {
        console.gotoXY(1, field.row + 1);
        console.writeLine("Invalid Numeric Format");
    }
    // Also done after a refused number: the name is then taken again for the number that was kept.
    if (field.kind == FieldKind::itemNumber) rereadItemName(run, npc, field);
}

// Keys 9 and A: a question on blue in the field's place, one key, Enter keeps the value.
void askFlag(Console& console, int row, const char* question, char yesKey, std::uint8_t& flag,
             bool flagOnYes) {
    console.gotoXY(fieldColumn, row);
    console.setBackground(1);
    console.setTextColour(colour::yellow);
    console.write(question);
    int key = console.readKey();
    while (!isEnter(key) && !isTextKey(key))
        key = console.readKey();
    if (!isEnter(key)) {
        console.write(std::string(1, static_cast<char>(key)));
        // Any text key other than the yes key counts as no; there is no second question.
        bool yes = upperKey(key) == yesKey;
        // The byte is set to 5 when the answer matches flagOnYes. Alive passes false for the dead
        // flag, so Y gives 0 and N gives 5; Sex passes true, so F gives 5 and M gives 0.
        flag = yes == flagOnYes ? 5 : 0;
    }
    console.setBackground(0);
}

// Looks from record 1 each time, so repeating a search finds the same first match. The text may
// stand anywhere in the name, but upper and lower case must agree. Without a match the current NPC
// stays.
void searchByName(EditorRun& run, NpcEditorState& state) {
    Console& console = run.console;
    console.setTextColour(colour::white);
    std::string wanted = promptLine(console, "Search for Name: ");
    if (!wanted.empty())
        for (int r = 1; r <= state.table.count(); ++r)
            if (isNpc(state.table[r]) && state.table[r].name.find(wanted) != std::string::npos) {
                state.current = r;
                state.position = npcPosition(state.table, r);
                return;
            }
    pauseForMore(console, {"NPC Not Found"});
}

// The step must be 1 or -1, as it moves both the record number and the position. With NPCs at
// records 2 and 5, going forward from 2 passes 3 and 4, stops at 5 and makes the position 2.
void moveToNpc(NpcEditorState& state, int step) {
    // This is the number of NPCs, which is also the last position: there is no wrapping round at
    // either end.
    int next = npcCount(state.table);
    if ((step > 0 && state.position >= next) || (step < 0 && state.position <= 1)) return;
    for (int r = state.current + step; r >= 1 && r <= state.table.count(); r += step)
        if (isNpc(state.table[r])) {
            state.current = r;
            state.position += step;
            return;
        }
}

void insertCopy(EditorRun& run, NpcEditorState& state) {
    if (state.table.count() >= npcEditorCapacity) {
        pauseForMore(run.console, {"The player file is full: it holds " +
                                   std::to_string(npcEditorCapacity) + " records already!"});
        return;
    }
    // Added at the end so that no existing record changes its number and no mail has to move. The
    // current record is an NPC, so the copy is one too.
    state.table.records.push_back(state.table[state.current]);
    // Real origins start at 1; 0 marks a record that was not in the file as opened.
    state.origins.push_back(0);
    state.current = state.table.count();
    state.position = npcCount(state.table);
}

// Written and merged saves pass in silence; only a set-aside one needs the sysop to act.
void reportSave(EditorRun& run, NpcSaveOutcome outcome) {
    if (outcome != NpcSaveOutcome::setAside) return;
    pauseForMore(run.console,
                 {"PLAYER.DAT gained or lost players while you edited it (someone was in the",
                  "game), so it was left as it is now. Your NPCs were saved to " +
                      run.editorPath(setAsideFile) + "."});
}

} // namespace

// On false the caller must leave without using the state, which may be only partly filled. On true
// there is at least one NPC and current points to the first.
bool openNpcEditor(EditorRun& run, NpcEditorState& state) {
    Console& console = run.console;
    std::string path = playerFile(run);
    if (!fileExists(run.fs, path)) {
        console.writeLine("PLAYER.DAT does not exist!");
        return false;
    }
    state.table.records = readPlayerFile(run.fs, run.hostDirectory());
    if (state.table.count() > npcEditorCapacity) {
        pauseForMore(console, {"PLAYER.DAT holds " + std::to_string(state.table.count()) +
                                   " records; the NPC editor can hold " +
                                   std::to_string(npcEditorCapacity) + ".",
                               "Nothing was changed."});
        return false;
    }
    // The bytes are kept beside the decoded table because the save compares the file with them and
    // decodes the original records from them.
    std::string loaded = readWholeFile(run.fs, path);
    state.loadedBytes.assign(loaded.begin(), loaded.end());
    // At opening each record is its own origin: 1, 2, 3 and so on. Deleting and inserting then
    // keep this list in step with the table.
    state.origins.clear();
    for (int r = 1; r <= state.table.count(); ++r)
        state.origins.push_back(r);
    if (npcCount(state.table) == 0) {
        pauseForMore(console, {"You have no NPCs!!!"});
        return false;
    }
    // On-line records bring a warning, not a refusal, as the save can take the humans' newer
    // records from the file.
    std::vector<int> online = onlineRecords(state.table);
    if (!online.empty()) {
        std::vector<std::string> warning;
        for (int r : online)
            warning.push_back("Warning: record " + std::to_string(r) + " (" + state.table[r].name +
                              ") is marked on-line; a player may be in the game now.");
        warning.push_back("Changes the game makes to human players meanwhile are kept on Q.");
        pauseForMore(console, warning);
    }
    // Needs no end test because the count above has shown that there is an NPC to find.
    for (state.current = 1; !isNpc(state.table[state.current]); ++state.current) {
    }
    state.position = 1;
    return true;
}

// All changes stay in memory until Q or until the last NPC is deleted; those are the two places
// that save.
void runNpcEditor(EditorRun& run) {
    Console& console = run.console;
    NpcEditorState state;
    if (!openNpcEditor(run, state)) return;
    for (;;) {
        drawNpcScreen(run, state);
        // Taken anew on each pass: inserting or deleting can move the records in memory, and a
        // reference kept from before would then be invalid.
        PlayerRecord& npc = state.table[state.current];
        int key = readCommandKey(console, true);
        // One key is offered to the meters, then to the fields, then to the switch, with no early
        // exit. The three sets of keys must therefore stay apart, or a single press would do two
        // things.
        for (const Meter& meter : meters) {
            std::int8_t& level = npc.*meter.level;
            if (key == meter.up && level < meter.range.highest) ++level;
            if (key == meter.down && level > meter.range.lowest) --level;
        }
        for (const NpcField& field : fields)
            if (key == field.key) editField(run, npc, field);
        switch (key) {
        case '9':
            askFlag(console, 14, "Player Alive? [Y/N]", 'Y', npc.dead, false);
            break;
        case 'A':
            askFlag(console, 15, "Player Sex? [M/F]", 'F', npc.sex, true);
            break;
        case '+':
            // Both name lists are read at the key press. At level 12 raiseLevel changes nothing,
            // and the screen is simply drawn again.
            raiseLevel(npc, loadItemNames(run.fs, run.editorPath("weapons.txt")),
                       loadItemNames(run.fs, run.editorPath("armor.txt")));
            break;
        case '-':
            dropLevel(npc, loadItemNames(run.fs, run.editorPath("weapons.txt")),
                      loadItemNames(run.fs, run.editorPath("armor.txt")));
            break;
        case '>':
            moveToNpc(state, 1);
            break;
        case '<':
            moveToNpc(state, -1);
            break;
        case 'S':
            searchByName(run, state);
            break;
        case 'I':
            insertCopy(run, state);
            break;
        case 'D':
            // With no NPC left there is nothing to draw or select, so the table is saved at once,
            // without waiting for Q, and the editor closes.
            if (!deleteCurrentNpc(state)) {
                reportSave(run, saveNpcEdits(run, state));
                pauseForMore(console, {"You have no NPCs!!!"});
                return;
            }
            break;
        case 'Q':
            reportSave(run, saveNpcEdits(run, state));
            return;
        }
    }
}
