// A mail file as the host game, a player or a damaged disk may leave it: the NPC reads it
// once, every message comes out within its limits, and the mailbox ends empty.

#include "fuzz_support.h"
#include "mail_files.h"
#include "text_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeFuzzFile("mail0.dat", data, size);
    refusingBadInput([&] {
        Mailbox mailbox = openMailbox(fuzzFolder(), 1, fuzzFolder());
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
        if (!readWholeFile(fuzzFolder() + "mail0.dat").empty()) std::abort();
    });
    return 0;
}
