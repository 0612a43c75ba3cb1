#include "log_file.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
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

std::FILE* openLogFile(const std::string& path, LogFileStart start) {
    const bool append = start == LogFileStart::Appended;
    // Appending: readable too, so that the run taking over can keep its own
    // lines. Non-blocking so that a FIFO put in our place cannot hang the
    // start-up.
    const int access = append ? O_RDWR | O_APPEND : O_WRONLY;
    nerivo::platform::UniqueFd fd(
        ::open(path.c_str(), access | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd) {
        return nullptr;
    }
    // Checked before emptying: a file of another user is left as it was.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return nullptr;
    }
    if (status.st_uid != ::geteuid() || !S_ISREG(status.st_mode)) {
        errno = EPERM;
        return nullptr;
    }
    if (::fcntl(fd.get(), F_SETFL, append ? O_APPEND : 0) != 0 || (!append && ::ftruncate(fd.get(), 0) != 0)) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd.get(), append ? "a" : "w");
    if (file != nullptr) {
        fd.release();
    }
    return file;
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
