#pragma once

// The folder a disk dump writes into, held open from the start: its files
// are created, taken over and renamed relative to it and never through a
// symbolic link, so nothing is opened for writing outside the folder that
// the start checked.

#include "platform/unique_fd.h"

#include <string>

namespace nerivo::emulator {

// Files are written under <name>.part and renamed to <name> when complete.
constexpr const char* kPartialFileSuffix = ".part";

class CaptureFolder {
public:
    // Opens the folder; false when it cannot be opened or does not lie
    // within `root` (both absolute; an empty root checks nothing).
    bool open(const std::string& folder, const std::string& root);

    // A new <name>.part to write from its start, after removing whatever
    // had that name. With `takeOver`, the complete file <name> (the oldest
    // of a ring) becomes the part file and is overwritten, which spares the
    // file system freeing its pages and handing out fresh ones; it is taken
    // over only when it is a regular file with no other name. `reused` tells
    // which happened: the writer must then cut the old file's tail.
    platform::UniqueFd createPart(const std::string& name, bool takeOver, bool& reused);

    // Renames <name>.part to <name>.
    bool completePart(const std::string& name);
    // Removes <name>.part, unwritten.
    void discardPart(const std::string& name);

private:
    platform::UniqueFd folder_;
};

}  // namespace nerivo::emulator
