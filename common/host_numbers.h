#pragma once
// Player numbers kept outside a player's own record (a lover, the barmaid's husband, the
// sender of a letter) name the player by place in player.dat. When records leave the file
// and the ones behind move up, every such number moves with its player, and a number that
// named a player who left names nobody.

#include "player_record.h"
#include "text_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The sender number written for a player who left: player 999 is beyond any player file (its
// count is 8 bits), so mail reading never answers it.
constexpr int senderWhoLeft = 999;

// How the records of a table of oldCount records are placed afterwards.
struct Renumbering {
    int oldCount = 0;
    std::vector<int> origins; // origins[p - 1]: the former record now at place p; 0 for one new
    std::vector<int> places;  // places[r]: where former record r (1 to oldCount) went; 0: it left
};

// From the former record at each new place.
Renumbering renumberingOf(int oldCount, const std::vector<int>& origins);
// The records listed leave; the others keep their order.
Renumbering renumberingWithout(int oldCount, const std::vector<int>& removedRecords);
// False when every record keeps its place (records may be added behind the old ones).
bool movesAnyRecord(const Renumbering& renumbering);
// The record number that names the same player afterwards: 0 for a player who left; a
// number outside the old table is kept as it is.
int renumberedRecord(const Renumbering& renumbering, int recordNumber);

// loverNumber of every record.
void renumberLovers(std::vector<PlayerRecord>& records, const Renumbering& renumbering);
// marrage.dat's content with its player number moved along; none when nothing changes.
std::optional<std::string> renumberedBarmaidFile(std::string_view bytes,
                                                 const Renumbering& renumbering);
// A mail file's content with its sender numbers moved along; none when nothing changes.
std::optional<std::string> renumberedMail(std::string_view bytes, const Renumbering& renumbering);

// Everything in the host game's directory that goes with the records' new places, in the
// order to be made: marrage.dat, then each place's mail file (the mail of the record now
// there, its senders renumbered; none when it had none), then the removal of the mail files
// of the places left empty at the end. Files that stay as they are are not listed.
std::vector<WholeFileWrite> hostFileWritesFor(FileSystem& fs, const std::string& hostDirectory,
                                              const Renumbering& renumbering);
