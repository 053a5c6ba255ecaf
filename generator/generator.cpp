#include "generator.h"

#include "config_files.h"
#include "console.h"
#include "game_day_files.h"
#include "io_error.h"
#include "new_npc.h"
#include "player_record.h"
#include "random.h"
#include "run_lock.h"
#include "text_file.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int recordLimit = newNpcRecordLimit;

const char* const staggerList = "stagger.dat";
const char* const namePool = "names.txt";
const char* const usedNames = "names.old";

std::string argument(const GeneratorRun& run, std::size_t place) {
    return place <= run.arguments.size() ? run.arguments[place - 1] : std::string();
}

bool isSwitch(const std::string& given, char letter) {
    return given.size() == 2 && given[0] == '-' &&
           std::toupper(static_cast<unsigned char>(given[1])) == letter;
}

// A switch counts only as a whole second or third argument.
bool switchGiven(const GeneratorRun& run, char letter) {
    for (std::size_t place : {2u, 3u})
        if (isSwitch(argument(run, place), letter)) return true;
    return false;
}

// The arguments that switchGiven passes over, as the sysop should hear of them: a typing
// slip ("orvane 5 x -a") costs nothing but should not go unseen.
std::vector<std::string> passedOver(const std::vector<std::string>& arguments) {
    std::vector<std::string> notes;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& given = arguments[i];
        if (i >= 3)
            notes.push_back("ignored \"" + given +
                            "\" (orvane reads no more than three arguments)");
        else if (!isSwitch(given, 'A') && !isSwitch(given, 'S'))
            notes.push_back("ignored \"" + given + "\" (a switch is -a or -s)");
    }
    return notes;
}

std::string joined(const std::vector<std::string>& texts, const char* between) {
    std::string line;
    for (const std::string& text : texts)
        line += (line.empty() ? "" : between) + text;
    return line;
}

std::string npcCountText(std::size_t count) {
    return count == 1 ? "1 NPC" : std::to_string(count) + " NPCs";
}

// What the run has done so far, for the line on standard error.
std::string addedLine(const GeneratorRun& run) {
    std::string where = run.staggered ? "listed " + npcCountText(run.added.size()) + " in " +
                                            run.engineDirectory + staggerList
                                      : "added " + npcCountText(run.added.size()) + " to " +
                                            playerFilePath(run.fs, run.wyrmholdPath);
    if (run.added.empty()) where = run.staggered ? "listed no NPC" : "added no NPC";
    std::string line = where + (run.added.empty() ? "" : ": " + joined(run.added, ", "));
    // Only a typed name can be empty, and an empty name adds nobody.
    std::size_t skipped = static_cast<std::size_t>(run.npcCount) - run.added.size();
    if (!run.autoAdd && !run.staggered && skipped > 0)
        line += skipped == 1 ? "; an empty name added nobody"
                             : "; " + std::to_string(skipped) + " empty names added nobody";
    return line;
}

void showSyntaxScreen(Console& console) {
    console.clearScreen();
    console.setTextColour(11);
    console.writeLine();
    console.writeLine("Orvane - NPC Generator for use in conjunction with Brevock");
    console.writeLine();
    console.writeLine();
    console.setTextColour(15);
    for (const char* line :
         {"SYNTAX:", "", "          Orvane # -[option]", "          ^^^^^^ ^ ^^",
          "            |    |  |", "           /     |  \\", "         /      /     \\",
          "   Name of     |        \\", "   program     |          \\",
          "   -------     |            \\", " Number of NPCs to generate   \\",
          " --------------------------   |", "                              |",
          " Optional switch - a for auto-add, s for staggered adding", ""})
        console.writeLine(line);
}

bool blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// Takes the next name of names.txt into the buffer. The file is read once; a name counts as
// taken once its NPC is held (takenName), and leaves the file when saveNpcs writes them.
void takePoolName(GeneratorRun& run) {
    run.console.clearScreen();
    run.console.writeLine();
    run.console.write("Name: ");
    if (!run.poolRead) {
        run.pool = readTextLines(run.fs, run.engineDirectory + namePool);
        run.poolRead = true;
    }
    std::string first;
    for (;;) {
        first = run.namesTaken < run.pool.size() ? run.pool[run.namesTaken] : "";
        run.buffer.name = cutText(first, recordLayout::nameMax);
        // A run killed between its write of player.dat and that of names.txt leaves the
        // names at the head of the pool although their NPCs stand: such a name (or one a
        // player already has) is passed over, and leaves the pool with the names taken.
        if (blank(first) || std::find(run.standing.begin(), run.standing.end(), run.buffer.name) ==
                                run.standing.end())
            break;
        run.doubled.push_back("\"" + run.buffer.name + "\" of " + namePool +
                              " already named a record of player.dat, so it was passed over");
        run.passedOver.push_back(first);
        ++run.namesTaken;
    }
    run.console.writeLine(first);
    // A line of blanks would make an NPC nobody can see or mail.
    if (blank(first)) {
        std::string reason = "no names left in " + run.engineDirectory + namePool;
        if (!run.added.empty())
            reason += " after " + std::to_string(run.added.size()) + " of " +
                      npcCountText(static_cast<std::size_t>(run.npcCount)) + "; " + addedLine(run);
        throw ProgramExit{0, reason, {{"NAMES.TXT out of names.  Please put new ones in!"}}};
    }
}

void takenName(GeneratorRun& run) {
    if (run.autoAdd) ++run.namesTaken;
}

// Writes what the run has made: the new records to player.dat in one append, then the names
// taken for them out of names.txt. A name thus leaves the pool only once its NPC stands in
// player.dat (or in stagger.dat), and a refused write of player.dat leaves the pool whole.
// Into names.old first: a stop between the two name writes leaves a name twice, never lost.
void saveNpcs(GeneratorRun& run) {
    appendPlayerRecords(run.fs, run.wyrmholdPath, run.newNpcs);
    run.newNpcs.clear();
    if (run.namesTaken == 0) return;
    const auto rest = run.pool.begin() + static_cast<std::ptrdiff_t>(run.namesTaken);
    // A name passed over that names.old already holds was moved there by the stopped run.
    std::vector<std::string> used;
    std::vector<std::string> usedBefore;
    if (!run.passedOver.empty() && fileExists(run.fs, run.engineDirectory + usedNames))
        usedBefore = readTextLines(run.fs, run.engineDirectory + usedNames);
    for (auto name = run.pool.begin(); name != rest; ++name) {
        bool passed =
            std::find(run.passedOver.begin(), run.passedOver.end(), *name) != run.passedOver.end();
        if (!passed || std::find(usedBefore.begin(), usedBefore.end(), *name) == usedBefore.end())
            used.push_back(*name);
    }
    run.passedOver.clear();
    if (!used.empty()) appendTextLines(run.fs, run.engineDirectory + usedNames, used, true);
    // Every line behind the names goes back, however long the list has grown.
    run.pool.erase(run.pool.begin(), rest);
    run.namesTaken = 0;
    writeTextLines(run.fs, run.engineDirectory + namePool, run.pool);
}

void askName(GeneratorRun& run) {
    run.console.setTextColour(11);
    for (;;) {
        run.console.write("What will his/her name be? > ");
        run.buffer.name = cutText(run.console.readLine(), recordLayout::nameMax);
        run.console.write(run.buffer.name + ", Correct? (Y/N)");
        int key = run.console.readKey();
        if (key != 'N' && key != 'n') return;
        run.console.writeLine();
    }
}

std::int16_t todaysDayNumber(const GeneratorRun& run) {
    return fileExists(run.fs, run.wyrmholdPath + "time.dat")
               ? readDayNumber(run.fs, run.wyrmholdPath)
               : 1;
}

void buildNpcRecord(GeneratorRun& run, const NewNpcGear& gear) {
    run.console.clearScreen();
    if (run.autoAdd)
        takePoolName(run);
    else
        askName(run);
    std::int16_t dayNumber = todaysDayNumber(run);
    run.console.writeLine();
    std::uint8_t sex;
    if (run.autoAdd) {
        sex = run.random.draw(2) == 1 ? femaleSex : maleSex;
    } else {
        run.console.write("Male or Female? > ");
        sex = sexFromLine(run.console.readLine());
    }
    setNewNpcFields(run.buffer, run.buffer.name, sex, dayNumber, gear, run.random);
    if (run.buffer.name.empty()) return;
    run.newNpcs.push_back(run.buffer);
    takenName(run);
    run.added.push_back(run.buffer.name);
    // A typed NPC goes in at once: a sysop who breaks off with Ctrl-C keeps those already
    // typed, and a write per answer costs nothing beside the typing.
    if (!run.autoAdd) saveNpcs(run);
}

bool isMaleOrFemale(const std::string& answer) {
    int first = answer.empty() ? 0 : std::toupper(static_cast<unsigned char>(answer[0]));
    return first == 'M' || first == 'F';
}

// The list is rewritten whole after every pair, so a run that stops part way keeps the
// pairs made so far (and saveNpcs then takes their names from the pool), and an old list
// stays until the days are answered.
void writeStaggerList(GeneratorRun& run) {
    run.console.write("How many days should this go over? > ");
    std::vector<std::string> lines = {run.console.readLine(), argument(run, 1)};
    writeTextLines(run.fs, run.engineDirectory + staggerList, lines);
    if (!run.autoAdd) run.console.clearScreen();
    for (long long i = 0; i < run.npcCount; ++i) {
        if (run.autoAdd) {
            takePoolName(run);
            lines.push_back(run.buffer.name);
            lines.push_back(run.random.draw(2) == 0 ? "M" : "F");
        } else {
            run.console.write("Name? > ");
            lines.push_back(run.console.readLine());
            run.added.push_back(lines.back());
            std::string answer;
            do {
                run.console.write("Sex? [M/F] > ");
                answer = run.console.readLine();
            } while (!isMaleOrFemale(answer));
            lines.push_back(answer);
        }
        if (run.autoAdd) run.added.push_back(run.buffer.name);
        writeTextLines(run.fs, run.engineDirectory + staggerList, lines);
        takenName(run);
    }
}

[[noreturn]] void stopWith(const char* message, const std::string& reason) {
    throw ProgramExit{0, reason, {{message}}};
}

// A count of nothing ends the run before anything is touched, "-s" included, so a waiting
// stagger list is not replaced by an empty one. The screen stays as it always was; standard
// error says why, for the sysop whose script typed "orvane -a" or "orvane 3x -a".
void stopWithNothingToAdd(const GeneratorRun& run) {
    const std::string count = argument(run, 1);
    if (wholeNumber(count)) throw ProgramExit{0, "the count of NPCs is 0; nothing was added"};
    throw ProgramExit{0, "\"" + count +
                             "\" is not a number of NPCs; nothing was added (the count comes "
                             "first, as in \"orvane 5 -a\")"};
}

// Everything up to the last NPC; the fixed stops end it with ProgramExit.
void makeNpcs(GeneratorRun& run) {
    run.wyrmholdPath = readWyrmholdPath(run.fs, run.engineDirectory + "brevock.cfg");

    // The counts and the appends below must not meet a night's compaction or final save.
    RunLock lock = takeRunLock(run.engineDirectory, "orvane");
    lockGameDirectory(lock, run.wyrmholdPath);
    const std::string playerFile = playerFilePath(run.fs, run.wyrmholdPath);
    if (!fileExists(run.fs, playerFile))
        stopWith("PLAYER.DAT does not exist!", "no player file: " + playerFile);
    std::vector<PlayerRecord> records = readPlayerFile(run.fs, run.wyrmholdPath);
    run.recordCount = static_cast<int>(records.size());
    for (const PlayerRecord& record : records)
        run.standing.push_back(record.name);
    run.buffer = records.back();
    if (run.recordCount > recordLimit)
        stopWith("Too Many Players Already!", "the player file is full: " + playerFile);

    if (argument(run, 1).empty()) {
        // A count of nothing adds nothing; ending here also keeps "-s" from replacing a
        // waiting stagger list with an empty one.
        showSyntaxScreen(run.console);
        throw ProgramExit{0, ""};
    }
    run.autoAdd = switchGiven(run, 'A');
    // The whole number counts: 300 must not pass the check as 300 - 256 = 44, nor -5 as
    // nothing to do.
    run.npcCount = wholeNumberOrZero(argument(run, 1));
    if (run.npcCount < 0 || run.npcCount + run.recordCount > recordLimit) {
        std::size_t room = static_cast<std::size_t>(recordLimit - run.recordCount);
        stopWith("Too Many NPCs!", playerFile + " has room for " +
                                       (room == 0   ? "no more NPCs"
                                        : room == 1 ? "1 more NPC"
                                                    : std::to_string(room) + " more NPCs") +
                                       " (" + std::to_string(run.recordCount) + " of at most " +
                                       std::to_string(recordLimit) + " records), not " +
                                       argument(run, 1));
    }
    if (run.npcCount == 0) stopWithNothingToAdd(run);

    run.staggered = switchGiven(run, 'S');
    // However the making ends (done, out of names, end of input, a failed file), what was
    // made is written: the NPCs made before a stop stay, as they always did.
    try {
        if (run.staggered) {
            writeStaggerList(run);
        } else {
            NewNpcGear gear = loadNewNpcGear(run.fs, run.engineDirectory);
            for (long long i = 0; i < run.npcCount; ++i)
                buildNpcRecord(run, gear);
        }
    } catch (...) {
        saveNpcs(run);
        throw;
    }
    saveNpcs(run);
}

// The line for standard error with the arguments passed over and the pool names doubled.
std::string withNotes(const GeneratorRun& run, const std::string& line) {
    std::vector<std::string> all = run.unread;
    all.insert(all.end(), run.doubled.begin(), run.doubled.end());
    std::string notes = joined(all, "; ");
    if (notes.empty()) return line;
    return line.empty() ? notes : line + "; " + notes;
}

} // namespace

void generate(GeneratorRun& run) {
    run.unread = passedOver(run.arguments);
    try {
        makeNpcs(run);
    } catch (ProgramExit& stop) {
        stop.reason = withNotes(run, stop.reason);
        throw;
    }
    throw ProgramExit{0, withNotes(run, addedLine(run))};
}
