/*
 * Keeps a directory descriptor and does all file work relative to it, so renaming or replacing the
 * folder's path later does not redirect the writes. A file goes from createPart to completePart or
 * discardPart, and open must have succeeded before any of them.
 */
#include "capture_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

namespace nerivo::emulator {

namespace {

// Where an open descriptor really leads, whatever links led there.
std::string resolvedPath(int fd) {
    // Stays empty when the link cannot be read, and an empty path lies within no root.
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    return length > 0 ? std::string(target.data(), static_cast<size_t>(length)) : std::string();
}

// Compares whole path components: /data/x is within /data/, but /database is not. Trailing slashes
// of the root are dropped first.
bool within(std::string_view path, std::string_view root) {
    while (root.size() > 1 && root.back() == '/') {
        root.remove_suffix(1);
    }
    if (root == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path.substr(0, root.size()) == root && (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

bool CaptureFolder::open(const std::string& folder, const std::string& root) {
    folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) {
        return false;
    }
    if (!root.empty() && !within(resolvedPath(folder_.get()), root)) {
        folder_.reset();
        return false;
    }
    return true;
}

platform::UniqueFd CaptureFolder::createPart(const std::string& name, bool takeOver, bool& reused) {
    const std::string partial = name + kPartialFileSuffix;
    reused = false;
    ::unlinkat(folder_.get(), partial.c_str(), 0);
    if (takeOver && ::renameat(folder_.get(), name.c_str(), folder_.get(), partial.c_str()) == 0) {
        // No O_TRUNC, so the old content stays to be overwritten. O_NONBLOCK keeps the open from
        // hanging on a FIFO.
        platform::UniqueFd old(::openat(folder_.get(), partial.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info;
        if (old && ::fstat(old.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
            reused = true;
            return old;
        }
        ::unlinkat(folder_.get(), partial.c_str(), 0);  // a link or a shared file: never written
    }
    return platform::UniqueFd(
        ::openat(folder_.get(), partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

// After a takeover this also loses the old complete file, which had become the part file.
void CaptureFolder::discardPart(const std::string& name) {
    ::unlinkat(folder_.get(), (name + kPartialFileSuffix).c_str(), 0);
}

// The rename replaces an existing file of that name in one step.
bool CaptureFolder::completePart(const std::string& name) {
    const std::string partial = name + kPartialFileSuffix;
    return ::renameat(folder_.get(), partial.c_str(), folder_.get(), name.c_str()) == 0;
}

}  // namespace nerivo::emulator
