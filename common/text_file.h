#pragma once
// Files as the system sees them: DOS text lines, fixed-size records, atomic rewrites and
// host-game names that may stand in another letter case.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name under which a file is really found: the path itself when it exists, otherwise a
// file of the same directory whose name differs only in letter case (a DOS installation's
// PLAYER.DAT), otherwise the path unchanged.
std::string resolvePath(const std::string& path);

// True when a file exists under the name (letter case as resolvePath allows).
bool fileExists(const std::string& path);

// Whole-file access. Readers throw IoError when the file cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::string& path);
// Writes a temporary file beside the old one and renames it over it, so a crash leaves
// either the old file or the new one. A file the rename would not keep as it is (another
// owner or group, a link, a directory we may not write) is rewritten in place instead.
void replaceWholeFile(const std::string& path, std::string_view bytes);
// While one of these lives, nothing is synced (replaceWholeFile, syncPath, the night's
// record): for scratch worlds that the tools and a simulation make, never for the
// programs' own files.
struct UnsyncedReplaces {
    UnsyncedReplaces();
    ~UnsyncedReplaces();
    UnsyncedReplaces(const UnsyncedReplaces&) = delete;
    UnsyncedReplaces& operator=(const UnsyncedReplaces&) = delete;
};
// True while an UnsyncedReplaces lives.
bool syncsLeftOut();
// One write per call, so a kill never leaves half of what is appended; a write that fails
// leaves the file as it was. A DOS end mark (Ctrl-Z) at the end is replaced by the new bytes.
void appendToFile(const std::string& path, std::string_view bytes, bool createWhenMissing);
void removeFile(const std::string& path);

// A file's new content as a whole, or its removal (no content): one of several that belong
// together and are worked out before the first is made.
struct WholeFileWrite {
    std::string path;
    std::optional<std::string> content;
};
void applyWholeFileWrite(const WholeFileWrite& write);

// A change the file layer is about to make, told to the hook before it is made.
struct FileChange {
    // emptyThenWrite: the file is emptied, then written in one write that no kill splits;
    // on the way it is empty.
    enum class Kind { append, rewrite, rewriteInPlace, emptyThenWrite, remove };
    Kind kind = Kind::append;
    std::string path;         // the name the file is really found under
    std::string_view bytes;   // what is appended, or the whole new content
    std::uint64_t offset = 0; // append: where the new bytes go (end marks are written over)
};

// Whoever keeps account of a run's changes (the engine's night record). The hook may refuse
// a change by throwing. With deferSyncs the owner syncs every changed file once, at its end,
// instead of the file layer syncing each rewrite.
struct FileChangeHook {
    std::function<void(const FileChange&)> before;
    bool deferSyncs = false;
    // The owner keeps a copy of every file before its first change, on the disk before that
    // change is made: a small file is then rewritten in place, without a temporary file and a
    // rename.
    bool keepsCopies = false;
};
// Registers the hook for every later change; nullptr for none.
void setFileChangeHook(FileChangeHook* hook);
// For writers outside this layer (a progress file written over itself): tells the hook.
void announceFileChange(const FileChange& change);

// The directory part of a path with its "/" ("./" for a bare name), ready to open or to
// have a name appended.
std::string directoryOf(const std::string& path);

// True when path names a file directly inside directory ("" for the current one): its
// directory is that one, whatever way either is written, and its name is a plain name.
bool liesIn(const std::string& path, const std::string& directory);

// Flushes a file, or a directory's entries, to the disk.
void syncPath(const std::string& path, bool directory);

// Removes the hidden temporary files (".player.dat.Ab12Cd") that a kill between create and
// rename left in directory, for the names ours() accepts.
void removeLeftoverTemporaries(const std::string& directory,
                               const std::function<bool(const std::string& name)>& ours);

// Text lines: every line written ends in CR LF; lines read end at CR LF or LF; a Ctrl-Z at
// the end of the file is ignored.
std::vector<std::string> readTextLines(const std::string& path);
std::vector<std::string> splitTextLines(std::string_view bytes);
// Where those lines lie in the bytes, their line ends left out: for changing one line and
// keeping every other byte.
struct TextLineSpan {
    std::size_t begin = 0, end = 0;
};
std::vector<TextLineSpan> textLineSpans(std::string_view bytes);
std::string joinTextLines(const std::vector<std::string>& lines);
void writeTextLines(const std::string& path, const std::vector<std::string>& lines);
// The lines start on a line of their own: after an unfinished last line, CR LF comes first.
void appendTextLines(const std::string& path, const std::vector<std::string>& lines,
                     bool createWhenMissing);

// A text read into a field of at most maxLength characters keeps that many.
std::string cutText(std::string_view text, std::size_t maxLength);

// Reads lines one after another; past the end every line reads as empty.
class TextReader {
  public:
    explicit TextReader(const std::string& path);
    explicit TextReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    std::string next(std::size_t maxLength = 255);
    bool atEnd() const { return position_ >= lines_.size(); }
    std::size_t position() const { return position_; }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    std::size_t position_ = 0;
};

// A number read from the start of a line: leading blanks skipped, an optional sign, digits;
// whatever follows is ignored. None when the line does not start with a number.
std::optional<long long> leadingNumber(std::string_view line);
// A text that must be a whole number as it stands (leading blanks skipped); anything else
// reads as 0.
long long wholeNumberOrZero(std::string_view text);
// The number on a line that must hold one, for configuration readers: throws IoError
// naming the file and the line when it does not.
long long requireNumber(std::string_view line, const std::string& file, int lineNumber);
