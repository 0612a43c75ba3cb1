#include "index/database_settings.h"

#include <atomic>
#include <mutex>

const char* const kDefaultDatabasePath = "/opt/halvorn/ambrel/corvane/ambrel-cv.db";

namespace {

std::mutex pathMutex;
std::string configuredPath = kDefaultDatabasePath;
std::atomic<std::chrono::milliseconds::rep> busyTimeoutMs{5000};

}  // namespace

std::string databasePath() {
    std::lock_guard<std::mutex> lock(pathMutex);
    return configuredPath;
}

void setDatabasePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(pathMutex);
    configuredPath = path;
}

std::chrono::milliseconds databaseBusyTimeout() {
    return std::chrono::milliseconds(busyTimeoutMs.load());
}

void setDatabaseBusyTimeout(std::chrono::milliseconds timeout) {
    busyTimeoutMs.store(timeout.count());
}
