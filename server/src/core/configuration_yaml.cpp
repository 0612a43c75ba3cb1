// The YAML configuration file and the backup of the effective settings.

#include "core/configuration.h"

#include "core/console_text.h"
#include "core/utils.h"

#include <yaml-cpp/yaml.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

bool Configuration::loadYaml(const std::string& path) {
    if (!fileExists(path)) {
        printLine("[Config Load] File at '" + path + "' does not exist or can't be open");
        return false;
    }
    try {
        const YAML::Node root = YAML::LoadFile(path);
        const YAML::Node general = root["general"];
        const YAML::Node server = root["server"];

        const std::string mode = general["mode"] ? general["mode"].as<std::string>() : "";
        settings_.mode = isValidMode(mode) ? mode : "start";
        if (server["bindall"] && server["bindall"].as<bool>()) {
            settings_.bindAll = true;
        } else if (server["host"]) {
            settings_.host = server["host"].as<std::string>();
        } else if (server["interface"]) {
            settings_.interface.emplace();
            settings_.interface->setName(server["interface"].as<std::string>());
        }
        // A file without server keys is left to validate, which binds to
        // 127.0.0.1: as written it bound to every address, so a file meant
        // for the local manager exposed every route to the network.
        if (server["port"]) {
            settings_.port = server["port"].as<uint32_t>();
        }
        if (general["captures"]) {
            settings_.capturesRoot = toAbsolutePath(general["captures"].as<std::string>());
        }
        if (general["loglevel"]) {
            setLogLevelLocked(general["loglevel"].as<std::string>());
        }
        if (root["database"]) {
            settings_.databasePath = toAbsolutePath(root["database"].as<std::string>());
        }
        if (server["allowed_clients"]) {
            settings_.allowedClients = server["allowed_clients"].as<std::vector<std::string>>();
        }
        if (server["elasticsearch_client"]) {
            settings_.elasticsearchClient = server["elasticsearch_client"].as<std::string>();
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

    // Written beside the old backup and renamed over it, so a failed write
    // leaves the previous backup whole instead of a truncated one.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::out | std::ios::trunc);
        if (!file) {
            return 1;
        }
        YAML::Emitter emitter;
        emitter << root;
        file << emitter.c_str() << '\n';
        file.close();
        if (!emitter.good() || file.fail()) {
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
