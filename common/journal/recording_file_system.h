#pragma once
// The journal's layer: every program's changes pass through it to the disk, and while the
// night's record is kept it notes each one before it is made. It decides itself how: it asks
// the disk for the look a change needs (where an append goes, which way a rewrite takes),
// notes that, and only then has the change made, so the back-end never calls up into it.

#include "file_system.h"
#include "journal.h"
#include "journal_disk.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Hears of each change the layer passes while it listens, before the journal notes it and
// once it is noted, just before it is made: a test stops or kills a run at any change there.
// Either may refuse the change by throwing.
class ChangeWatch {
  public:
    virtual ~ChangeWatch() = default;
    virtual void beforeNote(const FileChange& /*change*/) {}
    virtual void noted(const FileChange& /*change*/) {}
};

class RecordingFileSystem : public FileSystem, public ProgressFiles {
  public:
    // record: the night's (none for a layer that only watches). While neither a kept record
    // nor a watch listens, every call goes straight to the disk, which syncs on its own.
    RecordingFileSystem(JournalDisk& disk, NightRecord* record, ChangeWatch* watch = nullptr)
        : disk_(disk), record_(record), watch_(watch) {}

    std::optional<std::string> resolvedAsListed(const std::string& path) override {
        return disk_.resolvedAsListed(path);
    }
    using FileSystem::status;
    FileStatus status(const std::string& path, bool sized) override {
        return disk_.status(path, sized);
    }
    std::string read(const std::string& path) override { return disk_.read(path); }
    std::string readFrom(const std::string& path, std::uint64_t offset,
                         std::uint64_t& size) override {
        return disk_.readFrom(path, offset, size);
    }
    std::vector<FolderEntry> listEntries(const std::string& directory) override {
        return disk_.listEntries(directory);
    }
    void replace(const std::string& path, std::string_view bytes) override;
    void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                bool textLines) override;
    std::unique_ptr<ReplacedFile>
    rewriteWith(const std::string& path,
                const std::function<std::string(std::string_view)>& change) override;
    std::unique_ptr<ReplacedFile>
    rewriteKnown(const std::string& path, std::string_view known,
                 const std::function<std::string(std::string_view)>& change) override;
    // Each write over the file noted before it is made.
    std::unique_ptr<HeldFile> holdForWritingOver(const std::string& path) override;
    void remove(const std::string& path) override;
    // Setting a damaged file aside; never noted.
    void rename(const std::string& from, const std::string& to) override { disk_.rename(from, to); }
    void sync(const std::string& path, bool directory) override { disk_.sync(path, directory); }
    void makeFolder(const std::string& path) override { disk_.makeFolder(path); }
    void removeFolderTree(const std::string& path) override { disk_.removeFolderTree(path); }
    std::string realPath(const std::string& path) override { return disk_.realPath(path); }

  private:
    bool listening() const { return (record_ != nullptr && record_->active) || watch_ != nullptr; }
    // Tells the watch and the record of a change about to be made.
    void heard(const FileChange& change);
    // A rewrite looked at, noted and made; false when the file changed meanwhile (readSize).
    // workedFrom: the content the new one was worked out from, as the file held it a moment
    // ago, so the record need not read it again.
    bool rewrite(const std::string& path, std::string_view bytes,
                 std::optional<std::uint64_t> readSize, std::unique_ptr<ReplacedFile>* replaced,
                 std::optional<std::string_view> workedFrom = std::nullopt);
    std::unique_ptr<ReplacedFile>
    rewriteLooking(const std::string& path, const std::string_view* known,
                   const std::function<std::string(std::string_view)>& change);
    JournalDisk& disk_;
    NightRecord* record_;
    ChangeWatch* watch_;
};
