/*
 * Builds the documents on firmware and its updates, all printed by documentText. The text made by
 * firmwareUpdatesToJson can be handed to availabilityToJson, which parses it and nests it as JSON.
 * The catalogue is regrouped from one entry per device type to one per firmware name.
 */
#include "status/firmwaredocuments.h"

#include "status/devicestatusdocument.h"
#include "status/jsonkeys.h"
#include "status/versionsjson.h"

#include <map>

// A text that is neither empty nor valid JSON makes parse throw, so no document is returned.
std::string availabilityToJson(const std::string& information) {
    nlohmann::json document = nlohmann::json::object();
    document[jsonkey::available] = information.empty();
    // The dashboard reads a text here when nothing is flashing.
    document[jsonkey::information] = information.empty() ? nlohmann::json("{}") : nlohmann::json::parse(information);
    return documentText(document);
}

std::string firmwareUpdatesToJson(const std::vector<FirmwareUpdateStatus>& statuses) {
    nlohmann::json list = nlohmann::json::array();
    for (const FirmwareUpdateStatus& status : statuses) {
        nlohmann::json entry = nlohmann::json::object();
        writeDeviceIdentity(entry[jsonkey::device], status.info);
        writeVersions(entry, status.info);
        entry[jsonkey::start_success] = status.result.start_success;
        entry[jsonkey::update_in_progress] = status.result.update_in_progress;
        entry[jsonkey::update_progress] = status.result.progress;
        entry[jsonkey::update_success] = status.result.update_success;
        list.push_back(std::move(entry));
    }
    return documentText(list);
}

std::string firmwaresToJson(const std::unordered_map<int32_t, FirmwareInfo>& catalogue) {
    struct Group {
        // Points into the catalogue, which must stay unchanged while the groups are in use.
        const FirmwareInfo* first;
        std::vector<int32_t> types;
    };
    std::map<std::string, Group> byName;
    for (const auto& [type, firmware] : catalogue) {
        // try_emplace keeps a group that already exists, so two types sharing a name give one
        // group listing both. An unordered_map has no fixed order, so which entry counts as first
        // can vary.
        byName.try_emplace(firmware.name, Group{&firmware, {}}).first->second.types.push_back(type);
    }

    nlohmann::json document = nlohmann::json::object();
    document[jsonkey::firmwares] = nullptr;
    for (const auto& [name, group] : byName) {
        const FirmwareInfo& firmware = *group.first;
        // The first push_back turns the null into an array; std::map hands the groups over sorted
        // by name.
        document[jsonkey::firmwares].push_back(
            {{jsonkey::firmware_name, name},
             {jsonkey::sw_firmware_version, versionBytesToText(firmware.swversion.data(), '.')},
             {jsonkey::hw_firmware_version,
              firmware.hwversions.empty() ? std::string() : std::to_string(firmware.hwversions.front())},
             {jsonkey::types, group.types}});
    }
    return documentText(document);
}
