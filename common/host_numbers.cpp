#include "host_numbers.h"

#include "mail_files.h"

#include <algorithm>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A player number (record number - 1) moved along; -1 for a player who left.
int renumberedPlayer(const Renumbering& renumbering, int player) {
    // Player 0 is record 1, so the number goes up one for the lookup and down one after it. A
    // record that left comes back as 0, which must become -1 because 0 is a real player.
    int record = renumberedRecord(renumbering, player + 1);
    return record == 0 ? -1 : record - 1;
}

// A request line with its sender number replaced. The reader takes character 3 and then
// characters 4 and 5 where they are digits, so a shorter number may need leading zeros to
// read back the same. The number keeps the width it had, zero-padded: the rest of the line
// stays in its columns, so a note's end mark never moves into or out of the 80 columns a
// note's end is looked for in. Only a sender who left (999) can be wider than a field of one
// or two digits; the line then grows.
std::string requestLineWith(const std::string& line, int number) {
    std::size_t last = 2;
    for (std::size_t at = 3; at <= 4 && at < line.size(); ++at)
        if (isDigit(line[at])) last = at;
    std::string digits = std::to_string(number);
    std::size_t width = last - 1;
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    std::string rest = line.substr(std::min(line.size(), last + 1));
    std::string candidate = line.substr(0, 2) + digits + rest;
    while (requestSender(candidate) != number && digits.size() < 3) {
        digits = "0" + digits;
        candidate = line.substr(0, 2) + digits + rest;
    }
    return candidate;
}

// A note's end line with the three digits after "`-" replaced.
std::string endLineWith(const std::string& line, int number) {
    // formatSenderNumber takes a record number and subtracts one, hence the step up. "`-012xyz"
    // with player 7 becomes "`-007xyz".
    std::string changed = line.substr(0, 2) + formatSenderNumber(number + 1);
    if (line.size() > 5) changed += line.substr(5);
    return changed;
}

} // namespace

Renumbering renumberingOf(int oldCount, const std::vector<int>& origins) {
    Renumbering renumbering;
    renumbering.oldCount = std::max(oldCount, 0);
    renumbering.origins = origins;
    // One slot more than there are records lets a record number be the index, and a slot left at 0
    // means the record went. With three old records and origins {1, 3}, places becomes {0, 1, 0,
    // 2}.
    renumbering.places.assign(static_cast<std::size_t>(renumbering.oldCount) + 1, 0);
    for (std::size_t place = 1; place <= origins.size(); ++place) {
        int origin = origins[place - 1];
        if (origin >= 1 && origin <= renumbering.oldCount)
            renumbering.places[static_cast<std::size_t>(origin)] = static_cast<int>(place);
    }
    return renumbering;
}

Renumbering renumberingWithout(int oldCount, const std::vector<int>& removedRecords) {
    std::vector<int> origins;
    for (int record = 1; record <= oldCount; ++record)
        if (std::find(removedRecords.begin(), removedRecords.end(), record) == removedRecords.end())
            origins.push_back(record);
    return renumberingOf(oldCount, origins);
}

bool movesAnyRecord(const Renumbering& renumbering) {
    // A record that left has place 0, which differs from its number, so a removal at the very end
    // counts as a move too.
    for (int record = 1; record <= renumbering.oldCount; ++record)
        if (renumbering.places[static_cast<std::size_t>(record)] != record) return true;
    return false;
}

int renumberedRecord(const Renumbering& renumbering, int recordNumber) {
    if (recordNumber < 1 || recordNumber > renumbering.oldCount) return recordNumber;
    return renumbering.places[static_cast<std::size_t>(recordNumber)];
}

// Lovers are kept as record numbers, not player numbers, so no shift by one is needed. Apply a
// renumbering only once to the same records: a second pass would take the new numbers for old ones
// and move them again.
void renumberLovers(std::vector<PlayerRecord>& records, const Renumbering& renumbering) {
    for (PlayerRecord& record : records)
        record.loverNumber =
            static_cast<std::int16_t>(renumberedRecord(renumbering, record.loverNumber));
}

std::optional<std::string> renumberedBarmaidFile(std::string_view bytes,
                                                 const Renumbering& renumbering) {
    std::vector<TextLineSpan> spans = textLineSpans(bytes);
    if (spans.empty()) return std::nullopt;
    std::string_view line = bytes.substr(spans[0].begin, spans[0].end - spans[0].begin);
    // The number as the reader takes it: blanks, a sign, digits; the rest stays.
    std::size_t from = line.find_first_not_of(" \t");
    if (from == std::string_view::npos) return std::nullopt;
    std::size_t to = from + (line[from] == '+' || line[from] == '-' ? 1 : 0);
    while (to < line.size() && isDigit(line[to]))
        ++to;
    std::optional<long long> number = leadingNumber(line);
    // The range is checked on the long long, so the cast to int below cannot lose anything.
    if (!number || *number < 0 || *number >= renumbering.oldCount) return std::nullopt;
    int player = renumberedPlayer(renumbering, static_cast<int>(*number));
    if (player == *number) return std::nullopt;
    std::string changed(bytes);
    changed.replace(spans[0].begin + from, to - from, std::to_string(player));
    return changed;
}

std::optional<std::string> renumberedMail(std::string_view bytes, const Renumbering& renumbering) {
    std::vector<TextLineSpan> spans = textLineSpans(bytes);
    std::vector<std::string> lines;
    for (const TextLineSpan& span : spans)
        lines.emplace_back(bytes.substr(span.begin, span.end - span.begin));
    std::string changed(bytes);
    bool any = false;
    std::vector<SenderInMail> senders = sendersInMail(lines);
    // From the back, so the spans in front stay where they are.
    std::sort(senders.begin(), senders.end(),
              [](const SenderInMail& a, const SenderInMail& b) { return a.line > b.line; });
    for (const SenderInMail& sender : senders) {
        if (sender.number >= renumbering.oldCount) continue;
        int player = renumberedPlayer(renumbering, sender.number);
        if (player == sender.number) continue;
        if (player < 0) player = senderWhoLeft;
        const std::string& line = lines[sender.line];
        // Three digits read back the same both ways, for a line read both ways.
        std::string now =
            sender.noteEnd ? endLineWith(line, player) : requestLineWith(line, player);
        const TextLineSpan& span = spans[sender.line];
        changed.replace(span.begin, span.end - span.begin, now);
        any = true;
    }
    if (!any) return std::nullopt;
    return changed;
}

std::vector<WholeFileWrite> hostFileWritesFor(FileSystem& fs, const std::string& hostDirectory,
                                              const Renumbering& renumbering) {
    std::vector<WholeFileWrite> writes;
    if (!movesAnyRecord(renumbering)) return writes;
    std::string barmaid = fs.resolve(hostDirectory + "marrage.dat");
    if (fileExists(fs, barmaid))
        if (std::optional<std::string> changed =
                renumberedBarmaidFile(readWholeFile(fs, barmaid), renumbering))
            writes.push_back({barmaid, *changed});

    int newCount = static_cast<int>(renumbering.origins.size());
    // With three records of which the second leaves, place 1 is listed only if a sender in its
    // mail changes, place 2 gets the content of mail2.dat under the name mail1.dat, and the loop
    // after this one removes mail2.dat.
    for (int place = 1; place <= newCount; ++place) {
        int origin = renumbering.origins[static_cast<std::size_t>(place - 1)];
        std::string to = fs.resolve(mailPath(hostDirectory, place));
        std::string from = origin > 0 ? fs.resolve(mailPath(hostDirectory, origin)) : "";
        if (origin > 0 && fileExists(fs, from)) {
            // Byte for byte but for the numbers: a long line or a Ctrl-Z stays as it was.
            std::string bytes = readWholeFile(fs, from);
            std::optional<std::string> changed = renumberedMail(bytes, renumbering);
            // Mail whose record moved is listed even when no sender changed, because it goes to
            // another path.
            if (origin != place || changed) writes.push_back({to, changed ? *changed : bytes});
        } else if (origin != place && place <= renumbering.oldCount && fileExists(fs, to)) {
            // The record here had no mail: the file of the record that was here goes.
            writes.push_back({to, std::nullopt});
        }
    }
    // These removals come last, so mail that moved forward is written at its new place before its
    // old file goes.
    for (int emptied = newCount + 1; emptied <= renumbering.oldCount; ++emptied) {
        std::string path = fs.resolve(mailPath(hostDirectory, emptied));
        if (fileExists(fs, path)) writes.push_back({path, std::nullopt});
    }
    return writes;
}
