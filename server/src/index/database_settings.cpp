/*
 * Keeps the path in the Configuration singleton and the lock wait in an atomic here.
 */
#include "index/database_settings.h"

#include "core/configuration.h"

#include <atomic>

const char* const kDefaultDatabasePath = "/opt/halvorn/ambrel/corvane/ambrel-cv.db";

namespace {

// A bare millisecond count, atomic so that threads may read it while another sets it.
std::atomic<std::chrono::milliseconds::rep> busyTimeoutMs{5000};

}  // namespace

std::string databasePath() { return Configuration::instance().getDatabasePath(); }

void setDatabasePath(const std::string& path) { Configuration::instance().setDatabasePath(path); }

std::chrono::milliseconds databaseBusyTimeout() {
    return std::chrono::milliseconds(busyTimeoutMs.load());
}

void setDatabaseBusyTimeout(std::chrono::milliseconds timeout) {
    busyTimeoutMs.store(timeout.count());
}
