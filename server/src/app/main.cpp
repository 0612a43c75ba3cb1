// Corvane, the capture server: loads its settings, starts the device
// library, the database and the HTTP daemon, waits until it is told to stop
// and shuts down in order.

#include "app/control_socket.h"
#include "app/stop_signals.h"
#include "app/waits.h"
#include "core/configuration.h"
#include "core/console_text.h"
#include "devices/statsthread.h"
#include "http/http_server.h"
#include "index/ambreldatabase.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int kFailedToStart = -1;
constexpr int kBadConfiguration = 1;

void reportSettings(const Configuration& configuration) {
    printLine("[Will run as] host=" + configuration.getHost());
    printLine("[Will run as] port=" + std::to_string(configuration.getPort()));
    printLine("[Will run as] database=" + configuration.getDatabasePath());
    printLine("[Will run as] captures_path=" + configuration.getCapturePath());
    printLine("[Will run as] analyzed_captures_path=" + configuration.getAnalyzedCapturePath());
}

// Every connection the daemon admits holds a socket, and a filtered download
// a few pipes beside it: the usual soft limit of 1,024 descriptors would run
// out before the daemon's own connection limit does.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            CV_LOG(LogWarning, "Could not raise the open file limit: %s", std::strerror(errno));
        }
    }
}

// "stop" reaches the running server through its control socket.
int stopRunningServer(const Configuration& configuration) {
    const std::string name = configuration.getControlSocketName();
    const StopRequest request = sendStopRequest(name);
    switch (request.result) {
    case StopRequest::Sent:
        return 0;
    case StopRequest::ForeignListener:
        printLine("[Daemon] Control socket '" + name + "' is held by another user (uid " +
                  std::to_string(request.listenerUser) + "), not by the server: stop not sent");
        CV_LOG(LogError, "Stop not sent: control socket '%s' is held by another user (uid %u)", name.c_str(),
               static_cast<unsigned>(request.listenerUser));
        return 1;
    case StopRequest::NoServer:
        break;
    }
    printLine("[Daemon] No running server to stop");
    CV_LOG(LogError, "No running server to stop on control socket '%s'", name.c_str());
    return 1;
}

// SQLite, the schema and the daemon; false when the server cannot serve.
bool startServing() {
    if (sqlite3_config(SQLITE_CONFIG_MULTITHREAD) != SQLITE_OK) {
        CV_LOG(LogError, "Failed to set SQLite threading model");
        return false;
    }
    if (sqlite3_initialize() != SQLITE_OK) {
        CV_LOG(LogError, "Failed to initialize SQLite");
        return false;
    }
    AmbrelDatabase database;
    const uint32_t schema = database.init();
    // The routes open their own connections.
    database.close();
    if (schema != AmbrelDatabase::Success) {
        CV_LOG(LogError, "Failed to initialize database");
        CV_LOG(LogWarning, "Check your permissions?");
        return false;
    }
    if (HttpServer::instance().start() != HttpServer::Started) {
        CV_LOG(LogError, "Server failed to start. Check your configuration");
        return false;
    }
    return true;
}

// Another user's listener on our name would receive every stop request
// meant for this server; the stop client refuses to send to it, so only a
// signal stops this server then.
void reportForeignControlListener(const std::string& name) {
    const std::optional<uid_t> holder = controlListenerUser(name);
    if (holder && *holder != ::geteuid()) {
        CV_LOG(LogError, "Control socket '%s' is held by another user (uid %u): stop this server with SIGTERM",
               name.c_str(), static_cast<unsigned>(*holder));
    }
}

void waitInDaemonMode(const Configuration& configuration, int stopSignalFd) {
    std::optional<ControlSocket> control = ControlSocket::create(configuration.getControlSocketName());
    if (!control) {
        const int error = errno;
        printLine("[Daemon] Failed to create pipe");
        CV_LOG(LogError, "Failed to create control socket '%s': %s", configuration.getControlSocketName().c_str(),
               std::strerror(error));
        if (error == EADDRINUSE) {
            reportForeignControlListener(configuration.getControlSocketName());
        }
    }
    CV_LOG(LogNormal, "Server running, waiting for signal");
    waitForStopRequest(control ? &*control : nullptr, stopSignalFd);
}

int run(int argc, char* argv[]) {
    Configuration& configuration = Configuration::instance();
    if (argc < 2) {
        Configuration::printUsage();
        return kFailedToStart;
    }
    if (!configuration.parseCommandLine(argc, argv)) {
        printLine("[Set Up] Error loading configuration");
        CV_LOG(LogError, "[Set Up] Can't load configuration");
        return kBadConfiguration;
    }
    std::string mode = configuration.getMode();
    if (mode.empty()) {
        Configuration::printUsage();
        return kFailedToStart;
    }
    if (configuration.isConfigFileGiven()) {
        CV_LOG(LogNormal, "Config loaded from '%s'", configuration.getConfigFilePath().c_str());
    }
    reportSettings(configuration);
    const std::string backup = configuration.getBackupPath();
    if (configuration.saveYaml(backup) != 0) {
        printLine("[Error] Unable to make config file backup. Check permissions at " + backup);
    }
    const int stopSignalFd = installStopSignals();
    HttpServer::instance();

    if (mode == "debug") {
        CV_LOG(LogNormal, "Starting in DEBUG mode");
    } else if (mode == "daemon") {
        CV_LOG(LogNormal, "Starting in DAEMON mode");
    } else if (mode == "start") {
        CV_LOG(LogNormal, "Received START command");
        mode = "debug";
    } else if (mode == "stop") {
        CV_LOG(LogNormal, "Received STOP command");
        return stopRunningServer(configuration);
    } else if (mode == "cleanup") {
        return static_cast<int>(AmbrelDatabase::cleanup());
    } else {
        return kBadConfiguration;
    }

    // Only a run that serves makes its folders.
    if (!configuration.makeFolders()) {
        return kFailedToStart;
    }
    if (StatsThread::api_initialize() != 0) {
        CV_LOG(LogError, "Failed to initialize Nerivo API");
        return kFailedToStart;
    }
    CV_LOG(LogNormal, "Halvorn");
    CV_LOG(LogNormal, "Corvane @ Ambrel");
    CV_LOG(LogNormal, "corvane v.%s", Configuration::kVersion);
    CV_LOG(LogNormal, "Configuration:host=%s;port=%d;database=%s", configuration.getHost().c_str(),
           static_cast<int>(configuration.getPort()), configuration.getDatabasePath().c_str());

    raiseOpenFileLimit();
    if (startServing()) {
        // Only now is this run the server: a run that merely passed by
        // (help, stop, a second start on a taken port) must not empty the
        // log of the server that is running.
        configuration.logger()->dropEarlierLines();
        if (mode == "daemon") {
            waitInDaemonMode(configuration, stopSignalFd);
        } else {
            CV_LOG(LogNormal, "Server running, press any key to stop....");
            waitForKey(stopSignalFd);
        }
    }

    CV_LOG(LogWarning, "Closing Server...");
    HttpServer::instance().stop();
    sqlite3_shutdown();
    HttpServer::destroy();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int status = run(argc, argv);
    // A run that served has shut the server object down already; an early
    // exit only drops it, before the device library's own state goes at
    // exit.
    HttpServer::discard();
    return status;
}
