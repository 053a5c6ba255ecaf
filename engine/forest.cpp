#include "forest.h"

#include "activities.h"
#include "colour_text.h"
#include "engine_run.h"
#include "io_error.h"
#include "news_and_bars.h"
#include "numbers.h"
#include "status_screen.h"
#include "text_file.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t monsterRecordSize = 239;
constexpr std::size_t monsterNameMax = 60;
constexpr int monstersPerLevel = 11;
// Only the first nine monsters of a level's block ever come out of the forest.
constexpr int monstersUsed = 9;
constexpr int powerMoveNumber = 7;
// Longest phrase text that still leaves room for both names on an 80-column news line.
constexpr std::size_t phraseRoom = 74;
constexpr std::size_t newsWidth = 80;
// A phrase file with nothing short enough must not keep the night drawing for ever: after
// this many draws the last phrase drawn is taken and the line cut to the news width.
constexpr int phraseDraws = 100;

std::int32_t readInt32(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return static_cast<std::int32_t>(value);
}

Monster decodeMonster(const std::uint8_t* record) {
    Monster monster;
    std::size_t length = std::min<std::size_t>(record[0], monsterNameMax);
    monster.name.assign(reinterpret_cast<const char*>(record + 1), length);
    monster.strength = readInt32(record + 61);
    monster.gold = readInt32(record + 65);
    monster.experience = readInt32(record + 130);
    monster.hitPoints = readInt32(record + 134);
    return monster;
}

std::string monsterFilePath(const EngineRun& run) {
    return run.hostDirectory() + "lenemy.dat";
}

const std::vector<Monster>& monsterFile(EngineRun& run) {
    if (!run.monsters) run.monsters = readMonsterFile(monsterFilePath(run));
    return *run.monsters;
}

// Monster number pick (1 to 9) of the level's block.
const Monster& monsterOfLevel(EngineRun& run, const std::vector<Monster>& monsters, int level,
                              int pick) {
    long long record = (static_cast<long long>(level) - 1) * monstersPerLevel + pick;
    if (level < 1 || record > static_cast<long long>(monsters.size()))
        throwIoError("read", monsterFilePath(run), EIO,
                     "no monster " + std::to_string(pick) + " for level " + std::to_string(level));
    return monsters[static_cast<std::size_t>(record - 1)];
}

const PhraseList& phraseList(EngineRun& run, const std::string& file) {
    auto known = run.phraseLists.find(file);
    if (known != run.phraseLists.end()) return known->second;
    std::string path = run.hostDirectory() + file;
    TextReader reader(path);
    reader.next();
    PhraseList list;
    list.count = requireNumber(reader.next(), path, 2);
    while (!reader.atEnd())
        list.phrases.push_back(reader.next());
    return run.phraseLists.emplace(file, std::move(list)).first->second;
}

// Phrase r (from 1); a number past the file's last line reads as an empty phrase.
std::string phraseNumber(const PhraseList& list, int r) {
    if (r < 1 || r > static_cast<int>(list.phrases.size())) return "";
    return list.phrases[static_cast<std::size_t>(r - 1)];
}

// What a fighter of this strength brings to a blow before the roll.
long long blowBase(long long strength) {
    return strength - strength / 5;
}

void killedInForest(EngineRun& run, const Monster& monster) {
    PlayerRecord& npc = run.npc();
    npc.experience -= npc.experience / 10;
    npc.gold = 0;
    npc.dead = 5;
    run.npcAlive = false;
    if (!run.logSwitches.logMonsterKills) return;
    std::string headline =
        "`.  `0" + monster.name + " `2has killed `5" + npc.name + " `2in the Forest!";
    std::string phrase = fightPhraseLine(run, "normsay.dat", monster.name, npc.name);
    writeNews(run.hostDirectory(), {cutText(headline, newsWidth), phrase});
}

void replaceFirst(std::string& text, const char* code, const std::string& by) {
    std::size_t at = text.find(code);
    if (at != std::string::npos) text.replace(at, 2, by);
}

// A coloured second name that runs straight into a word gets a blank before the word.
void separateSecondName(std::string& text, const std::string& coloured) {
    for (std::size_t at = text.find(coloured); at != std::string::npos;
         at = text.find(coloured, at + 1)) {
        std::size_t after = at + coloured.size();
        if (after < text.size() && text[after] >= 'a' && text[after] <= 'z')
            text.insert(after, " ");
    }
}

} // namespace

bool powerMove(EngineRun& run) {
    return 1 + run.random.draw(20) == powerMoveNumber;
}

void fightInForest(EngineRun& run) {
    run.npcAlive = true;
    // Turns granted by event 8 go to the NPCs after this one.
    const int turns = run.config.forestFightsPerDay;
    for (int turn = 1; turn <= turns; ++turn) {
        PlayerRecord& npc = run.npc();
        npc.hitPoints = npc.hitPointsMax;
        if (!run.npcAlive) return;
        switch (run.random.draw(25)) {
        case 5:
            addSaturated(npc.statPoints, 1);
            break;
        case 6:
            receiveMagic(run);
            break;
        case 7:
            addSaturated(npc.gold, static_cast<long long>(npc.level) * npc.level * 300);
            break;
        case 8:
            addSaturated(run.config.forestFightsPerDay, 1);
            break;
        case 10:
            addSaturated(npc.charm, 1);
            break;
        default:
            fightMonster(run, npc.level);
            break;
        }
    }
}

void fightMonster(EngineRun& run, int level) {
    PlayerRecord& npc = run.npc();
    npc.hitPoints = npc.hitPointsMax;
    const std::vector<Monster>& monsters = monsterFile(run);
    int pick = 1 + run.random.draw(monstersUsed);
    const Monster& monster = monsterOfLevel(run, monsters, level, pick);
    showAttacking(run.console, monster.name);

    std::int32_t monsterHitPoints = monster.hitPoints;
    do {
        bool power = powerMove(run);
        // A negative strength strikes as none at all, so every blow wears the monster down
        // and the fight cannot go on for ever.
        long long damage =
            blowBase(std::max<long long>(npc.strength, 0)) + 1 + run.random.draw(run.playerCount());
        if (power) damage *= 2;
        addSaturated(monsterHitPoints, -damage);
        if (power) showPowerMove(run.console);
        showAttackHp(run.console, monsterHitPoints);

        power = powerMove(run);
        long long blow = blowBase(monster.strength) + 1 + run.random.draw(run.playerCount());
        if (power) blow *= 2;
        addSaturated(npc.hitPoints, -(blow - npc.defense));
        if (power) showPowerMove(run.console);
        showHisStats(run.console, npc.hitPoints);
    } while (npc.hitPoints >= 1 && monsterHitPoints >= 1);

    if (monsterHitPoints < 1) {
        addSaturated(npc.experience, monster.experience);
        addSaturated(npc.gold, monster.gold);
    } else {
        killedInForest(run, monster);
    }
}

void receiveMagic(EngineRun& run) {
    if (run.random.draw(8) != 2) return;
    showOther(run.console, "Receiving Magic..." + std::string(40, ' '), 13);
    PlayerRecord& npc = run.npc();
    // A mastered class hands the training on to the next one, which may gain from it at once.
    for (int charClass = 1; charClass <= 3; ++charClass) {
        if (npc.charClass != charClass) continue;
        std::int8_t& skill = npc.classSkill[static_cast<std::size_t>(charClass - 1)];
        if (skill < 40)
            ++skill;
        else
            npc.charClass = static_cast<std::uint8_t>(charClass % 3 + 1);
    }
}

std::string formatFightPhrase(const EngineRun& run, const std::string& phrase,
                              const std::string& firstName, const std::string& secondName) {
    const std::string first =
        (run.swapPhraseColours ? "`5" : "`0") + stripColourCodes(firstName) + "`2";
    const std::string second =
        (run.swapPhraseColours ? "`0" : "`5") + stripColourCodes(secondName) + "`2";
    std::string text = "`2  " + phrase;
    auto holds = [&text](const char* code) { return text.find(code) != std::string::npos; };

    // The scan keeps the phrase's first length although the names make the text longer, so
    // it never reaches a code that a name has pushed beyond it.
    const std::size_t scanEnd = text.size() - 1;
    for (std::size_t at = 0; at < scanEnd; ++at) {
        if (text.find("`e") == at) {
            text.replace(at, 2, first);
            if (!holds("`n") && !holds("`g")) break;
        }
        if (text.find("`n") == at) text.erase(at, 2);
        if (text.find("`g") == at) {
            text.replace(at, 2, second);
            if (!holds("`n") && !holds("`e")) break;
        }
    }
    // A late "`g" is put in here; a late "`e" or "`n" stays as it stands, as the host
    // game's phrase files have always been written for.
    replaceFirst(text, "`g", second);
    separateSecondName(text, second);
    return text;
}

std::string fightPhraseLine(EngineRun& run, const std::string& phraseFile,
                            const std::string& firstName, const std::string& secondName,
                            std::size_t width) {
    const PhraseList& list = phraseList(run, phraseFile);
    const int count = saturated<int>(list.count);
    std::string phrase;
    for (int draw = 0; draw < phraseDraws; ++draw) {
        phrase = phraseNumber(list, 1 + run.random.draw(count));
        if (phrase.size() + firstName.size() + secondName.size() <= phraseRoom)
            return cutText(formatFightPhrase(run, phrase, firstName, secondName), width);
    }
    // Nothing short enough: the last phrase drawn, held to a news line's usual width.
    return cutText(formatFightPhrase(run, phrase, firstName, secondName),
                   std::min(width, newsWidth));
}

std::vector<Monster> readMonsterFile(const std::string& path) {
    std::vector<std::uint8_t> bytes = readWholeFile(path);
    std::vector<Monster> monsters;
    for (std::size_t at = 0; at + monsterRecordSize <= bytes.size(); at += monsterRecordSize)
        monsters.push_back(decodeMonster(bytes.data() + at));
    return monsters;
}
