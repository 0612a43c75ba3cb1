// Completing and checking the settings: the captures tree, the database
// path, the port and the bind address.

#include "core/configuration.h"

#include "core/client_network.h"
#include "core/console_text.h"
#include "core/utils.h"

// Fills in only the paths still empty, so paths given explicitly survive. With the root "/data"
// and nothing else given, the children become "/data/captures" and "/data/analyzed_captures".
// Takes no lock itself: validateLocked calls it with mutex_ held.
void Configuration::completeCapturesTree() {
    // Must be read before the root is filled in below, which would make it false in every case.
    const bool noneGiven =
        settings_.capturesRoot.empty() && settings_.capturePath.empty() && settings_.analyzedCapturePath.empty();
    if (settings_.capturesRoot.empty()) {
        settings_.capturesRoot = profileFolder() + "/Documents/Ambrel";
    }
    if (noneGiven) {
        printLine("[Set Up] Captures parent path: '" + settings_.capturesRoot + "'");
    }
    if (settings_.capturePath.empty()) {
        settings_.capturePath = settings_.capturesRoot + "/captures";
    }
    if (settings_.analyzedCapturePath.empty()) {
        settings_.analyzedCapturePath = settings_.capturesRoot + "/analyzed_captures";
    }
    // Later validations skip this step until setDefaults clears the flag.
    settings_.capturesTreeComplete = true;
}

// Relies on the paths validation has completed: one that is still empty fails both tests in ready,
// and the result is false.
bool Configuration::makeFolders() {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto ready = [](const std::string& folder) { return isDirectory(folder) || createDirectories(folder); };
    if (!ready(settings_.analyzedCapturePath) || !ready(settings_.capturePath)) {
        printLine("[Set Up] Unable to make captures dir tree. Failed to make child folders");
        printLine("[Set Up] Unable to make captures dir tree");
        return false;
    }
    // "/data/a.db" gives the folder "/data". A path without a slash, or directly under the root
    // like "/a.db", gives an empty folder, and there is nothing to create.
    const size_t separator = settings_.databasePath.find_last_of('/');
    const std::string databaseFolder = separator == std::string::npos ? "" : settings_.databasePath.substr(0, separator);
    if (!databaseFolder.empty() && !ready(databaseFolder)) {
        CV_LOG(LogError, "Server failed to start. Unable to create database file at '%s'",
               settings_.databasePath.c_str());
        printLine("[Set Up] Server failed to start. Unable to create database file at '" + settings_.databasePath +
                  "'");
        return false;
    }
    return true;
}

// Returns 0 or -1 and may rewrite the path: a bare "x.db" moves into the install folder, while a
// path with any separator stays as it is. The caller holds mutex_.
int Configuration::checkDatabasePath() {
    if (!endsWith(settings_.databasePath, ".db")) {
        CV_LOG(LogError, "Specified Database file must be of the format '%s'", ".db");
        return -1;
    }
    if (settings_.databasePath.find_last_of("/\\") == std::string::npos) {
        settings_.databasePath = installFolder_ + "/" + settings_.databasePath;
    }
    return 0;
}

bool Configuration::validate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return validateLocked();
}

// The caller must already hold mutex_, which is not recursive, so calling validate from here would
// deadlock. Besides checking, it corrects settings in place: the captures paths, the port, the
// host and the database path can all differ afterwards.
bool Configuration::validateLocked() {
    if (!settings_.capturesTreeComplete) {
        completeCapturesTree();
    }
    if (settings_.mode.empty() || settings_.databasePath.empty() || settings_.capturesRoot.empty() ||
        settings_.capturePath.empty() || settings_.analyzedCapturePath.empty()) {
        return false;
    }
    // The cast brings back the sign: "-1" on the command line is stored as 4294967295 and becomes
    // -1 again here, which is out of range. A bad port is replaced, not refused.
    if (!isValidPort(static_cast<int32_t>(settings_.port))) {
        printLine("[Set Up] Bad configuration, incorrect port number " + std::to_string(settings_.port) +
                  ", using default port " + std::to_string(kDefaultPort) + " instead");
        settings_.port = kDefaultPort;
    }
    if (!settings_.host.empty()) {
        // The check below accepts only dotted numbers, so this one name is translated first.
        if (settings_.host == "localhost") {
            settings_.host = "127.0.0.1";
        } else if (!isValidIPv4(settings_.host)) {
            printLine("[Set Up] Invalid host address '" + settings_.host + "'");
            return false;
        }
    }
    // A host takes precedence, so the interface is checked only when no host is set.
    if (settings_.host.empty() && settings_.interface && !settings_.interface->isValid()) {
        printLine("[Set Up] Invalid interface '" + settings_.interface->name + "'. Unable to start '" +
                  lastOptionArgument_ + "'");
        return false;
    }
    if (checkDatabasePath() != 0) {
        CV_LOG(LogError, "Server failed to start. Unable to create database file at '%s'",
               settings_.databasePath.c_str());
        printLine("[Set Up] Server failed to start. Unable to create database file at '" + settings_.databasePath +
                  "'");
        return false;
    }
    // One bad entry refuses the whole configuration; it is not dropped from the list.
    for (const std::string& client : settings_.allowedClients) {
        if (!ClientNetwork::parse(client)) {
            printLine("[Set Up] Invalid allowed client address '" + client + "'");
            return false;
        }
    }
    if (!settings_.elasticsearchClient.empty() && !isValidIPv4(settings_.elasticsearchClient) &&
        !isValidIPv6(settings_.elasticsearchClient)) {
        printLine("[Set Up] Invalid Elasticsearch client address '" + settings_.elasticsearchClient + "'");
        return false;
    }
    // Reached with no host, no named interface and no bindall, the server stays on the loopback
    // address.
    if (!settings_.bindAll && settings_.host.empty() && (!settings_.interface || settings_.interface->name.empty())) {
        printLine("[Set Up] Missing config, binding to defaults - 127.0.0.1");
        settings_.host = "127.0.0.1";
    }
    return true;
}
