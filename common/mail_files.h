#pragma once
// The players' mail files in the host game's directory (mail0.dat, mail1.dat, ...): the
// messages NPCs send, and the mailbox an NPC reads once a night.

#include "dos_text.h"
#include "file_system.h"
#include "mailbox_progress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PlayerRecord;

extern const std::string noteSeparator;  // under a note's or a romantic message's header
extern const std::string shortSeparator; // under a romantic mail return's header

// The mail file of record number r (1-based): mail<r - 1>.dat.
std::string mailPath(const std::string& directory, int recordNumber);
// Whether a file name is one of the mail files: "mail", a number, ".dat", in any case.
bool isMailFileName(const std::string& name);
// Appends the lines to record r's mail file, creating it when missing.
void appendMail(FileSystem& fs, const std::string& directory, int recordNumber,
                const std::vector<std::string>& lines);
// The three digits of record r's player number, as end lines carry them.
std::string formatSenderNumber(int recordNumber);
// The lines of a note from the sending record with the given content lines (moved in).
std::vector<std::string> noteLines(int senderRecord, const PlayerRecord& sender,
                                   std::vector<std::string> content);
// A note from the sending record to the receiving record with the given content lines.
void sendNote(FileSystem& fs, const std::string& directory, int senderRecord,
              const PlayerRecord& sender, int receiverRecord,
              const std::vector<std::string>& content);

struct MailMessage {
    enum class Kind { codeLine, note };
    Kind kind = Kind::codeLine;
    std::string firstLine; // at most 100 characters
    // A note's lines after its header, up to its end line. At most 20 are held; a longer
    // body keeps its first 19 and its end line, so the sender can still be read.
    std::vector<std::string> noteLines;
};
constexpr std::size_t noteLinesHeld = 20;

// An NPC's mailbox, read once and handed out message by message. The file is rewritten
// once, when the NPC is done with it. Before a message is handed out, a small progress file
// in the engine's directory says how many lines are taken, so a night killed in the middle
// never handles a message twice (recoverMailboxProgress drops those lines first).
struct Mailbox {
    FileSystem* fs = nullptr; // the one it was opened through
    // Where its progress is written; none where held changes carry it: their write notes the
    // mailboxes it empties (noteMailboxesEmptied).
    ProgressFiles* progressFiles = nullptr;
    std::string path;
    std::string progressPath;
    // Held from the first message handed out until the mailbox closes: one write per message.
    std::unique_ptr<HeldFile> progress;
    bool exists = false;
    std::string original;            // the file's bytes when it was opened
    std::uint64_t print = 0;         // their fingerprint, once the progress file needs it
    std::vector<TextLineSpan> lines; // where its lines lie in original (read cut to 100)
    std::size_t taken = 0;           // lines out of the mailbox so far
};

Mailbox openMailbox(FileSystem& fs, const std::string& engineDirectory,
                    const std::string& hostDirectory, int recordNumber,
                    ProgressFiles* progressFiles);
// The next recognised message, out of the mailbox before it is returned; none when the rest
// holds no message. A note's body stays behind its header and is scanned again.
std::optional<MailMessage> takeMailMessage(Mailbox& mailbox);
// Rewrites the mailbox without what was read: it ends up empty except for lines that
// arrived while it was being handled (an NPC that wrote to itself). A missing mailbox stays
// missing.
void closeMailbox(Mailbox& mailbox);
// Number fields of mail lines.
int requestSender(const std::string& codeLine);    // "`U" + number: the sender's player number
int noteSender(const std::string& endLine);        // "`-" + three digits
long long codeAmount(const std::string& codeLine); // "`E" or "`b" + amount
// The sender of a request line; none when its characters 3 to 5 are no number (a bare "`I"
// would otherwise read as player 0).
std::optional<int> requestSenderNumber(const std::string& line);
// The sender of a note's end line; none when its characters 3 to 5 are not a whole number.
std::optional<int> noteSenderNumber(const std::string& endLine);

// A player number of a sender in a mailbox, where mail reading finds it: in a request line
// (T, Y, U, I) or in the end line of a note. A line read both ways reads the same number.
struct SenderInMail {
    std::size_t line = 0; // index into the mailbox's lines
    bool request = false; // read as a request line
    bool noteEnd = false; // read as a note's end line
    int number = 0;
};
std::vector<SenderInMail> sendersInMail(const std::vector<std::string>& lines);
