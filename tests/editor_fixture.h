#pragma once
// A scratch installation for the editor's screens: an editor directory with brevock.cfg and
// the item lists, a host directory for player.dat and the mail files, and an in-memory
// console.

#include "console.h"
#include "editor_run.h"
#include "io_error.h"
#include "memory_file_system.h"
#include "player_record.h"
#include "test_support.h"

#include <string>
#include <vector>

struct EditorFixture {
    EditorFixture();
    // Writes the records as player.dat in the host directory.
    void writePlayers(const std::vector<PlayerRecord>& records) const;
    std::vector<PlayerRecord> players() const;
    std::string file(const std::string& name) const { return run.editorPath(name); }
    std::vector<std::string> lines(const std::string& name) const;
    // Every row of the screen that holds text, trimmed on the right.
    std::string screenText() const;

    // The run lock is taken on the disk, in the editor's directory: the folder is real, and
    // holds nothing else; every other file is in memory.
    ScratchFolder folder;
    mutable MemoryFileSystem disk; // the test's files, read from const helpers too
    std::string host;
    ScreenConsole console;
    EditorRun run{console, disk, {}, ""};
};

// An NPC or a human with a few distinct values, for the NPC editor's files.
PlayerRecord editorNpc(const std::string& name, int level);
PlayerRecord editorHuman(const std::string& name);
