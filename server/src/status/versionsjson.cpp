#include "status/versionsjson.h"

#include "status/jsonkeys.h"
#include "core/stringformat.h"

namespace {

std::string hardwareFirmwareText(const NerivoAPIVersions& versions) {
    return stringFormat("%04u", static_cast<unsigned>(versions.hwFirmwareVersion));
}

}  // namespace

void writeVersions(nlohmann::json& device, const StatsThreadInfo& info) {
    const NerivoAPIVersions& versions = info.versions;
    nlohmann::json& object = device[jsonkey::versions] = nullptr;
    object[jsonkey::device_version] = versionBytesToText(versions.deviceVersion, '.');
    object[jsonkey::sw_firmware_version] = versionBytesToText(versions.swFirmwareVersion, '.');
    object[jsonkey::hw_firmware_version] = hardwareFirmwareText(versions);
}

void writeVersionsText(IndentedJsonText& device, const StatsThreadInfo& info) {
    const NerivoAPIVersions& versions = info.versions;
    device.key(jsonkey::versions).openObject();
    device.key(jsonkey::device_version).text(versionBytesToText(versions.deviceVersion, '.'));
    device.key(jsonkey::hw_firmware_version).text(hardwareFirmwareText(versions));
    device.key(jsonkey::sw_firmware_version).text(versionBytesToText(versions.swFirmwareVersion, '.'));
    device.close();
}

// Every byte is a number, printable or not: a byte that looks like a
// character is still a version part, and dropping it would make two
// different versions read alike.
std::string versionBytesToText(const uint8_t bytes[4], char separator) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        text += std::to_string(bytes[i]);
        text += separator;
    }
    text.pop_back();
    return text;
}
