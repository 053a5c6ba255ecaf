#include "activities.h"
#include "colour_text.h"
#include "engine_run.h"
#include "io_error.h"
#include "new_npc.h"
#include "journal.h"
#include "numbers.h"
#include "text_file.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

const char* const staggerList = "stagger.dat";
const char* const staggerCopy = "temp.fil";

} // namespace

void addStaggeredNpcs(EngineRun& run) {
    const Date& date = run.date;
    // A run of tonight that was stopped after its arrivals has made them already.
    if (run.arrivalsMadeOn == date.year * 10000LL + date.month * 100 + date.day) return;
    if (!fileExists(run.fs(), run.enginePath(staggerList))) return;
    TextReader list(readTextLines(run.fs(), run.enginePath(staggerList)));
    // A count line holds a whole number as its first word ("3" or "3 days"); anything else
    // means the list is not ours to consume.
    std::optional<long long> days = firstWordNumber(list.next());
    if (!days) return;
    std::optional<long long> npcs = firstWordNumber(list.next());
    if (!npcs) return;

    // The day count is typed by the sysop and never checked: 300 days must not wrap to 44,
    // and 0 days would divide by zero, so it means "all of them tonight".
    std::uint8_t daysLeft = saturated<std::uint8_t>(*days);
    if (daysLeft == 0) daysLeft = 1;
    std::uint8_t npcsLeft = saturated<std::uint8_t>(*npcs);
    int todayCount = daysLeft == 1 ? npcsLeft : npcsLeft / daysLeft;

    const std::string& directory = run.hostDirectory();
    std::string arrivals;
    // Pairs taken off the front of the list tonight; restFrom is the first line left.
    int consumed = 0;
    std::size_t restFrom = list.position();
    if (todayCount > 0) {
        std::vector<PlayerRecord> records = readPlayerFile(run.fs(), directory);
        int room = std::max(0, newNpcRecordLimit - static_cast<int>(records.size()));
        NewNpcGear gear = loadNewNpcGear(run.fs(), run.engineDirectory);
        // Like every new record, the first one is built over the last record of the file.
        PlayerRecord buffer = records.back();
        std::array<std::uint8_t, playerRecordSize> bytes;
        for (; consumed < todayCount; ++consumed) {
            std::size_t pairStart = list.position();
            std::string name = list.next();
            // A blank line, or a pair the list promised but does not hold, adds nobody.
            bool adds = !cutText(name, recordLayout::nameMax).empty();
            // Past the limit the engine would refuse every later night: the NPC waits.
            if (adds && room == 0) {
                restFrom = pairStart;
                break;
            }
            run.console.setTextColour(colour::lightCyan);
            std::string sexLine = list.next();
            restFrom = list.position();
            if (!adds) continue;
            setNewNpcFields(buffer, name, sexFromLine(sexLine), run.dayNumber, gear, run.random);
            encodePlayerRecord(buffer, bytes.data());
            arrivals.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            --room;
        }
    }

    int waiting = todayCount - consumed;
    if (waiting > 0)
        run.console.writeLine("Staggered arrivals: " + std::to_string(waiting) +
                              (waiting == 1 ? " NPC waits" : " NPCs wait") +
                              " for a later night (PLAYER.DAT is full at " +
                              std::to_string(newNpcRecordLimit) + " records)");
    std::vector<std::string> rest(list.lines().begin() + std::min(restFrom, list.lines().size()),
                                  list.lines().end());
    if (rest.empty()) rest.push_back("");
    std::vector<std::string> lines = {std::to_string(std::max(daysLeft - 1, 1)),
                                      std::to_string(npcsLeft - consumed)};
    lines.insert(lines.end(), rest.begin(), rest.end());
    bool listStays = daysLeft > 1 || waiting > 0;
    std::optional<std::string> newList;
    if (listStays) newList = joinTextLines(lines);
    // The records go in with one write, and the list follows; a kill between the two is
    // finished by the next run instead of adding the same NPCs twice.
    std::string playerPath = playerFilePath(run.fs(), directory);
    noteArrivals(run.nightRecord, playerPath, run.fs().status(playerPath).size, arrivals,
                 run.enginePath(staggerList), newList,
                 date.year * 10000LL + date.month * 100 + date.day);
    if (!arrivals.empty()) appendToFile(run.fs(), playerPath, arrivals, false);

    if (listStays) {
        writeTextLines(run.fs(), run.enginePath(staggerCopy), rest);
        writeTextLines(run.fs(), run.enginePath(staggerList), lines);
        noteArrivalsDone(run.nightRecord);
        return;
    }

    run.console.writeLine("DAYS = 1");
    try {
        run.console.readLine();
    } catch (const EndOfInput&) {
        // Nobody at the keyboard (the nightly batch): the night goes on.
    }
    removeFile(run.fs(), run.enginePath(staggerList));
    noteArrivalsDone(run.nightRecord);
}
