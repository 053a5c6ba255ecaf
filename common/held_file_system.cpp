#include "held_file_system.h"

#include "dos_text.h"
#include "io_error.h"
#include "paths.h"
#include "system.h"

#include <algorithm>
#include <cerrno>

namespace {

// A file read whole is kept for later reads up to this size; a longer one is read again.
constexpr std::uint64_t keptReadAtMost = 1 << 20;

// An append as a change to work out again on the disk's file.
std::function<std::string(std::string_view)> appendLater(std::string_view bytes, bool textLines) {
    return [bytes = std::string(bytes), textLines](std::string_view file) {
        std::string appended(file);
        appendAsTheDiskWould(appended, bytes, textLines);
        return appended;
    };
}

[[noreturn]] void missingFile(const std::string& operation, const std::string& path) {
    // No system call has failed when a file is missing only in the held view, so errno is set by
    // hand.
    errno = ENOENT;
    throwIoError(operation, path);
}

bool liesDirectlyIn(const std::string& path, const std::string& directory) {
    std::string folder, name;
    splitPath(path, folder, name);
    if (folder == directory) return true;
    return !directory.empty() && !isFolderSeparator(directory.back()) &&
           folder.size() == directory.size() + 1 &&
           folder.compare(0, directory.size(), directory) == 0;
}

} // namespace

// The disk's status is taken once, at the first use of a path, and kept until forget(). The
// reference returned must not be used after writeHeld(), which drops the records.
HeldFileSystem::Held& HeldFileSystem::found(const std::string& path) {
    auto at = files_.find(path);
    if (at != files_.end()) return at->second;
    Held held;
    held.disk = inner_.status(path);
    return files_.emplace(path, std::move(held)).first->second;
}

// The file's whole content with the held changes, read from the disk when not yet known.
std::string& HeldFileSystem::wholeContent(Held& held, const std::string& path) {
    if (held.state == Held::State::rewritten) {
        // Rewritten without content means removed.
        if (!held.content) missingFile("open", path);
        return *held.content;
    }
    // base is the content on disk before the held changes; a missing file gets an empty one, so
    // disk.exists must be asked to tell the two apart.
    if (!held.base) {
        if (!held.disk.exists) {
            held.base = std::string();
        } else {
            held.base = inner_.read(path);
            heldBytes_ += held.base->size();
        }
    }
    if (held.state == Held::State::clean) return *held.base;
    // Appended: the view is made afresh, the held tail stays what is written.
    if (!held.content) {
        held.content = held.disk.exists ? *held.base : std::string();
        if (held.disk.exists)
            appendAsTheDiskWould(*held.content, held.tail, held.textLines);
        else
            *held.content += held.tail;
        heldBytes_ += held.content->size();
    }
    return *held.content;
}

// The size an appended file will have, from the disk's last bytes only: a long news file is
// never read whole for it.
std::uint64_t HeldFileSystem::appendedSize(Held& held, const std::string& path) {
    if (held.content) return held.content->size();
    if (!held.disk.exists) return held.tail.size();
    if (!held.diskEnd) {
        std::uint64_t size = 0;
        // The byte before the marks too, for the line end.
        std::uint64_t from =
            held.disk.size - std::min<std::uint64_t>(held.disk.size, endMarksLookedAt + 1);
        held.diskEnd = inner_.readFrom(path, from, size);
        if (size != held.disk.size) return wholeContent(held, path).size();
    }
    const std::string& end = *held.diskEnd;
    std::size_t at = end.size() - endMarksAppendedOver(end);
    std::uint64_t lineEnd = held.textLines && at > 0 ? lineEndBefore(end[at - 1]).size() : 0;
    return held.disk.size - (end.size() - at) + lineEnd + held.tail.size();
}

bool HeldFileSystem::existsNow(const Held& held) {
    switch (held.state) {
    case Held::State::clean:
        return held.disk.exists;
    case Held::State::appended:
        return true;
    case Held::State::rewritten:
        return held.content.has_value();
    }
    return false;
}

// The first change gives a file its place in the writing order and later ones keep it: change A,
// B, then A again, and A stays 1, B 2. Zero means not changed yet.
void HeldFileSystem::changed(Held& held) {
    if (held.order == 0) held.order = ++changes_;
}

std::optional<std::string> HeldFileSystem::resolvedAsListed(const std::string& path) {
    // While it holds, names the held changes made or removed are known here only.
    if (holding_) return std::nullopt;
    return inner_.resolvedAsListed(path);
}

FileStatus HeldFileSystem::status(const std::string& path, bool sized) {
    if (!holding_) return inner_.status(path, sized);
    Held& held = found(path);
    // Nothing is written through a link or to a read-only file while changes are held: those
    // were refused before the night.
    FileStatus now = held.disk;
    now.foreignLink = false;
    now.readOnly = false;
    switch (held.state) {
    case Held::State::clean:
        return now;
    case Held::State::appended:
        if (!now.exists) now.kind = EntryKind::file;
        now.exists = true;
        now.size = sized ? appendedSize(held, path) : 0;
        return now;
    case Held::State::rewritten:
        if (!held.content) return {};
        now.exists = true;
        now.directory = false;
        now.kind = EntryKind::file;
        now.size = held.content->size();
        return now;
    }
    return now;
}

std::string HeldFileSystem::read(const std::string& path) {
    if (!holding_) return inner_.read(path);
    Held& held = found(path);
    if (held.state != Held::State::rewritten && !held.base) {
        if (!held.disk.exists && held.state == Held::State::clean) missingFile("open", path);
        // A long file is read for this once and not kept; its end tells later what the game
        // appended since.
        if (held.disk.directory || held.disk.size > keptReadAtMost) {
            std::string whole = inner_.read(path);
            if (held.state == Held::State::appended) {
                appendAsTheDiskWould(whole, held.tail, held.textLines);
            } else if (!held.disk.directory) {
                held.seenSize = whole.size();
                held.seenEnd =
                    whole.substr(whole.size() - std::min<std::size_t>(whole.size(), 512));
            }
            return whole;
        }
    }
    return wholeContent(held, path);
}

std::string HeldFileSystem::readFrom(const std::string& path, std::uint64_t offset,
                                     std::uint64_t& size) {
    if (!holding_) return inner_.readFrom(path, offset, size);
    Held& held = found(path);
    if (held.state == Held::State::clean && !held.base) return inner_.readFrom(path, offset, size);
    const std::string& whole = wholeContent(held, path);
    size = whole.size();
    return offset >= whole.size() ? std::string() : whole.substr(offset);
}

std::vector<FolderEntry> HeldFileSystem::listEntries(const std::string& directory) {
    if (!holding_) return inner_.listEntries(directory);
    std::vector<FolderEntry> entries = inner_.listEntries(directory);
    // Only a file made or removed by the held changes lists otherwise than on the disk.
    for (auto at = files_.lower_bound(directory);
         at != files_.end() && at->first.compare(0, directory.size(), directory) == 0; ++at) {
        const Held& held = at->second;
        bool exists = existsNow(held);
        if (exists == held.disk.exists || !liesDirectlyIn(at->first, directory)) continue;
        std::string name = nameOf(at->first);
        auto listed = std::find_if(entries.begin(), entries.end(),
                                   [&](const FolderEntry& entry) { return entry.name == name; });
        if (exists && listed == entries.end()) entries.push_back({name, EntryKind::file});
        if (!exists && listed != entries.end()) entries.erase(listed);
    }
    return entries;
}

void HeldFileSystem::replace(const std::string& path, std::string_view bytes) {
    if (!holding_) return inner_.replace(path, bytes);
    Held& held = found(path);
    if (held.disk.directory) return inner_.replace(path, bytes);
    if (held.state == Held::State::clean && held.disk.exists && !held.base &&
        held.disk.size <= keptReadAtMost) {
        // The disk's content goes with a rewrite, for the journal (HeldRewrite).
        held.base = inner_.read(path);
        heldBytes_ += held.base->size();
    }
    held.state = Held::State::rewritten;
    held.content = std::string(bytes);
    heldBytes_ += bytes.size();
    held.tail.clear();
    held.redo.clear();
    held.redoable = false;
    changed(held);
}

void HeldFileSystem::append(const std::string& path, std::string_view bytes, bool createWhenMissing,
                            bool textLines) {
    if (!holding_) return inner_.append(path, bytes, createWhenMissing, textLines);
    Held& held = found(path);
    if (!existsNow(held) && !createWhenMissing) missingFile("open", path);
    if (held.disk.directory) return inner_.append(path, bytes, createWhenMissing, textLines);
    changed(held);
    heldBytes_ += bytes.size();
    switch (held.state) {
    case Held::State::clean:
        held.state = Held::State::appended;
        held.tail.assign(bytes);
        held.textLines = textLines;
        held.content.reset();
        return;
    case Held::State::appended:
        // Behind bytes of our own that end in no end mark the disk's file decides nothing;
        // otherwise the whole file is worked out and rewritten.
        if (!held.tail.empty() && endMarksAtEnd(held.tail) == 0) {
            if (held.content) appendAsTheDiskWould(*held.content, bytes, textLines);
            appendAsTheDiskWould(held.tail, bytes, textLines);
            return;
        }
        held.content = std::string(wholeContent(held, path));
        held.state = Held::State::rewritten;
        held.redo.push_back(appendLater(held.tail, held.textLines));
        held.tail.clear();
        [[fallthrough]];
    case Held::State::rewritten:
        if (held.content)
            appendAsTheDiskWould(*held.content, bytes, textLines);
        else
            held.content = std::string(bytes);
        if (held.redoable) held.redo.push_back(appendLater(bytes, textLines));
        return;
    }
}

std::unique_ptr<ReplacedFile>
HeldFileSystem::rewriteWith(const std::string& path,
                            const std::function<std::string(std::string_view)>& change) {
    if (!holding_) return inner_.rewriteWith(path, change);
    Held& held = found(path);
    if (!existsNow(held) || held.disk.directory) missingFile("open", path);
    std::string rewritten = change(wholeContent(held, path));
    if (held.state == Held::State::appended)
        held.redo.push_back(appendLater(held.tail, held.textLines));
    held.state = Held::State::rewritten;
    held.content = std::move(rewritten);
    heldBytes_ += held.content->size();
    held.tail.clear();
    if (held.redoable) held.redo.push_back(change);
    // A long file's changes are worked out again on the disk's file as it is then: what it
    // held is not kept meanwhile.
    if (held.redoable && held.base && held.base->size() > keptReadAtMost) {
        heldBytes_ -= held.base->size();
        held.base.reset();
    }
    changed(held);
    return nullptr; // nothing replaced yet: the disk's rewrite comes with writeHeld
}

void HeldFileSystem::remove(const std::string& path) {
    if (!holding_) return inner_.remove(path);
    Held& held = found(path);
    if (!existsNow(held)) missingFile("delete", path);
    if (held.disk.directory) return inner_.remove(path);
    if (held.state == Held::State::clean && !held.base && held.disk.size <= keptReadAtMost) {
        held.base = inner_.read(path);
        heldBytes_ += held.base->size();
    }
    held.state = Held::State::rewritten;
    held.content.reset();
    held.tail.clear();
    held.redo.clear();
    held.redoable = false;
    changed(held);
}

// What a file the held changes rewrite or remove gets, given the file as it is on the disk
// now (null: missing); none when it goes.
std::optional<std::string> HeldFileSystem::merged(const Held& held,
                                                  std::optional<std::string_view> now) {
    if (!now) return held.content; // removed by the game: written as held
    std::optional<std::string_view> added;
    if (!held.disk.exists) {
        added = *now; // made meanwhile: all of it is the game's
    } else if (held.base) {
        const std::string& seen = *held.base;
        if (now->size() >= seen.size() && now->substr(0, seen.size()) == seen)
            added = now->substr(seen.size());
    } else if (held.seenEnd) {
        // A long file read without being kept: its end tells what was appended since.
        const std::string& end = *held.seenEnd;
        if (now->size() >= held.seenSize &&
            now->substr(held.seenSize - end.size(), end.size()) == end)
            added = now->substr(held.seenSize);
    }
    if (added && added->empty()) return held.content;
    if (held.redoable && !held.redo.empty()) {
        std::string file = held.redo.front()(*now);
        for (std::size_t change = 1; change < held.redo.size(); ++change)
            file = held.redo[change](file);
        return file;
    }
    // Rewritten by the game too, or not known how: the night's content stands.
    if (!added) return held.content;
    std::string file = held.content.value_or("");
    appendAsTheDiskWould(file, *added, true);
    return file;
}

// The disk statuses go too, so the next use of a path looks at the disk again.
void HeldFileSystem::forget() {
    files_.clear();
    changes_ = 0;
    heldBytes_ = 0;
}

void HeldFileSystem::writeHeld() {
    std::vector<std::pair<std::size_t, std::string>> appended, rewritten;
    for (auto& [path, held] : files_) {
        if (held.state == Held::State::appended) appended.push_back({held.order, path});
        if (held.state == Held::State::rewritten) {
            bool same = held.content ? held.disk.exists && held.base && *held.base == *held.content
                                     : !held.disk.exists;
            if (!same) rewritten.push_back({held.order, path});
        }
    }
    if (appended.empty() && rewritten.empty()) return forget();
    std::sort(appended.begin(), appended.end());
    std::sort(rewritten.begin(), rewritten.end());
    std::vector<HeldRewrite> rewrites;
    for (const auto& [order, path] : rewritten) {
        const Held& held = files_.at(path);
        rewrites.push_back({path, held.disk.exists, held.base, !held.content});
    }
    if (journal_ != nullptr) journal_->beforeWriting(inner_, rewrites);
    for (const auto& [order, path] : appended) {
        const Held& held = files_.at(path);
        inner_.append(path, held.tail, true, held.textLines);
    }
    // Mailboxes replaced while the game may still have had the old file open, with how much
    // of the old file the new one took in: its size and a hash, not a copy of its bytes.
    struct Replaced {
        std::string path;
        std::unique_ptr<ReplacedFile> file;
        std::size_t takenSize = 0;
        std::size_t takenHash = 0;
        bool textLines = true;
    };
    std::vector<Replaced> replaced;
    for (const auto& [order, path] : rewritten) {
        // Looked at again as the file is written: the disk works the content out again when
        // the game writes the file in between.
        const Held& held = files_.at(path);
        // A file read from the disk is there still (the disk's read says so if not).
        bool exists = (held.disk.exists && held.base) || inner_.status(path).exists;
        bool known = held.base || !held.disk.exists || held.seenEnd || held.redoable;
        if (exists && held.content && known) {
            std::size_t takenSize = 0, takenHash = 0;
            auto change = [&](std::string_view now) {
                takenSize = now.size();
                if (!held.redoable) takenHash = std::hash<std::string_view>{}(now);
                return *merged(held, now);
            };
            // The content read for the night is not read again: the disk checks its end.
            std::unique_ptr<ReplacedFile> file = held.base
                                                     ? inner_.rewriteKnown(path, *held.base, change)
                                                     : inner_.rewriteWith(path, change);
            // A window worked out again (a bar) takes in what the old file held whole; what
            // is appended to a mailbox goes behind the night's content instead.
            if (file && !held.redoable)
                replaced.push_back({path, std::move(file), takenSize, takenHash, held.textLines});
            continue;
        }
        std::string file = exists && known ? inner_.read(path) : std::string();
        std::optional<std::string> content =
            merged(held, exists ? std::optional<std::string_view>(file) : std::nullopt);
        if (content)
            inner_.replace(path, *content);
        else if (exists)
            inner_.remove(path);
    }
    // A note the game appended to a mailbox it had opened before the rename went into the old
    // file: looked at once every mailbox is written, so such an append has long ended, and
    // added behind the night's content.
    for (Replaced& late : replaced) {
        if (late.file->size() <= late.takenSize) continue;
        std::string old = late.file->read();
        std::string_view before = std::string_view(old).substr(0, late.takenSize);
        if (std::hash<std::string_view>{}(before) != late.takenHash) continue;
        inner_.append(late.path, std::string_view(old).substr(late.takenSize), true,
                      late.textLines);
    }
    if (journal_ != nullptr) journal_->afterWriting(inner_);
    forget();
}

void HeldFileSystem::rename(const std::string& from, const std::string& to) {
    // The disk must hold the file as changed before its name moves, and no record may stay under
    // the old name.
    writeHeld();
    inner_.rename(from, to);
}

void HeldFileSystem::sync(const std::string& path, bool directory) {
    writeHeld();
    inner_.sync(path, directory);
}

void HeldFileSystem::makeFolder(const std::string& path) {
    writeHeld();
    inner_.makeFolder(path);
}

void HeldFileSystem::removeFolderTree(const std::string& path) {
    // Held files inside the folder are written first and go with it; kept back, they would be
    // written after the folder was gone.
    writeHeld();
    inner_.removeFolderTree(path);
}

std::string HeldFileSystem::realPath(const std::string& path) {
    writeHeld();
    return inner_.realPath(path);
}
