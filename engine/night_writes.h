#pragma once
// What the NPCs write for the players to read (the news, the bars, the mailboxes), each
// write told to the night's listeners as it is made, so no count can miss one.

#include <cstddef>
#include <string>
#include <vector>

struct EngineRun;

// An entry in the day's news (lognow.txt).
void postNews(EngineRun& run, const std::vector<std::string>& lines);

// Lines appended to a record's mailbox; messages says how many messages they hold.
void sendMail(EngineRun& run, int receiver, const std::vector<std::string>& lines,
              int messages = 1);
// A note from the NPC of the day, its content under the note's header.
void sendNpcNote(EngineRun& run, int receiver, const std::vector<std::string>& content);
// An answer to what the receiver sent: a reply to a note, an answer to a romantic request.
void sendAnswer(EngineRun& run, int receiver, const std::vector<std::string>& lines);

// The NPC of the day speaks in a bar.
void postBarEntry(EngineRun& run, const std::string& barFile, const std::string& speech,
                  std::size_t width);

// The NPC of the day's announcement, in the news or one of the bars, drawn evenly.
void spreadWord(EngineRun& run, const std::string& text, std::size_t width = 100);
// The same, made only by a talkative NPC.
void announceIfTalkative(EngineRun& run, const std::string& text);
