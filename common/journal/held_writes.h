#pragma once
// What the journal hears of a write of held changes (held_file_system.h): before it starts
// and once it is over, so that it can note what a kill in the middle would leave half done.

#include "file_system.h"

#include <optional>
#include <string>
#include <vector>

// A file the held changes rewrite or remove, as the disk holds it before they are written.
struct HeldRewrite {
    std::string path;
    bool existed = false;
    std::optional<std::string> before; // the content on the disk, when it was read
    bool removed = false;              // the file goes; otherwise it is rewritten
};

class HeldWriteJournal {
  public:
    virtual ~HeldWriteJournal() = default;
    virtual void beforeWriting(FileSystem& disk, const std::vector<HeldRewrite>& rewrites) = 0;
    virtual void afterWriting(FileSystem& disk) = 0;
};
