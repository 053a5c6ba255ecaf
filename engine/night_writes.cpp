/*
 * Most functions here make one write in the host directory through the news, bar or mail helpers
 * and then raise the matching event on run.events, so listeners hear of an entry once the helper
 * has returned. For announcements the helper picks the place itself and returns it, and
 * reportAnnouncement turns that value into the event.
 */
#include "night_writes.h"

#include "engine_run.h"
#include "mail_files.h"
#include "news_and_bars.h"

namespace {

// A value that is none of these three raises no event, so callers pass the helper's result on
// unchecked.
void reportAnnouncement(EngineRun& run, Announced where) {
    if (where == Announced::news) run.events.newsEntry();
    if (where == Announced::bar) run.events.barEntry("bar.txt");
    if (where == Announced::darkBar) run.events.barEntry("darkbar.txt");
}

} // namespace

void postNews(EngineRun& run, const std::vector<std::string>& lines) {
    writeNews(run.fs(), run.hostDirectory(), lines);
    run.events.newsEntry();
}

void sendMail(EngineRun& run, int receiver, const std::vector<std::string>& lines, int messages) {
    appendMail(run.fs(), run.hostDirectory(), receiver, lines);
    // The lines are appended once whatever the count; messages = 2 gives one append and two
    // events.
    for (int k = 0; k < messages; ++k)
        run.events.mailSent(receiver);
}

void sendNpcNote(EngineRun& run, int receiver, const std::vector<std::string>& content) {
    sendNote(run.fs(), run.hostDirectory(), run.turn.record, run.npc(), receiver, content);
    run.events.mailSent(receiver);
}

void sendAnswer(EngineRun& run, int receiver, const std::vector<std::string>& lines) {
    appendMail(run.fs(), run.hostDirectory(), receiver, lines);
    run.events.mailAnswered(receiver);
}

void postBarEntry(EngineRun& run, const std::string& barFile, const std::string& speech,
                  std::size_t width) {
    addBarEntry(run.fs(), run.hostDirectory(), barFile, run.npc().name, speech, width);
    run.events.barEntry(barFile);
}

void spreadWord(EngineRun& run, const std::string& text, std::size_t width) {
    reportAnnouncement(run, spreadAnnouncement(run.fs(), run.hostDirectory(), run.npc().name, text,
                                               run.random, width));
}

void announceIfTalkative(EngineRun& run, const std::string& text) {
    reportAnnouncement(run, announce(run.fs(), run.hostDirectory(), run.npc(), text, run.random));
}
