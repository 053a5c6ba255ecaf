#pragma once
// What both back-ends of file_system.h keep to alike; for them alone.

#include "file_system.h"

#include <cstddef>

// A write of at most one page at the start of a file is made whole or not at all when the
// process is killed.
constexpr std::size_t writtenOverLimit = 4096;

// Why a file is not written, in the back-end's refusal and in the refusal before a run.
inline constexpr const char* foreignLinkText = "a link made by another user; not followed";
inline constexpr const char* readOnlyText = "read-only (no write bit for its owner); not written";
