#include "recording_file_system.h"

void RecordingFileSystem::heard(const FileChange& change) {
    if (watch_ != nullptr) watch_->beforeNote(change);
    if (record_ != nullptr) noteChange(*record_, change);
    if (watch_ != nullptr) watch_->noted(change);
}

bool RecordingFileSystem::rewrite(const std::string& path, std::string_view bytes,
                                  std::optional<std::uint64_t> readSize,
                                  std::unique_ptr<ReplacedFile>* replaced,
                                  std::optional<std::string_view> workedFrom) {
    bool apart = record_ != nullptr && holdsFormerOf(*record_, path);
    std::unique_ptr<PendingRewrite> pending = disk_.startRewrite(path, bytes, apart, readSize);
    switch (pending->way()) {
    case PendingRewrite::Way::rename:
        heard({FileChange::Kind::rewrite, path, bytes, 0, workedFrom});
        break;
    case PendingRewrite::Way::inPlace:
        heard({FileChange::Kind::rewriteInPlace, path, bytes, 0});
        break;
    case PendingRewrite::Way::writeOverThenCut:
        heard({FileChange::Kind::writeOverThenCut, path, bytes, 0, pending->former()});
        break;
    }
    return pending->make(replaced);
}

void RecordingFileSystem::replace(const std::string& path, std::string_view bytes) {
    if (!listening()) return disk_.replace(path, bytes);
    rewrite(path, bytes, std::nullopt, nullptr);
}

std::unique_ptr<ReplacedFile>
RecordingFileSystem::rewriteWith(const std::string& path,
                                 const std::function<std::string(std::string_view)>& change) {
    if (!listening()) return disk_.rewriteWith(path, change);
    return rewriteLooking(path, nullptr, change);
}

std::unique_ptr<ReplacedFile>
RecordingFileSystem::rewriteKnown(const std::string& path, std::string_view known,
                                  const std::function<std::string(std::string_view)>& change) {
    if (!listening()) return disk_.rewriteKnown(path, known, change);
    return rewriteLooking(path, &known, change);
}

std::unique_ptr<ReplacedFile>
RecordingFileSystem::rewriteLooking(const std::string& path, const std::string_view* known,
                                    const std::function<std::string(std::string_view)>& change) {
    // Another program (the game) may write the file while the new one is made: then it is
    // read and worked out again, so what it wrote is never renamed away. Content known from
    // an earlier read is taken while the file's end says it is still there.
    for (int look = 1;; ++look) {
        std::string read;
        std::optional<std::string> added;
        std::uint64_t size = 0;
        if (look == 1 && known != nullptr) added = bytesAddedSince(disk_, path, *known, size);
        if (added && !added->empty()) read = std::string(*known) + *added;
        if (!added) read = disk_.read(path);
        std::string_view old = added && added->empty() ? *known : std::string_view(read);
        std::optional<std::uint64_t> readSize;
        if (look < 10) readSize = old.size();
        std::string bytes = change(old);
        std::unique_ptr<ReplacedFile> replaced;
        if (rewrite(path, bytes, readSize, &replaced, old)) return replaced;
    }
}

void RecordingFileSystem::append(const std::string& path, std::string_view bytes,
                                 bool createWhenMissing, bool textLines) {
    if (!listening()) return disk_.append(path, bytes, createWhenMissing, textLines);
    // The game may append to the file while the record notes this append: then it is noted
    // again where the file ends now, so the bytes never go over the game's.
    std::unique_ptr<PendingAppend> pending =
        disk_.startAppend(path, bytes, createWhenMissing, textLines);
    for (int look = 1;; ++look) {
        const AppendLook& seen = pending->look();
        std::optional<std::string_view> former;
        if (seen.exists) former = seen.marks;
        heard({FileChange::Kind::append, path, seen.bytes, seen.at, former});
        const std::uint64_t lookedAt = seen.at;
        std::uint64_t at = 0;
        if (!pending->make(look == 10, at)) continue;
        // The kernel put them where the file ended: the record hears where that was.
        if (at != lookedAt)
            heard({FileChange::Kind::append, path, pending->look().bytes, at, std::string_view()});
        return;
    }
}

void RecordingFileSystem::remove(const std::string& path) {
    if (listening()) {
        FileStatus found = disk_.status(path);
        if (found.exists && !found.directory) heard({FileChange::Kind::remove, path, {}, 0});
    }
    disk_.remove(path);
}

namespace {

// Each write over the file noted before it is made.
class NotedHeldFile : public HeldFile {
  public:
    NotedHeldFile(std::unique_ptr<HeldFile> file, std::string path,
                  std::function<void(const FileChange&)> heard)
        : file_(std::move(file)), path_(std::move(path)), heard_(std::move(heard)) {}
    void writeOver(std::string_view bytes) override {
        heard_({FileChange::Kind::rewriteInPlace, path_, bytes, 0});
        file_->writeOver(bytes);
    }

  private:
    std::unique_ptr<HeldFile> file_;
    std::string path_;
    std::function<void(const FileChange&)> heard_;
};

} // namespace

std::unique_ptr<HeldFile> RecordingFileSystem::holdForWritingOver(const std::string& path) {
    std::unique_ptr<HeldFile> file = disk_.holdForWritingOver(path);
    if (!listening()) return file;
    return std::make_unique<NotedHeldFile>(std::move(file), path,
                                           [this](const FileChange& change) { heard(change); });
}
