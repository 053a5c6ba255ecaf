#include "fight_phrases.h"
#include "game_rules.h"

#include "colour_text.h"
#include "engine_run.h"
#include "numbers.h"
#include "text_file.h"

#include <algorithm>

namespace {

// Longest phrase text that still leaves room for both names on an 80-column news line.
constexpr std::size_t phraseRoom = 74;
// A phrase file with nothing short enough must not keep the night drawing for ever: after
// this many draws the last phrase drawn is taken and the line cut to the news width.
constexpr int phraseDraws = 100;

} // namespace

const PhraseList& phraseList(EngineRun& run, const std::string& file) {
    auto known = run.nightFiles.phraseLists.find(file);
    if (known != run.nightFiles.phraseLists.end()) return known->second;
    std::string path = run.hostDirectory() + file;
    TextReader reader(readTextLines(run.fs(), path));
    reader.next();
    PhraseList list;
    list.count = requireNumber(reader.next(), path, 2);
    while (!reader.atEnd())
        list.phrases.push_back(reader.next());
    return run.nightFiles.phraseLists.emplace(file, std::move(list)).first->second;
}

namespace {

// Phrase r (from 1); a number past the file's last line reads as an empty phrase.
std::string phraseNumber(const PhraseList& list, int r) {
    if (r < 1 || r > static_cast<int>(list.phrases.size())) return "";
    return list.phrases[static_cast<std::size_t>(r - 1)];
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
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(after), ' ');
    }
}

} // namespace

std::string formatFightPhrase(const std::string& phrase, const std::string& firstName,
                              const std::string& secondName, PhraseColours colours) {
    const bool swapped = colours == PhraseColours::swapped;
    const std::string first = (swapped ? "`5" : "`0") + stripColourCodes(firstName) + "`2";
    const std::string second = (swapped ? "`0" : "`5") + stripColourCodes(secondName) + "`2";
    std::string text = "`2  " + phrase;
    // Where each code first stands; looked for again only when the text changes, so the
    // scan costs a pass over the phrase and not one per place in it.
    std::size_t firstE = 0, firstN = 0, firstG = 0;
    auto findCodes = [&] {
        firstE = text.find("`e");
        firstN = text.find("`n");
        firstG = text.find("`g");
    };
    findCodes();

    // The scan keeps the phrase's first length although the names make the text longer, so
    // it never reaches a code that a name has pushed beyond it. Only a code's first place
    // counts: one left before the scan (an erased code can join a new one) stops the scan
    // from taking any later one of its kind.
    const std::size_t scanEnd = text.size() - 1;
    for (std::size_t at = 0; at < scanEnd; ++at) {
        if (firstE == at) {
            text.replace(at, 2, first);
            findCodes();
            if (firstN == std::string::npos && firstG == std::string::npos) break;
        }
        if (firstN == at) {
            text.erase(at, 2);
            findCodes();
        }
        if (firstG == at) {
            text.replace(at, 2, second);
            findCodes();
            if (firstN == std::string::npos && firstE == std::string::npos) break;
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
                            std::size_t width, PhraseColours colours) {
    const PhraseList& list = phraseList(run, phraseFile);
    const int count = saturated<int>(list.count);
    std::string phrase;
    for (int draw = 0; draw < phraseDraws; ++draw) {
        phrase = phraseNumber(list, 1 + run.random.draw(count));
        if (phrase.size() + firstName.size() + secondName.size() <= phraseRoom)
            return cutText(formatFightPhrase(phrase, firstName, secondName, colours), width);
    }
    // Nothing short enough: the last phrase drawn, held to a news line's usual width.
    return cutText(formatFightPhrase(phrase, firstName, secondName, colours),
                   std::min(width, newsWidth));
}
