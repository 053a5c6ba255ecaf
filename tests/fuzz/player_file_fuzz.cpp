// player.dat as the host game or a damaged disk may leave it: every load either refuses it
// or gives records that go back to the file unchanged.

#include "fuzz_support.h"
#include "player_record.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFiles files;
    files.write("player.dat", data, size);
    refusingBadInput([&] {
        std::vector<PlayerRecord> records = readPlayerFile(files.disk, files.folder);
        if (records.size() * playerRecordSize != size) std::abort();
        // A length byte past its text's maximum is written back as the maximum; after that
        // a record goes back and forth unchanged.
        std::uint8_t once[playerRecordSize], twice[playerRecordSize];
        for (const PlayerRecord& record : records) {
            encodePlayerRecord(record, once);
            encodePlayerRecord(decodePlayerRecord(once), twice);
            if (std::memcmp(once, twice, playerRecordSize) != 0) std::abort();
        }
        PlayerTable table = loadPlayerTable(files.disk, files.folder);
        for (int record : onlineRecords(table))
            if (table[record].onlineNow == 0) std::abort();
        loadRankingTable(files.disk, files.folder);
    });
    return 0;
}
