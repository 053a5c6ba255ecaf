#pragma once
// The one way the programs reach their files. The real back-end is the only place that opens,
// renames, syncs or removes them; the recording decorator lets the night's record hear of
// every change before it is made; the in-memory back-end lets tests run without a disk and
// stop a run at any change.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A change about to be made, as the back-end is about to make it.
struct FileChange {
    // writeOverThenCut: the new bytes go over the start in one write that no kill splits,
    // then what is left of the old content beyond them is cut; on the way the file holds
    // the new bytes followed by the rest of `former`.
    enum class Kind { append, rewrite, rewriteInPlace, writeOverThenCut, remove };
    Kind kind = Kind::append;
    std::string path;         // the name the file is really found under
    std::string_view bytes;   // what is appended, or the whole new content
    std::uint64_t offset = 0; // append: where the new bytes go (end marks are written over)
    // writeOverThenCut: the content written over. append: the file's bytes from offset to
    // its end (the end marks written over), so its size needs no second look. rewrite: the
    // content the new one was worked out from, as the file held it a moment ago. None from a
    // back-end that did not look.
    std::optional<std::string_view> former = std::nullopt;
};

// Whoever keeps account of a run's changes (the night's record). It hears of each change
// just before it is made and may refuse it by throwing.
class ChangeNotes {
  public:
    virtual ~ChangeNotes() = default;
    virtual void before(const FileChange& change) = 0;
    // True when the one noting syncs every changed file once, at its end, so a rewrite
    // need not sync on its own.
    virtual bool syncsLater() const { return true; }
    // True when the one noting holds the file's former content apart from the file itself
    // (a copy, or the old file kept under a second name that the file no longer is): a small
    // file is then written over in place, without a temporary file and a rename. Before that,
    // a rewrite goes by a new file renamed over the old, so the old one stays as it was.
    virtual bool holdsFormerOf(const std::string& /*path*/) const { return false; }
    // False while nobody takes notes (the night's record before it begins and after it
    // ends): a change then goes to the back-end as if no notes were attached.
    virtual bool listening() const { return true; }
};

struct FileStatus {
    bool exists = false;
    bool directory = false;
    std::uint64_t size = 0;
    std::uint64_t device = 0; // which file system holds it
};

// What stands under a name, a link never followed (none: nothing does).
enum class EntryKind { none, file, folder, link, other };

// One name in a folder and what stands under it.
struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::other;
};

// A file kept open for appending (the night's record): only its owner writes it.
class AppendLog {
  public:
    virtual ~AppendLog() = default;
    // One write; throws IoError naming the file when it fails.
    virtual void append(std::string_view bytes) = 0;
    virtual void syncData() = 0;
    virtual void cut(std::uint64_t size) = 0;
};

// A file of our own held for writing over its start again and again (a progress record),
// each write noted like writeOver's; closed when dropped.
class HeldFile {
  public:
    virtual ~HeldFile() = default;
    virtual void writeOver(std::string_view bytes) = 0;
};

// The file a rewrite replaced, held open: another program that had it open across the rename
// (the game appending a note) may still write to it, and what it wrote is read from here.
class ReplacedFile {
  public:
    virtual ~ReplacedFile() = default;
    virtual std::uint64_t size() = 0;
    virtual std::string read() = 0;
};

// Paths handed to the operations below are names as found (see resolve), except for resolve
// itself. Failures throw IoError naming the file.
class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // True when changes are held in memory and written later, all at once (see
    // held_file_system.h): a change made through it is not on the disk yet.
    virtual bool holdsChanges() const { return false; }

    // The name under which a file is really found: the path itself when it exists, otherwise
    // a file of the same directory whose name differs only in letter case (a DOS
    // installation's PLAYER.DAT), otherwise the path unchanged.
    std::string resolve(const std::string& path);
    // resolve's answer from the names the back-end already knows of the path's directory, for
    // a run that has its directories to itself; none where it would have to look.
    virtual std::optional<std::string> resolvedAsListed(const std::string& /*path*/) {
        return std::nullopt;
    }
    virtual FileStatus status(const std::string& path) = 0;
    // The status without the size where finding it takes work (a held file's size after its
    // appends needs the disk file's last bytes): for whoever asks only whether it is there.
    virtual FileStatus presence(const std::string& path) { return status(path); }
    // True when the name itself is a symbolic link.
    bool isLink(const std::string& path) { return kindOf(path) == EntryKind::link; }
    // True when the name is a symbolic link owned neither by the owner of the folder it stands
    // in nor by the user running the program: one another user of a shared directory may have
    // planted, which is never followed. A sysop's own link is followed, to outside too.
    virtual bool isForeignLink(const std::string& /*path*/) { return false; }
    // True when the name is a file its owner may not write (no write bit for the owner): made
    // read-only, as the game would see it, so it is never written, not even by root.
    virtual bool isReadOnly(const std::string& /*path*/) { return false; }
    virtual std::string read(const std::string& path) = 0;
    // The bytes from offset on (none when the file is shorter), and the file's size: what an
    // append went over, without reading a long file whole.
    virtual std::string readFrom(const std::string& path, std::uint64_t offset,
                                 std::uint64_t& size) = 0;
    // The names in a directory ("" for the current one); none when it cannot be read.
    virtual std::vector<std::string> list(const std::string& directory) = 0;

    // A new content as a whole: a crash leaves either the old file or the new one. A file
    // that a rename would not keep as it is (another owner or group, a link, a directory we
    // may not write) is rewritten in place instead.
    virtual void replace(const std::string& path, std::string_view bytes,
                         ChangeNotes* notes = nullptr) = 0;
    // One write, so a kill never leaves half of it; a write that fails leaves the file as it
    // was. DOS end marks at the end are written over; with textLines the bytes start on a
    // line of their own.
    virtual void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                        bool textLines, ChangeNotes* notes = nullptr) = 0;
    // Writes bytes over the start of a file of our own (made for us alone, never through a
    // link) without cutting it: a progress record of fixed width.
    virtual void writeOver(const std::string& path, std::string_view bytes,
                           ChangeNotes* notes = nullptr) = 0;
    // A new content worked out from the file's content (a bar's window moved on); the file
    // must exist. A layer that holds changes works it out again on the file as it stands when
    // they are written, so what others wrote into it meanwhile stays under the change; the
    // disk works it out again when the file changed while the new one was being made. A
    // back-end that replaced the file by a new one may hand the old one back, still open.
    virtual std::unique_ptr<ReplacedFile>
    rewriteWith(const std::string& path, const std::function<std::string(std::string_view)>& change,
                ChangeNotes* notes = nullptr) {
        replace(path, change(read(path)), notes);
        return nullptr;
    }
    // rewriteWith for a caller that read the file earlier (known, its content then): while the
    // file's size and last bytes say it still holds known, perhaps with bytes appended since,
    // it is not read whole again.
    virtual std::unique_ptr<ReplacedFile>
    rewriteKnown(const std::string& path, std::string_view /*known*/,
                 const std::function<std::string(std::string_view)>& change,
                 ChangeNotes* notes = nullptr) {
        return rewriteWith(path, change, notes);
    }
    // The same file written over many times: the back-end may keep it open in between.
    virtual std::unique_ptr<HeldFile> holdForWritingOver(const std::string& path,
                                                         ChangeNotes* notes = nullptr);
    virtual void remove(const std::string& path, ChangeNotes* notes = nullptr) = 0;
    // Gives a file another name in its directory (setting a damaged file aside); never noted.
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // Takes a file back to its first keep bytes followed by tail, synced: undoing appends.
    virtual void cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) = 0;

    // Flushes a file, or a directory's entries, to the disk.
    virtual void sync(const std::string& path, bool directory) = 0;
    // Flushes everything on the file system holding directory at once; false when that
    // cannot be had.
    virtual bool syncWholeFileSystem(const std::string& directory) = 0;
    // Opens a file of our own for appending (made for us alone, never through a link).
    virtual std::unique_ptr<AppendLog> openAppendLog(const std::string& path) = 0;

    // Folders.
    // Makes a folder and those above it that are missing; nothing when it stands.
    virtual void makeFolder(const std::string& path) = 0;
    // Removes a folder with everything in it (links are removed, never followed); nothing
    // when it is missing.
    virtual void removeFolderTree(const std::string& path) = 0;
    // The entries of a folder ("" for the current one) with their kinds; none when it cannot
    // be read.
    virtual std::vector<FolderEntry> listEntries(const std::string& directory) = 0;
    // What stands at path itself (a link is a link).
    virtual EntryKind kindOf(const std::string& path) = 0;
    // The one name of a file or folder, whatever way it is written: absolute, every link and
    // "." or ".." taken away; "" when it cannot be had (a folder missing on the way).
    virtual std::string realPath(const std::string& path) = 0;
    // Makes a new folder, readable by us alone, named prefix followed by six letters no other
    // folder has; returns its name.
    virtual std::string makeNewFolder(const std::string& prefix) = 0;

    // Keeping a file's content for the night's record without copying it.
    // Gives the file a second name, keptPath, in a folder of our own (made for us alone when
    // missing), so a rename over the file leaves the old one as it was. False, with nothing
    // made, when it cannot be kept so: not a plain file with one name, another file system,
    // a folder that is not ours.
    virtual bool keepByLink(const std::string& path, const std::string& keptPath) = 0;
    // Removes such a folder with what it holds; a missing one is no error.
    virtual void dropKeptFolder(const std::string& folder) = 0;
};

// The disk. With syncs off (scratch worlds, a simulation's copy) nothing is flushed: what a
// crash would lose there is thrown away anyway.
class RealFileSystem : public FileSystem {
  public:
    explicit RealFileSystem(bool syncs = true) : syncs_(syncs) {}
    ~RealFileSystem() override { closeKeptFolder(); }
    RealFileSystem(const RealFileSystem&) = delete;
    RealFileSystem& operator=(const RealFileSystem&) = delete;
    // For a run that has its directories to itself (the night, under its lock): each directory
    // is listed once, and every name this back-end makes or removes keeps that listing true.
    // Never for a program that runs on beside the game: a name made by another would go unseen.
    void rememberListings() { remembersListings_ = true; }
    std::optional<std::string> resolvedAsListed(const std::string& path) override;
    FileStatus status(const std::string& path) override;
    bool isForeignLink(const std::string& path) override;
    bool isReadOnly(const std::string& path) override;
    std::string read(const std::string& path) override;
    std::string readFrom(const std::string& path, std::uint64_t offset,
                         std::uint64_t& size) override;
    std::vector<std::string> list(const std::string& directory) override;
    void replace(const std::string& path, std::string_view bytes, ChangeNotes* notes) override;
    void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                bool textLines, ChangeNotes* notes) override;
    void writeOver(const std::string& path, std::string_view bytes, ChangeNotes* notes) override;
    std::unique_ptr<ReplacedFile>
    rewriteWith(const std::string& path, const std::function<std::string(std::string_view)>& change,
                ChangeNotes* notes) override;
    std::unique_ptr<ReplacedFile>
    rewriteKnown(const std::string& path, std::string_view known,
                 const std::function<std::string(std::string_view)>& change,
                 ChangeNotes* notes) override;
    std::unique_ptr<HeldFile> holdForWritingOver(const std::string& path,
                                                 ChangeNotes* notes) override;
    void remove(const std::string& path, ChangeNotes* notes) override;
    void rename(const std::string& from, const std::string& to) override;
    void cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) override;
    void sync(const std::string& path, bool directory) override;
    bool syncWholeFileSystem(const std::string& directory) override;
    std::unique_ptr<AppendLog> openAppendLog(const std::string& path) override;

    void makeFolder(const std::string& path) override;
    void removeFolderTree(const std::string& path) override;
    std::vector<FolderEntry> listEntries(const std::string& directory) override;
    EntryKind kindOf(const std::string& path) override;
    std::string realPath(const std::string& path) override;
    std::string makeNewFolder(const std::string& prefix) override;

    bool keepByLink(const std::string& path, const std::string& keptPath) override;
    void dropKeptFolder(const std::string& folder) override;

  private:
    bool syncs(const ChangeNotes* notes) const {
        return syncs_ && (notes == nullptr || !notes->syncsLater());
    }
    void rewriteInPlace(const std::string& path, std::string_view bytes, ChangeNotes* notes);
    std::unique_ptr<ReplacedFile>
    rewriteLooking(const std::string& path, const std::string_view* known,
                   const std::function<std::string(std::string_view)>& change, ChangeNotes* notes);
    bool replaceUnlessChanged(const std::string& path, std::string_view bytes, ChangeNotes* notes,
                              std::optional<std::uint64_t> readSize,
                              std::unique_ptr<ReplacedFile>* replaced = nullptr,
                              std::optional<std::string_view> workedFrom = std::nullopt);
    bool writeOverThenCut(const std::string& path, std::string_view bytes, ChangeNotes& notes);
    bool syncs_;
    // The folder keepByLink links into, held open once checked.
    struct KeptFolder {
        int fd = -1;
        std::string name;
    } keptFolder_;
    void closeKeptFolder();

    // A directory's names as listed, known by the directory itself (any way its path is
    // written), brought up to date by each name made or removed here.
    struct Listing {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::vector<std::string> names;
    };
    void nameMade(const std::string& path) { noteName(path, true); }
    void nameRemoved(const std::string& path) { noteName(path, false); }
    void noteName(const std::string& path, bool made);
    // The listing of a directory written this way; null when it cannot be had.
    Listing* listingOf(const std::string& directory, bool listWhenUnknown);
    void forgetListings() {
        listings_.clear();
        folders_.clear();
    }
    bool remembersListings_ = false;
    std::vector<Listing> listings_;
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> folders_; // path: device, inode
};

// Passes every change to the back-end with the notes attached, so whoever keeps them (the
// night's record) hears of it before it is made, whichever writer makes it.
class RecordingFileSystem : public FileSystem {
  public:
    RecordingFileSystem(FileSystem& inner, ChangeNotes& notes) : inner_(inner), notes_(notes) {}
    std::optional<std::string> resolvedAsListed(const std::string& path) override {
        return inner_.resolvedAsListed(path);
    }
    FileStatus status(const std::string& path) override { return inner_.status(path); }
    FileStatus presence(const std::string& path) override { return inner_.presence(path); }
    bool isForeignLink(const std::string& path) override { return inner_.isForeignLink(path); }
    bool isReadOnly(const std::string& path) override { return inner_.isReadOnly(path); }
    std::string read(const std::string& path) override { return inner_.read(path); }
    std::string readFrom(const std::string& path, std::uint64_t offset,
                         std::uint64_t& size) override {
        return inner_.readFrom(path, offset, size);
    }
    std::vector<std::string> list(const std::string& directory) override {
        return inner_.list(directory);
    }
    void replace(const std::string& path, std::string_view bytes, ChangeNotes*) override {
        inner_.replace(path, bytes, heard());
    }
    void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                bool textLines, ChangeNotes*) override {
        inner_.append(path, bytes, createWhenMissing, textLines, heard());
    }
    void writeOver(const std::string& path, std::string_view bytes, ChangeNotes*) override {
        inner_.writeOver(path, bytes, heard());
    }
    std::unique_ptr<ReplacedFile>
    rewriteWith(const std::string& path, const std::function<std::string(std::string_view)>& change,
                ChangeNotes*) override {
        return inner_.rewriteWith(path, change, heard());
    }
    std::unique_ptr<ReplacedFile>
    rewriteKnown(const std::string& path, std::string_view known,
                 const std::function<std::string(std::string_view)>& change,
                 ChangeNotes*) override {
        return inner_.rewriteKnown(path, known, change, heard());
    }
    std::unique_ptr<HeldFile> holdForWritingOver(const std::string& path, ChangeNotes*) override {
        return inner_.holdForWritingOver(path, heard());
    }
    void remove(const std::string& path, ChangeNotes*) override { inner_.remove(path, heard()); }
    void rename(const std::string& from, const std::string& to) override {
        inner_.rename(from, to);
    }
    void cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) override {
        inner_.cutBack(path, keep, tail);
    }
    void sync(const std::string& path, bool directory) override { inner_.sync(path, directory); }
    bool syncWholeFileSystem(const std::string& directory) override {
        return inner_.syncWholeFileSystem(directory);
    }
    std::unique_ptr<AppendLog> openAppendLog(const std::string& path) override {
        return inner_.openAppendLog(path);
    }

    void makeFolder(const std::string& path) override { inner_.makeFolder(path); }
    void removeFolderTree(const std::string& path) override { inner_.removeFolderTree(path); }
    std::vector<FolderEntry> listEntries(const std::string& directory) override {
        return inner_.listEntries(directory);
    }
    EntryKind kindOf(const std::string& path) override { return inner_.kindOf(path); }
    std::string realPath(const std::string& path) override { return inner_.realPath(path); }
    std::string makeNewFolder(const std::string& prefix) override {
        return inner_.makeNewFolder(prefix);
    }

    bool keepByLink(const std::string& path, const std::string& keptPath) override {
        return inner_.keepByLink(path, keptPath);
    }
    void dropKeptFolder(const std::string& folder) override { inner_.dropKeptFolder(folder); }

  private:
    ChangeNotes* heard() { return notes_.listening() ? &notes_ : nullptr; }
    FileSystem& inner_;
    ChangeNotes& notes_;
};

// What the in-memory back-end throws where a kill would have stopped the program.
struct StoppedAtChange {
    int change = 0;
};

// Files held in memory, by path as written ("dir/player.dat"); directories exist as far as
// files lie in them. A test may stop the run at its nth change.
class MemoryFileSystem : public FileSystem {
  public:
    FileStatus status(const std::string& path) override;
    std::string read(const std::string& path) override;
    std::string readFrom(const std::string& path, std::uint64_t offset,
                         std::uint64_t& size) override;
    std::vector<std::string> list(const std::string& directory) override;
    void replace(const std::string& path, std::string_view bytes, ChangeNotes* notes) override;
    void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                bool textLines, ChangeNotes* notes) override;
    void writeOver(const std::string& path, std::string_view bytes, ChangeNotes* notes) override;
    void remove(const std::string& path, ChangeNotes* notes) override;
    void rename(const std::string& from, const std::string& to) override;
    void cutBack(const std::string& path, std::uint64_t keep, std::string_view tail) override;
    void sync(const std::string&, bool) override {}
    bool syncWholeFileSystem(const std::string&) override { return true; }
    std::unique_ptr<AppendLog> openAppendLog(const std::string& path) override;

    // A second name is a copy here: a kept file is never written over in place.
    bool keepByLink(const std::string& path, const std::string& keptPath) override;
    void dropKeptFolder(const std::string& folder) override;
    bool linksFiles = true; // false: as on a file system without second names

    // The nth change from now on (1 the next one) throws StoppedAtChange instead of being
    // made, after its notes heard of it; 0 for never.
    void stopAtChange(int n) {
        stopAt_ = n;
        changes_ = 0;
    }
    std::map<std::string, std::string>& files() { return files_; }

    // Folders: those made stand even when empty; a path is taken as written, "." and ".."
    // worked out by its letters (there are no links here).
    void makeFolder(const std::string& path) override;
    void removeFolderTree(const std::string& path) override;
    std::vector<FolderEntry> listEntries(const std::string& directory) override;
    EntryKind kindOf(const std::string& path) override;
    std::string realPath(const std::string& path) override;
    std::string makeNewFolder(const std::string& prefix) override;

    // A long run (a simulated year) keeps only the end of its long files in memory: the
    // start of a file longer than longerThan is appended to the same path on disk, and read
    // back from there when asked for. Every such file that nobody read whole since the last
    // call goes; of the others, the longest, until the files in memory take at most
    // keepAtMost bytes. Until the next call, a file appended to while they take twice that
    // goes at once. A change other than an append takes a file back into memory first.
    // files() holds the ends only.
    void setAsideStarts(FileSystem& disk, std::size_t longerThan, std::size_t keepAtMost);
    // Every file moved to the same path on disk, whole (a kept copy of the run's world):
    // the memory is left empty.
    void moveAllTo(FileSystem& disk);

  private:
    void change(ChangeNotes* notes, const FileChange& what);
    std::map<std::string, std::string> files_;
    int stopAt_ = 0;
    int changes_ = 0;

    std::set<std::string> folders_; // made by makeFolder, without their last "/"

    // The bytes of each set-aside file's start, on startsOn_ under the same path.
    std::uint64_t setAside(const std::string& path) const;
    std::string startOf(const std::string& path, std::uint64_t from, std::uint64_t start);
    std::string& takenBack(const std::string& path);
    void dropStart(const std::string& path, bool fileStays);
    std::set<std::string> emptyStarts_; // files on disk cut to nothing, for their next start
    void setAsideStart(FileSystem& disk, const std::string& path, std::string& end,
                       std::size_t longerThan);
    FileSystem* startsOn_ = nullptr;
    std::size_t longerThan_ = 0, keepAtMost_ = 0;
    std::size_t held_ = 0; // the ends' bytes at the last call, and what appends added since
    std::map<std::string, std::uint64_t> setAside_;
    std::set<std::string> readWhole_;
};

// Whole-file helpers over any back-end, names looked up as resolve allows.
bool fileExists(FileSystem& fs, const std::string& path);
std::string readWholeFile(FileSystem& fs, const std::string& path);
void replaceWholeFile(FileSystem& fs, const std::string& path, std::string_view bytes);
void appendToFile(FileSystem& fs, const std::string& path, std::string_view bytes,
                  bool createWhenMissing);
void removeFile(FileSystem& fs, const std::string& path);

// The names ours() accepts in directory that are links isForeignLink refuses, as paths.
std::vector<std::string> foreignLinksIn(FileSystem& fs, const std::string& directory,
                                        const std::function<bool(const std::string& name)>& ours);
// Refuses (RefusedFile naming it) a path that is such a link before the run changes anything.
// The disk back-end refuses to write through one as well.
void refuseForeignLink(FileSystem& fs, const std::string& operation, const std::string& path);
// The files written() accepts in directory that isReadOnly finds read-only, as paths.
std::vector<std::string>
readOnlyFilesIn(FileSystem& fs, const std::string& directory,
                const std::function<bool(const std::string& name)>& written);
// Refuses (RefusedFile naming it) such a file before the run changes anything; the disk
// back-end refuses to write one as well.
void refuseReadOnlyFile(FileSystem& fs, const std::string& path);

// Removes the hidden temporary files (".player.dat.Ab12Cd") that a kill between create and
// rename left in directory, for the names ours() accepts.
void removeLeftoverTemporaries(FileSystem& fs, const std::string& directory,
                               const std::function<bool(const std::string& name)>& ours);
