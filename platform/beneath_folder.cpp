#include "beneath_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>
#include <vector>

namespace nerivo::platform {

namespace {

// openat2 answers EAGAIN when a rename elsewhere raced its walk.
constexpr int kKernelAttempts = 8;

// Set once the kernel turned openat2 down: older kernels and some sandboxes
// lack it, and the walk below does the same job in more calls.
std::atomic<bool> kernelWalkMissing{false};
std::atomic<bool> walkForced{false};

// The names of a relative path without empty ones and "."; false for an
// absolute path or a "..".
bool splitNames(std::string_view path, std::vector<std::string>& names) {
    if (!path.empty() && path.front() == '/') {
        return false;
    }
    while (!path.empty()) {
        const size_t end = std::min(path.find('/'), path.size());
        const std::string_view name = path.substr(0, end);
        if (name == "..") {
            return false;
        }
        if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return true;
}

// -1 with ENOSYS when the kernel lacks openat2.
int openByKernel(int folder, const std::string& relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    for (int attempt = 0; attempt < kKernelAttempts; ++attempt) {
        fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN) {
            break;
        }
    }
    return static_cast<int>(fd);
}

// One folder at a time, none of them a link.
UniqueFd openByWalk(int folder, const std::vector<std::string>& names, int flags, mode_t mode) {
    UniqueFd current;
    int at = folder;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        UniqueFd next(::openat(at, names[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (next && ::fstat(next.get(), &status) != 0) {
            next.reset();
        }
        if (next && !S_ISDIR(status.st_mode)) {
            errno = S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
            next.reset();
        }
        if (!next) {
            return next;
        }
        current = std::move(next);
        at = current.get();
    }
    UniqueFd file(::openat(at, names.back().c_str(), flags, mode));
    // O_DIRECTORY with O_NOFOLLOW meets a link as "not a folder".
    struct stat status {};
    if (!file && errno == ENOTDIR && ::fstatat(at, names.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode)) {
        errno = ELOOP;
    }
    return file;
}

}  // namespace

BeneathFolder::BeneathFolder(const std::string& folder)
    : folder_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

UniqueFd BeneathFolder::open(const std::string& relative, int flags, mode_t mode) const {
    std::vector<std::string> names;
    if (!splitNames(relative, names)) {
        errno = EXDEV;
        return {};
    }
    if (names.empty()) {
        errno = ENOENT;
        return {};
    }
    if (!folder_) {
        errno = EBADF;
        return {};
    }
    flags |= O_NOFOLLOW | O_CLOEXEC;
    UniqueFd file;
    const bool byKernel = !walkForced.load(std::memory_order_relaxed);
    if (byKernel && !kernelWalkMissing.load(std::memory_order_relaxed)) {
        file.reset(openByKernel(folder_.get(), relative, flags, mode));
        if (!file && errno == ENOSYS) {
            kernelWalkMissing = true;
        }
    }
    if (!byKernel || kernelWalkMissing.load(std::memory_order_relaxed)) {
        file = openByWalk(folder_.get(), names, flags, mode);
    }
    // O_PATH with O_NOFOLLOW opens a link itself instead of refusing it.
    struct stat status {};
    if (file && (flags & O_PATH) != 0 && (::fstat(file.get(), &status) != 0 || S_ISLNK(status.st_mode))) {
        file.reset();
        errno = ELOOP;
    }
    return file;
}

void BeneathFolder::forceWalk(bool forced) { walkForced = forced; }

int BeneathFolder::unlink(const std::string& relative) const {
    std::vector<std::string> names;
    if (!splitNames(relative, names)) {
        return EXDEV;
    }
    if (names.empty()) {
        return EISDIR;
    }
    UniqueFd parent;
    if (names.size() > 1) {
        std::string folders;
        for (size_t i = 0; i + 1 < names.size(); ++i) {
            folders += names[i] + '/';
        }
        parent = open(folders, O_PATH | O_DIRECTORY);
        if (!parent) {
            return errno;
        }
    }
    const int at = parent ? parent.get() : folder_.get();
    return ::unlinkat(at, names.back().c_str(), 0) == 0 ? 0 : errno;
}

}  // namespace nerivo::platform
