#include "log_file.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string temporaryLogFilePath(const char* overrideVariable, const char* fileName) {
    if (const char* chosen = std::getenv(overrideVariable); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    return folder + "/" + fileName;
}

std::string serverLogFilePath() { return temporaryLogFilePath("CORVANE_LOG_FILE", "ambrelserveres.log"); }

namespace {

// Opened without following a link at the last component and non-blocking,
// so that a FIFO put in our place cannot hang the start-up; checked before
// anything is emptied: a file of another user is left as it was.
nerivo::platform::UniqueFd openPrivately(const std::string& path, int access, int flags) {
    nerivo::platform::UniqueFd fd(
        ::open(path.c_str(), access | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | flags, 0600));
    if (!fd) {
        return fd;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return {};
    }
    if (status.st_uid != ::geteuid() || !S_ISREG(status.st_mode)) {
        errno = EPERM;
        return {};
    }
    // A log left by an older run may be readable by all; it names clients
    // and holds what they sent.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) {
        return {};
    }
    if (::fcntl(fd.get(), F_SETFL, flags) != 0) {
        return {};
    }
    return fd;
}

std::FILE* streamOf(nerivo::platform::UniqueFd fd, const char* mode) {
    std::FILE* file = ::fdopen(fd.get(), mode);
    if (file != nullptr) {
        fd.release();
    }
    return file;
}

}  // namespace

std::FILE* openLogFile(const std::string& path, LogFileStart start) {
    if (start == LogFileStart::Appended) {
        // Readable too, so that the run taking over can keep its own lines.
        nerivo::platform::UniqueFd fd = openPrivately(path, O_RDWR, O_APPEND);
        return fd ? streamOf(std::move(fd), "a") : nullptr;
    }
    nerivo::platform::UniqueFd fd = openPrivately(path, O_WRONLY, 0);
    if (!fd || ::ftruncate(fd.get(), 0) != 0) {
        return nullptr;
    }
    return streamOf(std::move(fd), "w");
}

std::FILE* openSharedLogFile(const std::string& path) {
    nerivo::platform::UniqueFd fd = openPrivately(path, O_WRONLY, O_APPEND);
    if (!fd) {
        return nullptr;
    }
    // Every writer holds a shared lock for as long as the file is open; only
    // one that finds no other holder may empty it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        if (::ftruncate(fd.get(), 0) != 0) {
            return nullptr;
        }
    }
    if (::flock(fd.get(), LOCK_SH) != 0) {
        return nullptr;
    }
    return streamOf(std::move(fd), "a");
}

std::unique_ptr<Logger> createFileLogger(const std::string& path, LogFileStart start) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    std::unique_ptr<Logger> logger;
    if (std::FILE* file = openLogFile(path, start)) {
        logger = std::make_unique<Logger>(file);
        logger->log(LogNormal, __FILE__, __LINE__, "Logging into %s", path.c_str());
    } else {
        logger = std::make_unique<Logger>();
        logger->log(LogError, __FILE__, __LINE__, "Unable to create log %s", path.c_str());
    }
    logger->setLevel(LogNormal);
    return logger;
}
