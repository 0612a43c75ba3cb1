// The YAML configuration file and the backup of the effective settings.

#include "core/configuration.h"

#include "core/console_text.h"
#include "core/utils.h"
#include "platform/unique_fd.h"

#include <yaml-cpp/yaml.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The value under section/key (or under key alone), undefined when any part
// of the way is missing or not a map.
YAML::Node valueAt(const YAML::Node& root, const char* section, const char* key = nullptr) {
    const YAML::Node undefined(YAML::NodeType::Undefined);
    if (!root.IsMap()) {
        return undefined;
    }
    const YAML::Node first = root[section];
    if (key == nullptr) {
        return first;
    }
    return first && first.IsMap() ? first[key] : undefined;
}

// Any text of the file, keys included, holding a NUL: every reader of
// these texts (addresses, paths, names) would stop at it and take the
// rest for something else.
bool holdsNul(const YAML::Node& node) {
    switch (node.Type()) {
    case YAML::NodeType::Scalar:
        return node.Scalar().find('\0') != std::string::npos;
    case YAML::NodeType::Sequence:
        for (const YAML::Node& item : node) {
            if (holdsNul(item)) {
                return true;
            }
        }
        return false;
    case YAML::NodeType::Map:
        for (const auto& entry : node) {
            if (holdsNul(entry.first) || holdsNul(entry.second)) {
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

}  // namespace

bool Configuration::loadYaml(const std::string& path) {
    if (!fileExists(path)) {
        printLine("[Config Load] File at '" + path + "' does not exist or can't be open");
        return false;
    }
    try {
        const YAML::Node root = YAML::LoadFile(path);
        if (holdsNul(root)) {
            printLine("[Config Load] Config file at '" + path + "' holds a NUL character");
            return false;
        }
        const YAML::Node mode = valueAt(root, "general", "mode");
        const std::string modeText = mode ? mode.as<std::string>() : "";
        settings_.mode = isValidMode(modeText) ? modeText : "start";
        const YAML::Node bindAll = valueAt(root, "server", "bindall");
        const YAML::Node host = valueAt(root, "server", "host");
        const YAML::Node interface = valueAt(root, "server", "interface");
        if (bindAll && bindAll.as<bool>()) {
            settings_.bindAll = true;
        } else if (host) {
            settings_.host = host.as<std::string>();
        } else if (interface) {
            settings_.interface.emplace();
            settings_.interface->setName(interface.as<std::string>());
        }
        // A file without server keys is left to validate, which binds to
        // 127.0.0.1: as written it bound to every address, so a file meant
        // for the local manager exposed every route to the network.
        if (const YAML::Node port = valueAt(root, "server", "port")) {
            settings_.port = port.as<uint32_t>();
        }
        if (const YAML::Node captures = valueAt(root, "general", "captures")) {
            settings_.capturesRoot = toAbsolutePath(captures.as<std::string>());
        }
        if (const YAML::Node level = valueAt(root, "general", "loglevel")) {
            setLogLevelLocked(level.as<std::string>());
        }
        if (const YAML::Node database = valueAt(root, "database")) {
            settings_.databasePath = toAbsolutePath(database.as<std::string>());
        }
        if (const YAML::Node clients = valueAt(root, "server", "allowed_clients")) {
            settings_.allowedClients = clients.as<std::vector<std::string>>();
        }
        if (const YAML::Node elasticsearch = valueAt(root, "server", "elasticsearch_client")) {
            settings_.elasticsearchClient = elasticsearch.as<std::string>();
        }
        if (const YAML::Node addresses = valueAt(root, "server", "elasticsearch_addresses")) {
            settings_.elasticsearchAddresses = addresses.as<std::vector<std::string>>();
        }
    } catch (const YAML::Exception&) {
        printLine("[Config Load] Error reading config file at '" + path + "', is your config ok?");
        return false;
    }
    return true;
}

int Configuration::saveYaml(const std::string& path) const {
    Settings settings;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settings = settings_;
    }
    YAML::Node root;
    root["general"]["mode"] = settings.mode;
    root["server"]["bindall"] = settings.bindAll;
    root["server"]["host"] = settings.host;
    root["server"]["port"] = settings.port;
    root["general"]["captures"] = settings.capturesRoot;
    root["general"]["loglevel"] = logLevelName(settings.logLevel);
    root["database"] = settings.databasePath;
    root["server"]["interface"] = settings.interface ? settings.interface->name : "";
    if (!settings.allowedClients.empty()) {
        root["server"]["allowed_clients"] = settings.allowedClients;
    }
    if (!settings.elasticsearchClient.empty()) {
        root["server"]["elasticsearch_client"] = settings.elasticsearchClient;
    }
    root["server"]["elasticsearch_addresses"] = settings.elasticsearchAddresses;

    // Written beside the old backup and renamed over it, so a failed write
    // leaves the previous backup whole instead of a truncated one. The new
    // name is made by us (a link or file someone put there is never written
    // through) and owner only: the settings name addresses and folders.
    // The rename replaces a link at the backup's name, never its target.
    YAML::Emitter emitter;
    emitter << root;
    if (!emitter.good()) {
        return 1;
    }
    const std::string text = std::string(emitter.c_str()) + '\n';
    std::string temporary = path + ".XXXXXX";
    nerivo::platform::UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) {
        return 1;
    }
    std::FILE* stream = ::fdopen(file.get(), "w");
    if (stream != nullptr) {
        file.release();
    }
    const bool written = stream != nullptr && std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    const bool closed = stream != nullptr && std::fclose(stream) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return 1;
    }
    return 0;
}
