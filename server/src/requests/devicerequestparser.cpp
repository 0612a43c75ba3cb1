/*
 * Turns the JSON bodies of device commands into device records, firmware wishes and a search text.
 * The boolean parsers hand their steps to parseOrLog as a lambda, so a throw from a reader skips
 * the remaining steps and becomes false. Each lambda finds the device object, obtains the device's
 * record or handle and then overlays the members the client sent. Parsers that take a request
 * append the device only after everything is read, so a failed parse adds nothing to it, although
 * the caller's device may already have changed.
 */
#include "requests/devicerequestparser.h"

#include "core/printable_text.h"
#include "core/utils.h"
#include "devices/statsthread.h"
#include "requests/devicesettingsreader.h"
#include "requests/fieldreaders.h"
#include "requests/textwalks.h"
#include "status/jsonkeys.h"

#include <exception>

namespace {

using JSONEnumDefinitions::DeviceType;
using JSONEnumDefinitions::TimeSource;
using nlohmann::json;

// Runs parse; an error becomes errorLine in the log and false.
template <typename Parse>
bool parseOrLog(const char* errorLine, Parse parse) {
    // The JSON library's errors and the readers' std::runtime_error both derive from
    // std::exception, so this one handler covers both.
    try {
        return parse();
    } catch (const std::exception& error) {
        // Parse errors quote the client's text.
        PARSER_LOG(LogError, errorLine, printableText(error.what()).c_str());
        return false;
    }
}

// The dereference relies on getField throwing for an absent key when its optional flag is left
// out, instead of returning null. The result points into object, so the parsed root must outlive
// it.
const json& member(const json& object, const char* key) { return *getField(object, key); }

std::string macText(const json& device) { return member(device, jsonkey::mac).get<std::string>(); }

// The optional members every device object may carry.
void readIdentity(const json& device, StatsThreadInfo& record) {
    // An absent member keeps what the record holds. When a model is present, readEnumField also
    // looks up the text of the current type, so record.type must hold a known value beforehand.
    readEnumField<DeviceType>(device, jsonkey::model, record.type, true);
    readStringField(device, jsonkey::friendly_name, record.friendly_name, true);
}

}  // namespace

bool parseFirmwareUpdateStatusRequest(ParsedRequest& request, const AmbrelSession& session, StatsThreadInfo& device,
                                      const std::string& body) {
    return parseOrLog("Exception parsing get_nerivo_firmware_update_status: %s", [&] {
        const json root = json::parse(body);
        const json& object = member(root, jsonkey::device);
        const std::string mac = macText(object);
        device = session.getDeviceInfo(mac);
        // Has to follow the assignment above, which replaces the whole record, mac included.
        macTextToBytes(mac, device.mac, ':');
        readIdentity(object, device);
        request.addDevice(device);
        return true;
    });
}

bool parseRestartDeviceRequest(const AmbrelSession& session, StatsThreadInfo& device, const std::string& body) {
    return parseOrLog("Exception parsing JSON for RestartDevice: %s", [&] {
        const json root = json::parse(body.c_str());
        const json& object = member(root, jsonkey::device);
        // device.mac is only scratch space here: turning the text into bytes and back gives the
        // lookup one uniform spelling, and the next line then overwrites the whole record.
        macTextToBytes(macText(object), device.mac, ':');
        device = session.getDeviceInfo(macToString(device.mac));
        readIdentity(object, device);
        return true;
    });
}

bool parseSaveNerivoRequest(ParsedRequest& request, const AmbrelSession& session, std::vector<StatsThreadInfo>& toSave,
                            const std::string& body) {
    return parseOrLog("Exception parsing JSON for GetSaveNerivo: %s", [&] {
        PARSER_LOG(LogDebug, "JSON Parse: Parsing GetSaveNerivo data");
        const json root = json::parse(body);
        const json& object = member(root, jsonkey::device);
        // A local copy, so an error in the settings below leaves both the request and toSave
        // untouched.
        StatsThreadInfo device = session.getDeviceInfo(macText(object));
        readIdentity(object, device);
        readDeviceFeatures(member(object, jsonkey::device_features), device.features);
        if (const json* control = getField(object, jsonkey::port_control, true)) {
            readPortControl(*control, device);
        }
        request.addDevice(device);
        toSave.push_back(device);
        return request.hasDevices();
    });
}

bool parseSetDeviceTimeRequest(ParsedRequest& request, const AmbrelSession& session, StatsThreadInfo& device,
                               const std::string& body) {
    return parseOrLog("Exception parsing GetSetDeviceTime: %s", [&] {
        const json root = json::parse(body);
        const json& object = member(root, jsonkey::device);
        device = session.getDeviceInfo(macText(object));
        // Mandatory, unlike the identity members: without it the parser fails before the device is
        // appended, with device already replaced by the session's record.
        readEnumField<TimeSource>(object, jsonkey::timing_source, device.timing_time.source);
        readIdentity(object, device);
        request.addDevice(device);
        return true;
    });
}

bool parseUpdateNerivoFirmwareRequest(ParsedRequest& request, StatsThreadInfo& device, FirmwareInfo& firmware,
                                      const std::string& body) {
    return parseOrLog("Exception parsing GetUpdateNerivoFirmware: %s", [&] {
        const json root = json::parse(body);
        const json& object = member(root, jsonkey::device);
        const std::string mac = macText(object);
        device.handle = StatsThread::get_device_handle(mac);
        macTextToBytes(mac, device.mac, ':');
        readIdentity(object, device);
        const json& wanted = member(root, jsonkey::firmware);
        readStringField(wanted, jsonkey::firmware_name, firmware.name, true);
        versionTextToBytes(member(wanted, jsonkey::sw_firmware_version).get<std::string>(), firmware.swversion);
        const std::string hardware = member(wanted, jsonkey::hw_firmware_version).get<std::string>();
        // Makes sure entry 0 exists before it is assigned below; further entries the caller
        // already had stay as they are.
        if (firmware.hwversions.empty()) {
            firmware.hwversions.push_back(0);
        }
        // Reading stops at the first character that is no digit, so "12b" gives 12 and a text
        // without a leading number gives 0. The cast keeps the low 32 bits.
        firmware.hwversions[0] = static_cast<uint32_t>(leadingNumber(hardware, 10));
        request.addDevice(device);
        return true;
    });
}

std::string parseSearchTarget(const std::string& body) {
    try {
        // The parsed document is a temporary that lives until the end of this statement; get
        // copies the text out before it goes.
        return member(json::parse(body), jsonkey::target).get<std::string>();
    } catch (const std::exception& error) {
        PARSER_LOG(LogError, "Exception parsing SimpleJsonSearch: %s", printableText(error.what()).c_str());
        return std::string();
    }
}
