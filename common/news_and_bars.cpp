/*
 * Puts NPC announcements into the news or one of two bar files. announce decides whether the NPC
 * speaks at all, spreadAnnouncement draws the place, and writeNews or addBarEntry writes there.
 * News is appended, while a bar file is read and written anew.
 */
#include "news_and_bars.h"

#include "player_record.h"
#include "random.h"
#include "text_file.h"

const std::string newsDivider = "`.                                `2-`0=`2-`0=`2-`0=`2-";

void writeNews(const std::string& directory, const std::vector<std::string>& lines) {
    std::vector<std::string> entry = lines;
    entry.push_back(newsDivider);
    appendTextLines(directory + "lognow.txt", entry, false);
}

void addBarEntry(const std::string& directory, const std::string& barFile,
                 const std::string& speaker, const std::string& speech, std::size_t width) {
    std::string path = directory + barFile;
    TextReader reader(path);
    std::vector<std::string> window;
    // Dropping the first two of 18 lines leaves 16, and the new entry's two lines make 18 again.
    for (int line = 1; line <= 18; ++line) {
        std::string text = reader.next(width);
        if (line > 2) window.push_back(text);
    }
    window.push_back(cutText("  `%" + speaker + ":", width));
    // The four leading characters count towards the width: at 80, 76 are left for the speech.
    window.push_back(cutText("  `2" + speech, width));
    writeTextLines(path, window);
}

Announced spreadAnnouncement(const std::string& directory, const std::string& speaker,
                             const std::string& text, Random& random, std::size_t width) {
    switch (random.draw(3)) {
    case 0:
        writeNews(directory, {"  `5" + speaker + "`2 Announces:`%", "  `%" + text});
        return Announced::news;
    case 1:
        addBarEntry(directory, "bar.txt", speaker, text, width);
        return Announced::bar;
    default:
        addBarEntry(directory, "darkbar.txt", speaker, text, width);
        return Announced::darkBar;
    }
}

Announced announce(const std::string& directory, const PlayerRecord& npc, const std::string& text,
                   Random& random) {
    // At level 10 the draw is 0 to 9, so the NPC speaks seven times in ten; at level 3 it stays
    // silent.
    if (random.draw(npc.talkativeLevel) <= 2) return Announced::nowhere;
    return spreadAnnouncement(directory, npc.name, text, random);
}
