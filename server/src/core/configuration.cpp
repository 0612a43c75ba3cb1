#include "core/configuration.h"

#include "log_file.h"

#include <cstdlib>

namespace {

std::string environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

}  // namespace

Configuration& Configuration::instance() {
    static Configuration configuration;
    return configuration;
}

Configuration::Configuration()
    : logger_(createFileLogger(serverLogFilePath())),
      ntpServer_(environmentOr("CORVANE_NTP_SERVER", "pool.ntp.org")),
      firmwareFolder_(environmentOr("NERIVO_FIRMWARE_DIR", "/opt/halvorn/nerivo/firmware")) {}

std::string Configuration::getCapturePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return capturePath_;
}

void Configuration::setCapturePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    capturePath_ = path;
}

std::string Configuration::getNtpServer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ntpServer_;
}

void Configuration::setNtpServer(const std::string& server) {
    std::lock_guard<std::mutex> lock(mutex_);
    ntpServer_ = server;
}

std::string Configuration::getFirmwareFolder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmwareFolder_;
}

void Configuration::setFirmwareFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    firmwareFolder_ = folder;
}
