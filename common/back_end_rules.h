#pragma once
// What both back-ends of file_system.h keep to alike; for them alone.

#include "dos_text.h"
#include "file_system.h"
#include "journal_disk.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A write of at most one page at the start of a file is made whole or not at all when the
// process is killed.
constexpr std::size_t writtenOverLimit = 4096;

// Why a file is not written, in the back-end's refusal and in the refusal before a run.
inline constexpr const char* foreignLinkText = "a link made by another user; not followed";
inline constexpr const char* readOnlyText = "read-only (no write bit for its owner); not written";

// How many of a file's last bytes an append looks at: the DOS end marks it goes over and the
// byte before them.
constexpr std::size_t appendLooksAtLast = endMarksLookedAt + 1;

// Where an append goes in a file of size bytes whose last bytes are end (the last
// appendLooksAtLast, fewer in a shorter file; none when they could not be read): over the end
// marks, and with textLines on a line of its own, since lines glued to an unfinished last line
// would change it and lose their first one.
inline AppendLook appendLookAt(std::uint64_t size, std::string_view end, std::string_view given,
                               bool textLines) {
    AppendLook look;
    look.exists = true;
    look.size = size;
    std::uint64_t from = size - end.size();
    std::size_t at = end.size() - endMarksAppendedOver(end);
    look.at = from + at;
    look.marks = std::string(end.substr(at));
    char last = at > 0 ? end[at - 1] : '\n';
    look.bytes =
        std::string(textLines && look.at > 0 ? lineEndBefore(last) : "") + std::string(given);
    return look;
}
