#include "mailbox_progress.h"

#include "journal.h"

#include "io_error.h"
#include "journal_format.h"
#include "mail_files.h"
#include "paths.h"
#include "text_file.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

const char* const mailboxProgressFile = "mailbox.pos";

namespace {

// The progress record: a head line of fixed width (lines taken, the mailbox's size and
// fingerprint when opened, the length of its path), then the path. It is written over
// itself in one write without truncating, so a kill never leaves it half old, half new.
std::string progressText(const MailboxProgress& progress) {
    char head[80];
    std::snprintf(head, sizeof head, "%010zu %016zu %016" PRIx64 " %06zu\r\n", progress.taken,
                  progress.size, progress.print, progress.path.size());
    return head + progress.path + "\r\n";
}

// One record, or several; reading stops at the first that is not whole.
std::vector<MailboxProgress> readProgress(FileSystem& fs, const std::string& progressPath) {
    std::string text = readWholeFile(fs, progressPath);
    std::vector<MailboxProgress> records;
    std::size_t at = 0;
    while (at < text.size()) {
        MailboxProgress progress;
        std::size_t pathLength = 0;
        int used = 0;
        if (std::sscanf(text.c_str() + at, "%zu %zu %" SCNx64 " %zu\r\n%n", &progress.taken,
                        &progress.size, &progress.print, &pathLength, &used) != 4 ||
            used <= 0 || at + static_cast<std::size_t>(used) + pathLength > text.size())
            break;
        at += static_cast<std::size_t>(used);
        progress.path = text.substr(at, pathLength);
        at += pathLength;
        if (text.compare(at, 2, "\r\n") == 0) at += 2;
        records.push_back(std::move(progress));
    }
    return records;
}

} // namespace

void writeMailboxProgress(HeldFile& file, std::size_t taken, std::size_t size, std::uint64_t print,
                          const std::string& path) {
    // Ours alone, like the night's record: never through a link, nobody else's to change.
    file.writeOver(progressText({taken, size, print, path}));
}

void dropTakenMail(FileSystem& fs, const std::vector<MailboxProgress>& taken,
                   const std::string& hostDirectory, const std::string& from) {
    for (const MailboxProgress& progress : taken) {
        if (!liesIn(fs, progress.path, hostDirectory))
            throwRefusedFile("read", from,
                             "names " + progress.path + ", outside the game's directory; refused",
                             exitOutsideFolders);
        if (fs.status(progress.path).foreignLink)
            throwRefusedFile("read", from,
                             "names " + progress.path + ", a link made by another user; refused",
                             exitOutsideFolders);
    }
    for (const MailboxProgress& progress : taken) {
        if (!fileExists(fs, progress.path)) continue;
        std::string now = readWholeFile(fs, progress.path);
        // Only the mailbox as it was opened may lose its first lines: one already rewritten
        // when the night was killed is left alone.
        if (now.size() >= progress.size &&
            fingerprintOf(std::string_view(now).substr(0, progress.size)) == progress.print) {
            std::vector<std::string> opened =
                splitTextLines(std::string_view(now).substr(0, progress.size));
            std::size_t count = std::min(progress.taken, opened.size());
            std::vector<std::string> rest(opened.begin() + static_cast<std::ptrdiff_t>(count),
                                          opened.end());
            replaceWholeFile(fs, progress.path, joinTextLines(rest) + now.substr(progress.size));
        }
    }
}

void recoverMailboxProgress(FileSystem& fs, const std::string& engineDirectory,
                            const std::string& hostDirectory) {
    std::string progressPath = engineDirectory + mailboxProgressFile;
    if (!fileExists(fs, progressPath)) return;
    dropTakenMail(fs, readProgress(fs, progressPath), hostDirectory, progressPath);
    removeFile(fs, progressPath);
}

std::vector<MailboxProgress> mailboxesEmptied(FileSystem& fs,
                                              const std::vector<HeldRewrite>& rewrites) {
    std::vector<MailboxProgress> emptied;
    for (const HeldRewrite& rewrite : rewrites) {
        std::string name = nameOf(rewrite.path);
        if (!isMailFileName(name) || !rewrite.existed || rewrite.removed) continue;
        std::string read;
        const std::string& before =
            rewrite.before ? *rewrite.before : (read = readWholeFile(fs, rewrite.path));
        if (before.empty()) continue;
        emptied.push_back(
            {textLineSpans(before).size(), before.size(), fingerprintOf(before), rewrite.path});
    }
    return emptied;
}

void EmptiedMailboxNotes::beforeWriting(FileSystem& disk,
                                        const std::vector<HeldRewrite>& rewrites) {
    noted = false;
    if (!record.active) return;
    std::vector<MailboxProgress> emptied = mailboxesEmptied(disk, rewrites);
    if (emptied.empty()) return;
    noteMailboxesEmptied(&record, emptied);
    noted = true;
}

void EmptiedMailboxNotes::afterWriting(FileSystem&) {
    if (noted) noteMailboxesEmptiedDone(&record);
    noted = false;
}
