#include "activities.h"
#include "engine_run.h"
#include "game_rules.h"
#include "message_files.h"
#include "news_and_bars.h"
#include "night_writes.h"
#include "text_file.h"

#include <array>

namespace {

constexpr std::size_t speakerWidth = 30;

const PhraseFile& barPhrases(EngineRun& run) {
    if (!run.nightFiles.barPhrases)
        run.nightFiles.barPhrases = loadPhraseFile(run.fs(), run.engineDirectory);
    return *run.nightFiles.barPhrases;
}

// The names of the nine entries in the bar, oldest first: what stands between "  `%" and
// the closing ":" of each speaker line.
std::array<std::string, 9> speakersInBar(FileSystem& fs, const std::string& path) {
    TextReader reader(firstTextLines(readWholeFile(fs, path), 18));
    std::array<std::string, 9> names;
    for (std::string& name : names) {
        std::string line = cutText(reader.next(barWidth), speakerWidth);
        reader.next(barWidth);
        if (line.size() > 5) name = line.substr(4, line.size() - 5);
    }
    return names;
}

// Only the first per cent sign counts, and only when a digit 1 to 9 follows it.
std::string nameSpeaker(const std::string& phrase, const std::array<std::string, 9>& names) {
    std::size_t at = phrase.find('%');
    if (at == std::string::npos || at + 1 >= phrase.size()) return phrase;
    char digit = phrase[at + 1];
    if (digit < '1' || digit > '9') return phrase;
    std::string named = phrase;
    named.replace(at, 2, names[static_cast<std::size_t>(digit - '1')]);
    return cutText(named, phraseWidth);
}

} // namespace

void chatInBar(EngineRun& run) {
    // The bar is drawn first, whether or not the NPC speaks; the dark bar gets one in three.
    const char* bar = run.random.draw(3) == 1 ? "darkbar.txt" : "bar.txt";
    if (run.random.draw(run.config.barChance) != 0) return;
    std::string phrase = loadPhrase(barPhrases(run), run.random);
    std::string path = run.hostDirectory() + bar;
    if (!fileExists(run.fs(), path)) return;
    std::string speech = nameSpeaker(phrase, speakersInBar(run.fs(), path));
    postBarEntry(run, bar, speech, barWidth);
}
