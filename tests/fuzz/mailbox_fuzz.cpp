// A mail file as the host game, a player or a damaged disk may leave it: the NPC reads it
// once, every message comes out within its limits, and the mailbox ends empty.

#include "fuzz_support.h"
#include "host_numbers.h"
#include "mail_files.h"
#include "text_file.h"

#include <cstdlib>
#include <map>

namespace {

// Renumbered as if records 2 and 5 left a file of 200: the lines stay the same lines, and
// every sender reads back, on its line, as the number of its player's new place.
void renumberKeepsTheLetters(std::string_view bytes) {
    Renumbering renumbering = renumberingWithout(200, {2, 5});
    std::string after = renumberedMail(bytes, renumbering).value_or(std::string(bytes));
    std::vector<std::string> beforeLines = splitTextLines(bytes);
    std::vector<std::string> afterLines = splitTextLines(after);
    if (beforeLines.size() != afterLines.size()) std::abort();
    std::vector<SenderInMail> before = sendersInMail(beforeLines);
    std::map<std::size_t, int> now;
    for (const SenderInMail& sender : sendersInMail(afterLines))
        now[sender.line] = sender.number;
    for (const SenderInMail& sender : before) {
        int record = renumberedRecord(renumbering, sender.number + 1);
        int wanted = sender.number >= 200 ? sender.number
                     : record == 0        ? senderWhoLeft
                                          : record - 1;
        auto found = now.find(sender.line);
        if (found == now.end() || found->second != wanted) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFiles files;
    renumberKeepsTheLetters(std::string_view(reinterpret_cast<const char*>(data), size));
    files.write("mail0.dat", data, size);
    refusingBadInput([&] {
        Mailbox mailbox = openMailbox(files.disk, files.folder, files.folder, 1, &files.disk);
        std::size_t messages = 0;
        while (std::optional<MailMessage> message = takeMailMessage(mailbox)) {
            if (++messages > size) std::abort(); // every message takes at least one byte
            if (message->firstLine.size() > 100) std::abort();
            if (message->noteLines.size() > noteLinesHeld) std::abort();
            requestSender(message->firstLine);
            codeAmount(message->firstLine);
            if (!message->noteLines.empty()) noteSender(message->noteLines.back());
        }
        closeMailbox(mailbox);
        if (!readWholeFile(files.disk, files.folder + "mail0.dat").empty()) std::abort();
    });
    return 0;
}
