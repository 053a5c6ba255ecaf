#pragma once
// The host game's text files in its directory: the daily news (lognow.txt), the two bars
// (bar.txt, darkbar.txt) and one mail file per player (mail0.dat, mail1.dat, ...).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PlayerRecord;
class Random;

// The console colour of a colour code's character (the one after the backtick).
int colourOfCode(char code);
// The text without its colour codes (a backtick and the character after it).
std::string stripColourCodes(std::string_view text);

extern const std::string newsDivider;    // closes every news entry
extern const std::string noteSeparator;  // under a note's or a romantic message's header
extern const std::string shortSeparator; // under a romantic mail return's header

// Appends the lines and the news divider to lognow.txt, which must exist.
void writeNews(const std::string& directory, const std::vector<std::string>& lines);

// The bar keeps only its last nine entries (18 lines); lines are held at most width wide.
void addBarEntry(const std::string& directory, const std::string& barFile,
                 const std::string& speaker, const std::string& speech, std::size_t width);

// The three places an announcement may go, drawn evenly: the news, bar.txt or darkbar.txt.
// Bar entries are held width wide (an accepted night's announcement uses 80).
void spreadAnnouncement(const std::string& directory, const std::string& speaker,
                        const std::string& text, Random& random, std::size_t width = 100);
// An NPC's announcement: only talkative NPCs (a draw over talkativeLevel above 2) speak.
void announce(const std::string& directory, const PlayerRecord& npc, const std::string& text,
              Random& random);

// The mail file of record number r (1-based): mail<r - 1>.dat.
std::string mailPath(const std::string& directory, int recordNumber);
// Appends the lines to record r's mail file, creating it when missing.
void appendMail(const std::string& directory, int recordNumber,
                const std::vector<std::string>& lines);
// The three digits of record r's player number, as end lines carry them.
std::string formatSenderNumber(int recordNumber);
// A note from the sending record to the receiving record with the given content lines.
void sendNote(const std::string& directory, int senderRecord, const PlayerRecord& sender,
              int receiverRecord, const std::vector<std::string>& content);

struct MailMessage {
    enum class Kind { codeLine, note };
    Kind kind = Kind::codeLine;
    std::string firstLine; // at most 100 characters
    // A note's lines after its header, up to its end line. At most 20 are held; a longer
    // body keeps its first 19 and its end line, so the sender can still be read.
    std::vector<std::string> noteLines;
};
constexpr std::size_t noteLinesHeld = 20;
// Removes the next recognised message from the front of record r's mail file; none when
// the file is missing or holds no message (it is then left existing and empty).
std::optional<MailMessage> takeMailMessage(const std::string& directory, int recordNumber);

// Number fields of mail lines.
int requestSender(const std::string& codeLine);    // "`U" + number: the sender's player number
int noteSender(const std::string& endLine);        // "`-" + three digits
long long codeAmount(const std::string& codeLine); // "`E" or "`b" + amount
