#include "log_rotation.h"

#include "log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The file is opened for appending, so the next line lands at the new end;
// the seek serves one that is not.
LogRotation emptyInstead(int descriptor, int error) {
    if (::ftruncate(descriptor, 0) != 0) {
        return {LogRotation::Failed, error};
    }
    ::lseek(descriptor, 0, SEEK_SET);
    return {LogRotation::Emptied, error};
}

}  // namespace

std::string previousLogFilePath(const std::string& path) { return path + ".1"; }

LogRotation rotateLogFile(int descriptor, const std::string& path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(descriptor, &open) != 0 || ::lstat(path.c_str(), &named) != 0 || open.st_dev != named.st_dev ||
        open.st_ino != named.st_ino) {
        return {LogRotation::NotAtPath};
    }
    // A link put at the older name is replaced, never followed.
    if (::rename(path.c_str(), previousLogFilePath(path).c_str()) != 0) {
        return emptyInstead(descriptor, errno);
    }
    std::FILE* fresh = openLogFile(path, LogFileStart::Appended);
    if (fresh == nullptr) {
        const int error = errno;
        // Back at its name, or the next rotation would find it elsewhere.
        ::rename(previousLogFilePath(path).c_str(), path.c_str());
        return emptyInstead(descriptor, error);
    }
    const bool replaced = ::dup3(::fileno(fresh), descriptor, O_CLOEXEC) == descriptor;
    const int error = errno;
    std::fclose(fresh);
    return replaced ? LogRotation{LogRotation::Rotated} : emptyInstead(descriptor, error);
}
