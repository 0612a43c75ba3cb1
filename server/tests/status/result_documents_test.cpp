// The result and list writers on small records built here: where nulls,
// empty arrays and the "{}" text go, grouping by firmware name, and result
// objects written only with a message.

#include "status/capturestatisticsjson.h"
#include "status/commandresultdocuments.h"
#include "status/firmwaredocuments.h"
#include "status/sessionsjson.h"

#include "device_record.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>

namespace {

using nlohmann::json;

// Small records built by hand go through the writers for firmware, sessions, command results and
// capture statistics, and the returned text is checked. Most cases sit in one table whose rows
// hold a closure to call and the document it must produce, compared either as exact text or as
// parsed JSON. Grouping by firmware name has its own test because its result depends on the order
// of an unordered map. Capture statistics are tested apart as well, including an error code that
// makes the writer throw.
const auto device = corvane::testing::deviceRecord;

// The identity object expected wherever device(5, 1, "tap") is written. It has to change together
// with that helper's output.
const json kIdentity = {{"model", "Nerivo K+"}, {"model_id", 5}, {"mac", "02:00:00:00:00:01"}, {"friendly_name", "tap"}};

// The hardware version becomes a list with a single entry, which is the one the grouping test
// later reads as hwversions[0].
FirmwareInfo firmware(const std::string& name, int32_t type, std::array<uint8_t, 4> sw, uint32_t hw) {
    FirmwareInfo info;
    info.name = name;
    info.type = type;
    info.swversion = sw;
    info.hwversions = {hw};
    return info;
}

// A row fills either exact or parsed. Exact text also pins indentation and the form of empty
// values, while parsed JSON ignores whitespace and key order. An empty exact string selects the
// parsed comparison, so an expected empty text cannot be expressed here.
struct Case {
    const char* what;
    std::function<std::string()> write;
    // Compared as text when exact is set, else as parsed JSON.
    std::string exact;
    json parsed;
};

TEST(ResultDocumentsTest, EdgeCases) {
    DeviceCommandResults none;
    none.restart_device.success = 1;  // a flag alone says nothing
    // Only the message is set. It is enough for the result object to appear, with success written
    // as false.
    DeviceCommandResults failedSave;
    failedSave.save_device.message = "Could not save";
    DeviceCommandResults timeSet;
    timeSet.set_device_time.message = "Time set";
    timeSet.set_device_time.success = 1;
    DeviceCommandResults restored;
    restored.restore_device.message = "Restored";
    restored.restore_device.success = 1;

    // The device versions expected in the flashing row come from the device helper. The last text
    // must not show up in the document, and the exact comparison of parsed JSON would reveal it.
    FirmwareUpdateStatus flashing{device(5, 1, "tap"), {true, false, true, 42, "not written"}};

    // Everything but the time zone and the capture file keeps its default. The file path is set to
    // show that it never reaches the output, where no such key is expected.
    SessionRecord bare;
    bare.timezone = "N/A";
    bare.capture_files = {"/not/written.pcap"};
    SessionRecord full;
    full.uuid = "u-1";
    full.user_name = "ann";
    full.user_permissions = "editor";
    full.timezone = "Europe/Oslo";
    full.start_ts = 1700000000;
    full.end_ts = 1700000600;
    // The integer flag must come out as a JSON boolean.
    full.running = 1;
    full.devices = {device(5, 1, "tap")};
    full.interfaces = {NetworkInterface(2, "eth1", "AA:00:00:00:00:01")};

    // The closures capture the records above by reference, so they have to run while those are in
    // scope, as the loop below does. In the expected JSON an extra pair of braces makes a
    // one-element array, as in {kIdentity} or {9}. Empty arrays are spelled json::array(), since
    // bare braces would not give one.
    const std::vector<Case> cases = {
        {"nothing flashing: available, information the text {}", [] { return availabilityToJson(""); },
         "{\n    \"available\": true,\n    \"information\": \"{}\"\n}", {}},
        {"flashing: the update list parsed",
         [&] { return availabilityToJson(firmwareUpdatesToJson({flashing})); }, "",
         {{"available", false},
          {"information",
           {{{"device", kIdentity},
             {"versions",
              {{"device_version", "2.3.19.0"}, {"sw_firmware_version", "2.3.19.0"}, {"hw_firmware_version", "0007"}}},
             {"start_success", true},
             {"update_in_progress", true},
             {"update_progress", 42},
             {"update_success", false}}}}}},
        {"no updates: an empty array", [] { return firmwareUpdatesToJson({}); }, "[]", {}},
        {"empty catalogue: firmwares null", [] { return firmwaresToJson({}); }, "{\n    \"firmwares\": null\n}", {}},
        {"one image: versions as texts", [] { return firmwaresToJson({{9, firmware("K+ GPS", 9, {1, 0, 2, 7}, 3)}}); },
         "",
         {{"firmwares",
           {{{"firmware_name", "K+ GPS"}, {"sw_firmware_version", "1.0.2.7"}, {"hw_firmware_version", "3"},
             {"types", {9}}}}}}},
        {"no sessions", [] { return sessionsToJson({}); }, "{\n    \"sessions\": []\n}", {}},
        {"a bare session: empty arrays, no capture file", [&] { return sessionsToJson({bare}); }, "",
         {{"sessions",
           {{{"uuid", ""}, {"timezone", "N/A"}, {"start_ts", 0}, {"end_ts", 0}, {"user_name", ""},
             {"user_permissions", ""}, {"running", false}, {"devices", json::array()},
             {"interfaces", json::array()}}}}}},
        {"a full session", [&] { return sessionsToJson({full}); }, "",
         {{"sessions",
           {{{"uuid", "u-1"}, {"timezone", "Europe/Oslo"}, {"start_ts", 1700000000}, {"end_ts", 1700000600},
             {"user_name", "ann"}, {"user_permissions", "editor"}, {"running", true}, {"devices", {kIdentity}},
             {"interfaces", {{{"id", 2}, {"mac", "AA:00:00:00:00:01"}, {"name", "eth1"}}}}}}}}},
        {"restart without a message: devices only",
         [&] { return restartResultToJson({device(5, 1, "tap")}, none); }, "", {{"devices", {kIdentity}}}},
        {"no devices: an empty array", [&] { return restoreResultToJson({}, none); },
         "{\n    \"devices\": []\n}", {}},
        {"failed save", [&] { return saveResultToJson({}, failedSave); }, "",
         {{"devices", json::array()}, {"save_nerivo", {{"message", "Could not save"}, {"success", false}}}}},
        {"time set", [&] { return setDeviceTimeResultToJson({}, timeSet); }, "",
         {{"devices", json::array()}, {"set_device_time", {{"message", "Time set"}, {"success", true}}}}},
        {"each writer reads its own result", [&] { return restoreResultToJson({}, timeSet); }, "",
         {{"devices", json::array()}}},
        {"restored", [&] { return restoreResultToJson({}, restored); }, "",
         {{"devices", json::array()}, {"restore_device", {{"message", "Restored"}, {"success", true}}}}},
    };
    for (const Case& c : cases) {
        const std::string text = c.write();
        if (!c.exact.empty()) {
            EXPECT_EQ(text, c.exact) << c.what;
        } else {
            // The raw text is added to the message because the parsed form no longer shows how it
            // was laid out. Text that is not valid JSON makes parse throw, which fails the test
            // too.
            EXPECT_EQ(json::parse(text), c.parsed) << c.what << "\n" << text;
        }
    }
}

TEST(ResultDocumentsTest, FirmwaresGroupedByName) {
    // Three images under two names; each key repeats the type stored in its image.
    std::unordered_map<int32_t, FirmwareInfo> catalogue = {
        {5, firmware("K+ family", 5, {1, 1, 1, 1}, 1)},
        {8, firmware("K+ family", 8, {2, 2, 2, 2}, 2)},
        {12, firmware("X GPS", 12, {3, 0, 0, 1}, 4)},
    };
    // An unordered map has no fixed order, so the expectation is gathered by walking the same map.
    // If 5 is met before 8, the types are [5, 8] and the hardware version is "1"; the other way
    // round they are [8, 5] and "2".
    std::vector<int32_t> familyTypes;
    const FirmwareInfo* first = nullptr;
    for (const auto& [type, info] : catalogue) {
        if (info.name == "K+ family") {
            familyTypes.push_back(type);
            // Keeps the first image met, whose versions stand for the whole group. The pointer
            // stays valid because the catalogue is not changed afterwards.
            first = first ? first : &info;
        }
    }
    const json document = json::parse(firmwaresToJson(catalogue));
    ASSERT_EQ(document["firmwares"].size(), 2u);
    // The order of the groups is not fixed either, so entries are told apart by name and not by
    // index.
    for (const json& entry : document["firmwares"]) {
        if (entry["firmware_name"] == "K+ family") {
            EXPECT_EQ(entry["types"], json(familyTypes));
            EXPECT_EQ(entry["hw_firmware_version"], std::to_string(first->hwversions[0]));
        } else {
            EXPECT_EQ(entry["types"], json({12}));
            EXPECT_EQ(entry["sw_firmware_version"], "3.0.0.1");
        }
    }
}

TEST(ResultDocumentsTest, CaptureStatistics) {
    StatsThreadInfo info;
    // Filled by position. The different numbers expose swapped fields, the two flags become
    // booleans, and the error code is written as its text.
    info.dd_status = {1, 0, 10, 20, 30, NerivoAPIRet_CacheTooSmall, 40, 50};
    EXPECT_EQ(json::parse(captureStatisticsToJson(info)),
              json({{"is_running", true}, {"high_cache_usage", false}, {"used_cache", 10}, {"bytes_written", 20},
                    {"bytes_dropped", 30}, {"error_status", "Cache Too Small"}, {"max_cache_size", 40},
                    {"files_written", 50}}));
    // A code without a text is an error here, not an "Unknown" entry. The test asks only for some
    // std::exception and leaves type and message open.
    info.dd_status.errorStatus = -99;
    EXPECT_THROW(captureStatisticsToJson(info), std::exception);
}

}  // namespace
