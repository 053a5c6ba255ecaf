#pragma once
// The NPC editor: the NPC records of player.dat, one screen each, written back on Q.

#include "player_record.h"

#include <string>
#include <vector>

struct EditorRun;
struct ItemNames;

constexpr int npcEditorCapacity = 150;
// Where the edited NPCs go when player.dat changed under the editor in a way that cannot be
// merged.
extern const char* const setAsideFile;

struct NpcEditorState {
    PlayerTable table;
    // For each record, its place in player.dat as it was opened; 0 for a copy made here.
    std::vector<int> origins;
    std::vector<std::uint8_t> loadedBytes; // player.dat as it was opened
    int current = 0;                       // record number of the NPC shown
    int position = 0;                      // 1 for the first NPC in file order, ...
};

int npcCount(const PlayerTable& table);
// The NPC position of record r: how many NPCs stand from the first record up to it.
int npcPosition(const PlayerTable& table, int recordNumber);

// One level up or down with the table's amounts and the item names of the new level; false
// (nothing changed) outside 1 to 12 or at the top or bottom.
bool raiseLevel(PlayerRecord& npc, const ItemNames& weapons, const ItemNames& armors);
bool dropLevel(PlayerRecord& npc, const ItemNames& weapons, const ItemNames& armors);

// Removes the current record from the table and shows the nearest NPC: the one before, else
// the one after. False when no NPC remains. The mail files move on the save that writes
// player.dat; nothing moves when the edits are set aside or never saved.
bool deleteCurrentNpc(NpcEditorState& state);

enum class NpcSaveOutcome { written, merged, setAside };
// Q: writes player.dat unless the host game changed it meanwhile in a way that cannot be
// merged; then the NPCs go to setAsideFile in the editor's directory instead. A written
// player.dat is followed by the mail files and stored player numbers of deleted records.
NpcSaveOutcome saveNpcEdits(EditorRun& run, const NpcEditorState& state);

// Loads player.dat for the editor; false, after its message, when there is nothing to edit.
bool openNpcEditor(EditorRun& run, NpcEditorState& state);
void runNpcEditor(EditorRun& run);
