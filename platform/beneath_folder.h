#pragma once

#include "unique_fd.h"

#include <sys/types.h>

#include <string>
#include <utility>

namespace nerivo::platform {

// A folder held open by descriptor, and the files below it reached only
// through that descriptor: every name is resolved by the kernel from the
// folder down, a symbolic link anywhere on the way (the last name included)
// or a ".." is refused instead of followed. A folder swapped for a link
// between a check and a use therefore cannot lead anywhere else: there is
// no check apart from the use.
class BeneathFolder {
public:
    // The folder's own path is trusted (it comes from the configuration) and
    // may hold links. Invalid, with errno set, when it is not a folder.
    explicit BeneathFolder(const std::string& folder);
    // A folder the caller opened already (O_PATH or readable, O_DIRECTORY).
    explicit BeneathFolder(UniqueFd folder) : folder_(std::move(folder)) {}

    bool valid() const { return folder_.valid(); }
    int fd() const { return folder_.get(); }

    // relative: names below the folder ("a/b.pcap"). flags as for open(2);
    // O_NOFOLLOW and O_CLOEXEC are always added, mode counts with O_CREAT.
    // Invalid with errno set: ELOOP for a link, EXDEV for an absolute path
    // or a "..", the error of the open otherwise.
    UniqueFd open(const std::string& relative, int flags, mode_t mode = 0) const;
    // Removes the entry with that name (a link itself, never what it points
    // to; never a folder); 0 or the error number.
    int unlink(const std::string& relative) const;

    // Every open walks name by name as on a kernel without openat2, so that
    // tests cover that way too.
    static void forceWalk(bool forced);

private:
    UniqueFd folder_;
};

}  // namespace nerivo::platform
