/*
 * Keeps the server's run settings in one shared object and creates the file logger that the CV_LOG
 * macro writes through. The constructor first fixes the values that come from the environment and
 * then applies the defaults; setters replace single settings afterwards. What can change later is
 * read and written under one mutex, and getters hand out copies, so a caller's value stays intact
 * while another thread sets a new one. Each call locks on its own: two getters in a row may see
 * the settings before and after a change. Setting the log level also passes it on to the logger.
 */
#include "core/configuration.h"

#include "log_file.h"
#include "platform/child_spawn.h"

#include <unistd.h>

#include <cstdlib>

namespace {

// A variable that is set but empty counts as unset: with CORVANE_TSHARK="" the search is still for
// "tshark".
std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

Configuration& Configuration::instance() {
    // Built by the first call that gets here; C++ makes other threads wait until the constructor
    // is done, so none sees it half filled.
    static Configuration configuration;
    return configuration;
}

// Members are initialised in the order the class declares them, so the logger exists before the
// environment is read, and mutex_ and settings_ are ready when the body runs.
Configuration::Configuration()
    : logger_(createFileLogger(serverLogFilePath(), LogFileStart::Appended)),
      installFolder_(environmentOr("CORVANE_INSTALL_DIR", "/opt/halvorn/ambrel/corvane")),
      sentinelProgram_(environmentOr("CORVANE_SENTINEL", "/opt/halvorn/ambrel/sentinel/sentinel")),
      // Looked up once: a PATH changed later, or a program put in the
      // working folder, cannot change what the downloads run.
      tsharkProgram_(nerivo::platform::findProgram(environmentOr("CORVANE_TSHARK", "tshark"))),
      controlSocketName_(environmentOr("CORVANE_CONTROL_SOCKET", "Quenlock-" + std::to_string(::getuid()))),
      ntpServer_(environmentOr("CORVANE_NTP_SERVER", "pool.ntp.org")),
      firmwareFolder_(environmentOr("NERIVO_FIRMWARE_DIR", "/opt/halvorn/nerivo/firmware")) {
    // Client texts reach many messages: none may forge a line.
    logger_->setOneLinePerCall(true);
    logger_->rotateAt(serverLogFilePath(), kServerLogRotationSize);
    // setDefaults belongs to the steps that expect the caller to hold mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    setDefaults();
}

Configuration::~Configuration() = default;

std::string Configuration::getMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.mode;
}

void Configuration::setMode(std::string mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.mode = std::move(mode);
}

// Needs no lock, since validModes_ is const. The match is exact: "Start" is refused, and so is
// "invalid", the mode the settings begin with.
bool Configuration::isValidMode(const std::string& mode) const {
    for (const std::string& valid : validModes_) {
        if (mode == valid) {
            return true;
        }
    }
    return false;
}

std::string Configuration::getHost() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.host;
}

void Configuration::setHost(std::string host) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.host = std::move(host);
}

uint32_t Configuration::getPort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.port;
}

void Configuration::setPort(uint32_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.port = port;
}

bool Configuration::isBindAll() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.bindAll;
}

void Configuration::setBindAll(bool bindAll) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.bindAll = bindAll;
}

std::string Configuration::getInterfaceName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.interface ? settings_.interface->name : "";
}

// An empty name removes the interface, which getInterfaceName then reports as "".
void Configuration::setInterfaceName(std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name.empty()) {
        settings_.interface.reset();
        return;
    }
    // A fresh object replaces any earlier one, so nothing learnt about the previous interface
    // stays with the new name.
    settings_.interface.emplace();
    settings_.interface->setName(name);
}

std::string Configuration::getDatabasePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.databasePath;
}

void Configuration::setDatabasePath(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.databasePath = std::move(path);
}

std::string Configuration::getCapturesRoot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.capturesRoot;
}

std::string Configuration::getCapturePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.capturePath;
}

// Stores the text only. The held capture folder is compared with this text at its next use and
// opened again when the two differ.
void Configuration::setCapturePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.capturePath = path;
}

std::string Configuration::getAnalyzedCapturePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.analyzedCapturePath;
}

void Configuration::setCapturesRoot(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.capturesRoot = path;
}

void Configuration::setAnalyzedCapturePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.analyzedCapturePath = path;
}

std::string Configuration::getConfigFilePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.configFilePath;
}

bool Configuration::isConfigFileGiven() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.configFileGiven;
}

bool Configuration::isFromManager() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.fromManager;
}

uint32_t Configuration::getLogLevel() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.logLevel;
}

std::vector<std::string> Configuration::getAllowedClients() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.allowedClients;
}

void Configuration::setAllowedClients(std::vector<std::string> clients) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.allowedClients = std::move(clients);
}

std::string Configuration::getElasticsearchClient() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.elasticsearchClient;
}

std::vector<std::string> Configuration::getElasticsearchAddresses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.elasticsearchAddresses;
}

void Configuration::setElasticsearchAddresses(std::vector<std::string> addresses) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.elasticsearchAddresses = std::move(addresses);
}

// Read without the lock, like the two paths built from it: the install folder is set in the
// constructor and has no setter.
std::string Configuration::getInstallFolder() const { return installFolder_; }

std::string Configuration::getBackupPath() const { return installFolder_ + "/latest_config.yml"; }

std::string Configuration::getFilterRulesPath() const { return installFolder_ + "/grafana_to_tshark.yaml"; }

std::string Configuration::getSentinelProgram() const { return sentinelProgram_; }

std::string Configuration::getTsharkProgram() const { return tsharkProgram_; }

std::string Configuration::getControlSocketName() const { return controlSocketName_; }

// Locked although it lies outside settings_, because setNtpServer can replace the string while the
// server runs. The firmware folder is handled the same way.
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

namespace {

struct LevelName {
    const char* name;
    uint32_t level;
};

// Read in both directions, name to level and level to name, so a level added here is known to
// both.
constexpr LevelName kLevelNames[] = {
    {"trace", LogTrace}, {"debug", LogDebug},     {"info", LogInfo},
    {"normal", LogNormal}, {"warning", LogWarning}, {"error", LogError},
};

}  // namespace

// getLogLevel has released the mutex before the table is searched; the table is constant and needs
// none.
std::string Configuration::getLogLevelName() const { return logLevelName(getLogLevel()); }

std::string Configuration::logLevelName(uint32_t level) {
    for (const LevelName& entry : kLevelNames) {
        if (entry.level == level) {
            return entry.name;
        }
    }
    return "invalid";
}

// Only takes the lock. Code that already holds mutex_ must call setLogLevelLocked instead, as a
// std::mutex may not be locked twice by one thread.
void Configuration::setLogLevel(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    setLogLevelLocked(name);
}

void Configuration::setLogLevelLocked(const std::string& name) {
    // Stays in force when no entry matches: "verbose" or "Warning" with a capital gives normal.
    uint32_t level = LogNormal;
    for (const LevelName& entry : kLevelNames) {
        if (name == entry.name) {
            level = entry.level;
        }
    }
    settings_.logLevel = level;
    // Done under the same lock as the stored value, so that getLogLevel and the logger's own level
    // agree.
    logger_->setLevel(level);
}
