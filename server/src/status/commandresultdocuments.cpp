/*
 * Builds the result documents of the restart, restore, save and set-time commands. The public
 * functions hand one shared helper the device list, a key and the matching member of the results,
 * and differ in nothing else. A change to the document's shape therefore belongs in the helper.
 */
#include "status/commandresultdocuments.h"

#include "status/devicestatusdocument.h"
#include "status/jsonkeys.h"

namespace {

std::string resultDocument(const std::vector<StatsThreadInfo>& devices, const char* key,
                           const CommandResult::is_empty_interface& result) {
    nlohmann::json document = nlohmann::json::object();
    // The assignment yields a reference to the new array, which is then filled in place; without
    // devices the member stays [], not null.
    appendDeviceIdentities(document[jsonkey::devices] = nlohmann::json::array(), devices);
    // An empty result leaves the key out altogether, so a reader has to test for the key before
    // looking at its success flag.
    if (!result.is_empty()) {
        document[key] = {{jsonkey::message, result.message}, {jsonkey::success, result.success != 0}};
    }
    return documentText(document);
}

}  // namespace

std::string restartResultToJson(const std::vector<StatsThreadInfo>& devices, const DeviceCommandResults& results) {
    return resultDocument(devices, jsonkey::restart_nerivo, results.restart_device);
}

std::string restoreResultToJson(const std::vector<StatsThreadInfo>& devices, const DeviceCommandResults& results) {
    return resultDocument(devices, jsonkey::restore_device, results.restore_device);
}

std::string saveResultToJson(const std::vector<StatsThreadInfo>& devices, const DeviceCommandResults& results) {
    return resultDocument(devices, jsonkey::save_nerivo, results.save_device);
}

std::string setDeviceTimeResultToJson(const std::vector<StatsThreadInfo>& devices,
                                      const DeviceCommandResults& results) {
    return resultDocument(devices, jsonkey::set_device_time, results.set_device_time);
}
