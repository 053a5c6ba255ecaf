#pragma once
// The one way the programs reach their files. The real back-end (real_file_system.h) is the
// only place that opens, renames, syncs or removes them; the journal's layer over it
// (journal/recording_file_system.h) notes every change before it is made; the in-memory
// back-end (memory_file_system.h) lets tests run without a disk and stop a run at any change.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What stands under a name, a link never followed (none: nothing does).
enum class EntryKind { none, file, folder, link, other };

// What one look at a name tells. exists, directory, size and device follow a link; kind is
// the name's own.
struct FileStatus {
    bool exists = false;
    bool directory = false;
    std::uint64_t size = 0;
    std::uint64_t device = 0; // which file system holds it
    EntryKind kind = EntryKind::none;
    // A symbolic link owned neither by the owner of the folder it stands in nor by the user
    // running the program: one another user of a shared directory may have planted, which is
    // never followed. A sysop's own link is followed, to outside too.
    bool foreignLink = false;
    // A file its owner may not write (no write bit for the owner): made read-only, as the game
    // would see it, so it is never written, not even by root.
    bool readOnly = false;
};

// One name in a folder and what stands under it.
struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::other;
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

    // The name under which a file is really found: the path itself when it exists, otherwise
    // a file of the same directory whose name differs only in letter case (a DOS
    // installation's PLAYER.DAT), otherwise the path unchanged.
    std::string resolve(const std::string& path);
    // resolve's answer from the names the back-end already knows of the path's directory, for
    // a run that has its directories to itself; none where it would have to look.
    virtual std::optional<std::string> resolvedAsListed(const std::string& /*path*/) {
        return std::nullopt;
    }
    // What stands under the name. sized false: for one who asks only whether it is there, so a
    // layer that must work the size out (a held file's size after its appends needs the disk
    // file's last bytes) may leave it 0.
    virtual FileStatus status(const std::string& path, bool sized) = 0;
    FileStatus status(const std::string& path) { return status(path, true); }
    virtual std::string read(const std::string& path) = 0;
    // The bytes from offset on (none when the file is shorter), and the file's size: what an
    // append went over, without reading a long file whole.
    virtual std::string readFrom(const std::string& path, std::uint64_t offset,
                                 std::uint64_t& size) = 0;
    // The entries of a folder ("" for the current one) with their kinds; none when it cannot
    // be read.
    virtual std::vector<FolderEntry> listEntries(const std::string& directory) = 0;

    // A new content as a whole: a crash leaves either the old file or the new one. A file
    // that a rename would not keep as it is (another owner or group, a link, a directory we
    // may not write) is rewritten in place instead.
    virtual void replace(const std::string& path, std::string_view bytes) = 0;
    // One write, so a kill never leaves half of it; a write that fails leaves the file as it
    // was. DOS end marks at the end are written over; with textLines the bytes start on a
    // line of their own.
    virtual void append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                        bool textLines) = 0;
    // A new content worked out from the file's content (a bar's window moved on); the file
    // must exist. A layer that holds changes works it out again on the file as it stands when
    // they are written, so what others wrote into it meanwhile stays under the change; the
    // disk works it out again when the file changed while the new one was being made. A
    // back-end that replaced the file by a new one may hand the old one back, still open.
    virtual std::unique_ptr<ReplacedFile>
    rewriteWith(const std::string& path,
                const std::function<std::string(std::string_view)>& change) {
        replace(path, change(read(path)));
        return nullptr;
    }
    // rewriteWith for a caller that read the file earlier (known, its content then): while the
    // file's size and last bytes say it still holds known, perhaps with bytes appended since,
    // it is not read whole again.
    virtual std::unique_ptr<ReplacedFile>
    rewriteKnown(const std::string& path, std::string_view /*known*/,
                 const std::function<std::string(std::string_view)>& change) {
        return rewriteWith(path, change);
    }
    virtual void remove(const std::string& path) = 0;
    // Gives a file another name in its directory (setting a damaged file aside).
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // Flushes a file, or a directory's entries, to the disk.
    virtual void sync(const std::string& path, bool directory) = 0;

    // Makes a folder and those above it that are missing; nothing when it stands.
    virtual void makeFolder(const std::string& path) = 0;
    // Removes a folder with everything in it (links are removed, never followed); nothing
    // when it is missing.
    virtual void removeFolderTree(const std::string& path) = 0;
    // The one name of a file or folder, whatever way it is written: absolute, every link and
    // "." or ".." taken away; "" when it cannot be had (a folder missing on the way).
    virtual std::string realPath(const std::string& path) = 0;
};

// Whole-file helpers over any back-end, names looked up as resolve allows.
bool fileExists(FileSystem& fs, const std::string& path);
std::string readWholeFile(FileSystem& fs, const std::string& path);
void replaceWholeFile(FileSystem& fs, const std::string& path, std::string_view bytes);
void appendToFile(FileSystem& fs, const std::string& path, std::string_view bytes,
                  bool createWhenMissing);
void removeFile(FileSystem& fs, const std::string& path);
// The bytes a file holds behind before, when it still holds before's last bytes where they
// were (it was only appended to since): empty when it is as it was; none when it changed
// otherwise (shorter, another end). size: the file's size now. Only the last 512 bytes of
// before are read again, so a long file is not read twice.
std::optional<std::string> bytesAddedSince(FileSystem& fs, const std::string& path,
                                           std::string_view before, std::uint64_t& size);
// The names in a directory ("" for the current one); none when it cannot be read.
std::vector<std::string> namesIn(FileSystem& fs, const std::string& directory);
// True when the name itself is a symbolic link.
bool isLink(FileSystem& fs, const std::string& path);

// The names ours() accepts in directory that are foreign links (FileStatus), as paths.
std::vector<std::string> foreignLinksIn(FileSystem& fs, const std::string& directory,
                                        const std::function<bool(const std::string& name)>& ours);
// Refuses (RefusedFile naming it) a path that is such a link before the run changes anything.
// The disk back-end refuses to write through one as well.
void refuseForeignLink(FileSystem& fs, const std::string& operation, const std::string& path);
// The files written() accepts in directory that are read-only (FileStatus), as paths.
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
