#include "log_rotation.h"

#include "log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

std::string previousLogFilePath(const std::string& path) { return path + ".1"; }

bool rotateLogFile(int descriptor, const std::string& path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(descriptor, &open) != 0 || ::lstat(path.c_str(), &named) != 0 || open.st_dev != named.st_dev ||
        open.st_ino != named.st_ino) {
        return false;
    }
    // A link put at the older name is replaced, never followed.
    if (::rename(path.c_str(), previousLogFilePath(path).c_str()) != 0) {
        return false;
    }
    std::FILE* fresh = openLogFile(path, LogFileStart::Appended);
    if (fresh == nullptr) {
        return false;
    }
    const bool replaced = ::dup3(::fileno(fresh), descriptor, O_CLOEXEC) == descriptor;
    std::fclose(fresh);
    return replaced;
}
