/*
 * Puts NPC announcements into the news or one of two bars. The news only grows, each entry closed
 * by the divider, while a bar is rewritten as a sliding window that drops its oldest entry for the
 * new one. announce() decides whether an NPC speaks, then spreadAnnouncement() draws the place.
 */
#include "news_and_bars.h"

#include "player_record.h"
#include "random.h"
#include "text_file.h"

const std::string newsDivider = "`.                                `2-`0=`2-`0=`2-`0=`2-";

void writeNews(FileSystem& fs, const std::string& directory,
               const std::vector<std::string>& lines) {
    std::vector<std::string> entry = lines;
    entry.push_back(newsDivider);
    appendTextLines(fs, directory + "lognow.txt", entry, false);
}

void addBarEntry(FileSystem& fs, const std::string& directory, const std::string& barFile,
                 const std::string& speaker, const std::string& speech, std::size_t width) {
    // Worked out from the bar as it stands, so a night that holds its changes can put the
    // entry on top of what the game posted meanwhile (later: every capture is a copy).
    fs.rewriteWith(fs.resolve(directory + barFile), [speaker, speech, width](std::string_view bar) {
        TextReader reader(firstTextLines(bar, 18));
        std::vector<std::string> window;
        for (int line = 1; line <= 18; ++line) {
            std::string text = reader.next(width);
            if (line > 2) window.push_back(text);
        }
        window.push_back(cutText("  `%" + speaker + ":", width));
        window.push_back(cutText("  `2" + speech, width));
        return joinTextLines(window);
    });
}

Announced spreadAnnouncement(FileSystem& fs, const std::string& directory,
                             const std::string& speaker, const std::string& text, Random& random,
                             std::size_t width) {
    // The draw comes before any writing, so just one of the three files is touched.
    switch (random.draw(3)) {
    case 0:
        writeNews(fs, directory, {"  `5" + speaker + "`2 Announces:`%", "  `%" + text});
        return Announced::news;
    case 1:
        addBarEntry(fs, directory, "bar.txt", speaker, text, width);
        return Announced::bar;
    default:
        addBarEntry(fs, directory, "darkbar.txt", speaker, text, width);
        return Announced::darkBar;
    }
}

Announced announce(FileSystem& fs, const std::string& directory, const PlayerRecord& npc,
                   const std::string& text, Random& random) {
    // A draw of 2 or less ends here, with nothing written and no second draw taken from random; a
    // 3 goes on.
    if (random.draw(npc.talkativeLevel) <= 2) return Announced::nowhere;
    return spreadAnnouncement(fs, directory, npc.name, text, random);
}
