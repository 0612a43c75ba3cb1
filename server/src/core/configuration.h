#pragma once

// The server's run settings: one process-wide instance, built before main,
// that also owns the server's logger. main fills it from the command line
// (where "--config" loads a YAML file); every part of the server reads its
// settings here.
//
// Linux stand-ins for the Windows install locations, each with a default and
// an environment variable that overrides it:
//   CORVANE_INSTALL_DIR     install folder: default database, the backup
//                           "latest_config.yml", the filter rules file
//                           (default /opt/halvorn/ambrel/corvane)
//   CORVANE_SENTINEL        the analysis program
//                           (default /opt/halvorn/ambrel/sentinel/sentinel)
//   CORVANE_TSHARK          tshark (default "tshark", found on PATH once,
//                           at start)
//   CORVANE_CONTROL_SOCKET  abstract name of the control socket
//                           (default "Quenlock-<uid>")
//   CORVANE_NTP_SERVER      "host" or "host:port" (default pool.ntp.org)
//   NERIVO_FIRMWARE_DIR     firmware images and "firmware.xml"
//                           (default /opt/halvorn/nerivo/firmware)

#include "host/networkinterface.h"
#include "logger.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Configuration {
public:
    static Configuration& instance();
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    Logger* logger() const { return logger_.get(); }

    static constexpr const char* kVersion = "2019.03.25";
    static constexpr uint32_t kDefaultPort = 8081;
    // Where the analyser posts by default, under both of its names.
    static constexpr const char* kDefaultElasticsearchAddresses[] = {"http://localhost:9200",
                                                                     "http://127.0.0.1:9200"};

    // Parses the options (a YAML file at "--config"), completes the
    // captures tree's paths and validates. Ends the process itself for
    // "--help", "--version" and the option errors. Makes no folder: runs
    // that only pass by (stop, help) leave the disk as it was.
    bool parseCommandLine(int argc, char* argv[]);
    // Checks and completes the settings; true when the server can start.
    bool validate();
    // Makes the captures tree and the database's folder, for a run that
    // serves; false, with the reason printed, when one cannot be made.
    bool makeFolders();
    // Writes the effective settings as YAML through a temporary file that
    // replaces path; 0 when written, 1 when not (no partial file is left).
    int saveYaml(const std::string& path) const;
    static void printUsage();
    static void printVersion();

    std::string getMode() const;
    void setMode(std::string mode);
    bool isValidMode(const std::string& mode) const;
    std::string getHost() const;
    void setHost(std::string host);
    uint32_t getPort() const;
    void setPort(uint32_t port);
    bool isBindAll() const;
    void setBindAll(bool bindAll);
    // The name of the interface to bind to; "" when none is configured.
    std::string getInterfaceName() const;
    void setInterfaceName(std::string name);
    std::string getDatabasePath() const;
    void setDatabasePath(std::string path);
    std::string getCapturesRoot() const;
    // Folder where captures are written.
    std::string getCapturePath() const;
    void setCapturePath(const std::string& path);
    std::string getAnalyzedCapturePath() const;
    // The folders as given, without making them.
    void setCapturesRoot(const std::string& path);
    void setAnalyzedCapturePath(const std::string& path);
    std::string getConfigFilePath() const;
    bool isConfigFileGiven() const;
    bool isFromManager() const;
    uint32_t getLogLevel() const;
    // "error", "warning", "normal", "info", "debug", "trace"; "invalid"
    // for any other number.
    std::string getLogLevelName() const;
    // An unknown name sets "normal".
    void setLogLevel(const std::string& name);

    // Clients besides the local ones that may use the routes (YAML
    // "server"/"allowed_clients": IPv4 or IPv6 addresses and CIDR networks).
    std::vector<std::string> getAllowedClients() const;
    void setAllowedClients(std::vector<std::string> clients);
    // The Elasticsearch host that may call the clean-up routes (YAML
    // "server"/"elasticsearch_client"); "" when none.
    std::string getElasticsearchClient() const;
    // The Elasticsearch servers "/cleanupElasticsearch" may send deletions
    // to, and no other (YAML "server"/"elasticsearch_addresses",
    // "http://<host>:<port>" texts); by default the suite's own local one,
    // kDefaultElasticsearchAddresses.
    std::vector<std::string> getElasticsearchAddresses() const;
    void setElasticsearchAddresses(std::vector<std::string> addresses);

    std::string getInstallFolder() const;
    // The backup of the effective settings, "latest_config.yml" in the
    // install folder.
    std::string getBackupPath() const;
    // "grafana_to_tshark.yaml" in the install folder.
    std::string getFilterRulesPath() const;
    std::string getSentinelProgram() const;
    // A path; "" when no tshark was found on PATH.
    std::string getTsharkProgram() const;
    std::string getControlSocketName() const;

    std::string getNtpServer() const;
    void setNtpServer(const std::string& server);
    std::string getFirmwareFolder() const;
    void setFirmwareFolder(const std::string& folder);

private:
    struct Settings {
        uint32_t port = kDefaultPort;
        uint32_t logLevel = LogNormal;
        std::string mode = "invalid";
        std::string host;
        std::optional<NetworkInterface> interface;
        std::string databasePath;
        std::string capturePath;
        std::string capturesRoot;
        std::string analyzedCapturePath;
        std::string configFilePath;
        bool bindAll = false;
        bool configFileGiven = false;
        // The captures tree's paths are filled in (made on disk only by
        // makeFolders).
        bool capturesTreeComplete = false;
        bool fromManager = false;
        std::vector<std::string> allowedClients;
        std::string elasticsearchClient;
        std::vector<std::string> elasticsearchAddresses;
    };

    Configuration();

    // The steps of parseCommandLine; the caller holds mutex_.
    bool parseLocked(int argc, char* argv[]);
    void applyOption(int option, const char* argument);
    void setDefaults();
    bool loadYaml(const std::string& path);
    void completeCapturesTree();
    int checkDatabasePath();
    bool validateLocked();
    void setLogLevelLocked(const std::string& name);
    static std::string logLevelName(uint32_t level);

    std::unique_ptr<Logger> logger_;
    mutable std::mutex mutex_;
    Settings settings_;
    // The argument of the last option read, for the interface message.
    std::string lastOptionArgument_;
    const std::vector<std::string> validModes_{"start", "stop", "debug", "daemon", "cleanup"};
    std::string installFolder_;
    std::string sentinelProgram_;
    std::string tsharkProgram_;
    std::string controlSocketName_;
    std::string ntpServer_;
    std::string firmwareFolder_;
};

// Logs through the server's logger with the call site.
#define CV_LOG(level, ...) Configuration::instance().logger()->log((level), __FILE__, __LINE__, __VA_ARGS__)
