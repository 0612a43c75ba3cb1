/*
 * Assembles the device status document and provides the identity, interface and serialising
 * helpers that the other result documents build on. devicesToJson writes each record straight to
 * text, while deviceListDocument builds a tree that documentText can print. The two paths must
 * yield the same bytes, so a member changed in one has to change in the other, and the text path
 * has to keep its keys in ascending order. Unknown models and USB speeds become "Unknown" instead
 * of failing the list.
 */
#include "status/devicestatusdocument.h"

#include "core/utils.h"
#include "devices/jsonenumdefinitions.h"
#include "status/devicesettingsjson.h"
#include "status/jsonkeys.h"
#include "status/linkstatusjson.h"
#include "status/statisticsjson.h"
#include "status/timingjson.h"
#include "status/versionsjson.h"

#include <atomic>

namespace {

// The dashboard offers these texts as the choices of its settings form.
template <class E>
void writeEnumTextList(IndentedJsonText& definitions, const char* key) {
    definitions.key(key).openArray();
    // enumTextList walks the same table, so the choices have the same order in both forms of the
    // document.
    for (const auto& entry : E::textToValue) {
        definitions.text(entry.first);
    }
    definitions.close();
}

template <class E>
nlohmann::json enumTextList() {
    nlohmann::json texts = nlohmann::json::array();
    for (const auto& entry : E::textToValue) {
        texts.push_back(entry.first);
    }
    return texts;
}

// Both document forms take the name from here, so a device is called the same in each; an empty
// friendly name falls back to the model.
std::string displayName(const std::string& model, const std::string& friendlyName, const std::string& mac) {
    if (friendlyName.empty()) {
        return model + " (" + mac + ")";
    }
    return friendlyName + "( " + mac + ")";
}

// The order of the calls does not show in the output, because the tree sorts its keys;
// writeDeviceText has no such freedom.
nlohmann::json deviceObject(const StatsThreadInfo& info) {
    nlohmann::json device = nlohmann::json::object();
    const std::string model = deviceModelText(info.type);
    const std::string mac = macToString(info.mac);
    device[jsonkey::model] = model;
    device[jsonkey::model_id] = static_cast<int64_t>(info.type);
    device[jsonkey::mac] = mac;
    device[jsonkey::friendly_name] = info.friendly_name;
    device[jsonkey::name] = displayName(model, info.friendly_name, mac);
    writeLinkStatus(device, info);
    writeVersions(device, info);
    writeStatistics(device, info);
    writeTiming(device, info);
    device[jsonkey::information] = nullptr;
    // The USB speed is the low byte of extra_info: 0x0203 masks to 3, "Super Speed". The cast
    // would drop the higher bits anyway; the mask makes that plain.
    device[jsonkey::information][jsonkey::usb] = usbSpeedText(static_cast<uint8_t>(info.extra_info & 0xFF));
    writeDeviceFeatures(device, info);
    writePortControl(device, info);
    writePortStatus(device, info);
    return device;
}

// Expects list to stand inside an open array and leaves it there, with the device's own object
// closed. The calls follow ascending key order, so a new member goes in at its sorted place, not
// at the end.
void writeDeviceText(IndentedJsonText& list, const StatsThreadInfo& info) {
    const std::string model = deviceModelText(info.type);
    const std::string mac = macToString(info.mac);
    list.openObject();
    writeDeviceFeaturesText(list, info);
    list.key(jsonkey::friendly_name).text(info.friendly_name);
    list.key(jsonkey::information).openObject();
    list.key(jsonkey::usb).text(usbSpeedText(static_cast<uint8_t>(info.extra_info & 0xFF)));
    list.close();
    writeLinkStatusText(list, info);
    list.key(jsonkey::mac).text(mac);
    list.key(jsonkey::model).text(model);
    list.key(jsonkey::model_id).number(static_cast<int64_t>(info.type));
    list.key(jsonkey::name).text(displayName(model, info.friendly_name, mac));
    writePortControlText(list, info);
    writePortStatusText(list, info);
    writeStatisticsText(list, info);
    writeTimingText(list, info);
    writeVersionsText(list, info);
    list.close();
}

}  // namespace

std::string devicesToJson(const std::vector<StatsThreadInfo>& devices) {
    // The list is polled every few seconds and keeps its size: written into
    // room for the previous one, the text is not copied again and again as
    // it grows.
    static std::atomic<size_t> lastSize{0};
    // Relaxed order is enough: the size is only a hint that guards no other data, and a stale
    // value costs some copying at worst.
    const size_t expected = lastSize.load(std::memory_order_relaxed);
    // An eighth is added for growth: a last size of 8000 asks for 9000. The first call asks for 0.
    IndentedJsonText text(expected + expected / 8);
    text.openObject();
    text.key(jsonkey::definitions).openObject();
    writeEnumTextList<JSONEnumDefinitions::TimeSource>(text, jsonkey::nerivo_api_time_source);
    writeEnumTextList<JSONEnumDefinitions::TimestampMoment>(text, jsonkey::nerivo_api_timestamp_moment);
    text.key(jsonkey::pps_compensation_range).openObject();
    // max goes before min to match the sorted tree. The limits are repeated in writeDefinitions
    // and have to change together.
    text.key(jsonkey::max).number(int64_t{32});
    text.key(jsonkey::min).number(int64_t{0});
    text.close();
    text.close();
    text.key(jsonkey::devices).openArray(true);
    for (const StatsThreadInfo& info : devices) {
        writeDeviceText(text, info);
    }
    text.close();
    text.close();
    // The size is read before the return moves the text out, after which it could no longer be
    // relied on.
    lastSize.store(text.result().size(), std::memory_order_relaxed);
    return std::move(text.result());
}

nlohmann::json deviceListDocument(const std::vector<StatsThreadInfo>& devices) {
    nlohmann::json document = nlohmann::json::object();
    // push_back turns the null into an array, so an empty device vector leaves null here, not [].
    nlohmann::json& list = document[jsonkey::devices] = nullptr;
    for (const StatsThreadInfo& info : devices) {
        list.push_back(deviceObject(info));
    }
    writeDefinitions(document);
    return document;
}

std::string documentText(const nlohmann::json& document, size_t expectedSize) {
    std::string text;
    text.reserve(expectedSize + expectedSize / 8);
    // What dump(4, ' ', false, strict) does, into a text made beforehand.
    nlohmann::detail::serializer<nlohmann::json> serializer(nlohmann::detail::output_adapter<char>(text), ' ',
                                                            nlohmann::json::error_handler_t::strict);
    serializer.dump(document, true, false, 4);
    return text;
}

void writeDefinitions(nlohmann::json& document) {
    nlohmann::json& definitions = document[jsonkey::definitions] = nullptr;
    definitions[jsonkey::nerivo_api_time_source] = enumTextList<JSONEnumDefinitions::TimeSource>();
    definitions[jsonkey::nerivo_api_timestamp_moment] = enumTextList<JSONEnumDefinitions::TimestampMoment>();
    definitions[jsonkey::pps_compensation_range] = {{jsonkey::min, int64_t{0}}, {jsonkey::max, int64_t{32}}};
}

// The object may be null on entry, as firmwareUpdatesToJson passes it; the first assignment turns
// it into an object.
void writeDeviceIdentity(nlohmann::json& object, const StatsThreadInfo& info) {
    object[jsonkey::model] = deviceModelText(info.type);
    object[jsonkey::model_id] = static_cast<int64_t>(info.type);
    object[jsonkey::mac] = macToString(info.mac);
    object[jsonkey::friendly_name] = info.friendly_name;
}

// Adds to what the array already holds. An empty vector changes nothing, so the caller's starting
// value decides between [] and null.
void appendDeviceIdentities(nlohmann::json& array, const std::vector<StatsThreadInfo>& devices) {
    for (const StatsThreadInfo& info : devices) {
        nlohmann::json identity = nlohmann::json::object();
        writeDeviceIdentity(identity, info);
        array.push_back(std::move(identity));
    }
}

void appendInterfaces(nlohmann::json& array, const std::vector<NetworkInterface>& interfaces) {
    for (const NetworkInterface& interface : interfaces) {
        array.push_back(nlohmann::json{{jsonkey::id, static_cast<int64_t>(interface.id)},
                                       {jsonkey::mac, interface.mac},
                                       {jsonkey::name, interface.name}});
    }
}

std::string deviceModelText(uint32_t type) {
    const auto& table = JSONEnumDefinitions::DeviceType::valueToText;
    // The table is keyed by signed numbers, hence the cast. find neither throws nor inserts for a
    // missing type, which leaves the fallback to the next line.
    const auto found = table.find(static_cast<int32_t>(type));
    return found == table.end() ? std::string("Unknown") : found->second;
}

std::string usbSpeedText(uint8_t speed) {
    switch (speed) {
    case 1: return "Full Speed";
    case 2: return "High Speed";
    case 3: return "Super Speed";
    default: return "Unknown";
    }
}
