// Times the mailbox an NPC reads once a night: 120 mailboxes of 20 notes each, then one of
// 20,000, each opened, taken message by message and closed as the night does it.
//
//   mailbox_bench DIRECTORY   (made when missing; its mail files are written over)

#include "mail_files.h"
#include "player_record.h"
#include "real_file_system.h"
#include "text_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> mailboxOf(int messages) {
    PlayerRecord sender;
    sender.name = "Wren Ashdown";
    std::vector<std::string> lines;
    for (int i = 0; i < messages; ++i) {
        std::vector<std::string> note =
            noteLines(1, sender, {"`%  Meet me at the inn, number " + std::to_string(i) + "."});
        lines.insert(lines.end(), note.begin(), note.end());
    }
    return lines;
}

// Reads every mailbox in turn; returns the messages taken out.
long readMailboxes(JournalDisk& disk, const std::string& directory, int first, int count) {
    long taken = 0;
    for (int record = first; record < first + count; ++record) {
        Mailbox mailbox = openMailbox(disk, directory, directory, record, &disk);
        while (takeMailMessage(mailbox))
            ++taken;
        closeMailbox(mailbox);
    }
    return taken;
}

void timeCase(JournalDisk& disk, const char* what, const std::string& directory, int first,
              int count, int messagesEach) {
    const std::vector<std::string> lines = mailboxOf(messagesEach);
    for (int record = first; record < first + count; ++record)
        writeTextLines(disk, mailPath(directory, record), lines);
    Clock::time_point start = Clock::now();
    long taken = readMailboxes(disk, directory, first, count);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-28s %6ld messages  %8.3f s  %7.2f us a message\n", what, taken, seconds,
                taken > 0 ? seconds * 1e6 / static_cast<double>(taken) : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mailbox_bench DIRECTORY\n");
        return 2;
    }
    std::string directory = argv[1];
    std::filesystem::create_directories(directory);
    if (directory.back() != '/') directory += '/';
    RealFileSystem disk(true, playerFileName);
    timeCase(disk, "120 mailboxes of 20", directory, 2, 120, 20);
    timeCase(disk, "one mailbox of 20,000", directory, 200, 1, 20000);
    return 0;
}
