// The device-command parsers against the emulator's two default devices
// (id 1: 00:1b:4e:00:00:01, RJ45; id 2: 00:1b:4e:00:00:02, SFP with GPS).

#include "device_layer_fixture.h"
#include "requests/devicerequestparser.h"
#include "requests/devicesettingsreader.h"
#include "status/devicesettingsjson.h"
#include "status/devicestatusdocument.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

using corvane::testing::DeviceLayerTest;
using nlohmann::json;

namespace {

// Sends JSON bodies to the five device-command parsers and compares the returned flag, the filled
// records and the log with what is expected. The parsers report a bad body by returning false and
// logging a line with their own prefix, so the tests read the log to learn the reason. A Route
// selects the parser, run() calls it and gathers its results in an Outcome, and runDevice() and
// save() build the body around a device object. Some tests also write parsed settings to the
// emulated device and read them back with fresh(). There the earlier state has to be read first,
// as it is what the result is compared with.
enum class Route { Status, Restart, Save, SetTime, Firmware };
// Tests loop over this list, since an enum cannot be iterated. A new route must be added here as
// well as in errorLine() and run(), or the tables will not cover it.
const Route kRoutes[] = {Route::Status, Route::Restart, Route::Save, Route::SetTime, Route::Firmware};

// Gives the text that each parser puts before the reason of a refusal. It is also used to label
// the failing route in test output.
const char* errorLine(Route route) {
    switch (route) {
        case Route::Status: return "ERROR: Exception parsing get_nerivo_firmware_update_status: ";
        case Route::Restart: return "ERROR: Exception parsing JSON for RestartDevice: ";
        case Route::Save: return "ERROR: Exception parsing JSON for GetSaveNerivo: ";
        case Route::SetTime: return "ERROR: Exception parsing GetSetDeviceTime: ";
        case Route::Firmware: return "ERROR: Exception parsing GetUpdateNerivoFirmware: ";
    }
    // Reached only for a value outside the enum. The switch has no default, so a compiler can warn
    // about a route that was forgotten.
    return "";
}

// Holds the results of any route, so which members are filled depends on the route: Save fills
// toSave, the others fill device, and Firmware fills firmware too. The list stays empty for
// Restart.
struct Outcome {
    bool ok = false;
    StatsThreadInfo device;
    FirmwareInfo firmware;
    std::vector<StatsThreadInfo> listed;
    std::vector<StatsThreadInfo> toSave;
};

class DeviceRequestParserTest : public DeviceLayerTest {
protected:
    // Each call gets a request of its own, so devices never carry over from one body to the next,
    // while session_ is shared by the calls within a test.
    Outcome run(Route route, const std::string& body) {
        Outcome out;
        ParsedRequest request;
        // The signatures differ: Restart takes no request and therefore lists no device, and
        // Firmware takes no session.
        switch (route) {
            case Route::Status: out.ok = parseFirmwareUpdateStatusRequest(request, session_, out.device, body); break;
            case Route::Restart: out.ok = parseRestartDeviceRequest(session_, out.device, body); break;
            case Route::Save: out.ok = parseSaveNerivoRequest(request, session_, out.toSave, body); break;
            case Route::SetTime: out.ok = parseSetDeviceTimeRequest(request, session_, out.device, body); break;
            case Route::Firmware:
                out.ok = parseUpdateNerivoFirmwareRequest(request, out.device, out.firmware, body);
                break;
        }
        // Copied because the request ends with this function.
        out.listed = request.devices();
        return out;
    }

    // The device object with what the route needs besides it.
    Outcome runDevice(Route route, json device) {
        // Wraps the device and adds what a route demands besides it, so that one table of device
        // objects can serve all routes and a refusal is due to the device alone.
        json root = {{"device", device}};
        // The object check matters for the row that sends an array: indexing an array with a text
        // key throws, and the test would fail before the parser is called.
        if (route == Route::Save && device.is_object() && !device.contains("device_features")) {
            root["device"]["device_features"] = json::object();
        }
        // A timing source given by the row wins; GPS is only filled in where there is none.
        if (route == Route::SetTime && device.is_object() && !device.contains("timing_source")) {
            root["device"]["timing_source"] = "GPS";
        }
        if (route == Route::Firmware) {
            root["firmware"] = {
                {"firmware_name", "K+"}, {"sw_firmware_version", "1.2.3.4"}, {"hw_firmware_version", "3"}};
        }
        return run(route, root.dump());
    }

    // Sends the object exactly as given, without the additions of runDevice(), so a missing
    // device_features can be tested too.
    Outcome save(const json& device) { return run(Route::Save, json{{"device", device}}.dump()); }

    // The device as the library reads it now.
    StatsThreadInfo fresh(uint64_t handle) {
        // Only the handle is set in the wanted record: it alone says which device to read.
        StatsThreadInfo wanted;
        wanted.handle = handle;
        StatsThreadInfo record;
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(StatsThread::get_iface_status(wanted, record));
        return record;
    }

    AmbrelSession session_;
};

// Built from kRoutes, which must stay above it: objects in one source file are initialised in the
// order in which they are defined.
const std::set<Route> kAll(std::begin(kRoutes), std::end(kRoutes));
const std::set<Route> kNone;

// Runs each device object through each route, since the routes agree on most objects but not on
// how a MAC may be written.
TEST_F(DeviceRequestParserTest, DeviceObjectsByRoute) {
    // Restart alone accepts "00:1B:4E:00:00:01" and "0:1b:4e:0:0:1" for device 1. The other routes
    // refuse both and quote the MAC as it was sent. Rows accepted by every route have no error
    // text, which is never read for them.
    const struct {
        const char* name;
        json device;
        std::set<Route> accepted;
        const char* error;  // in the error line of every refusing route
    } cases[] = {
        {"lower-case MAC", {{"mac", "00:1b:4e:00:00:01"}}, kAll, nullptr},
        {"upper-case MAC",
         {{"mac", "00:1B:4E:00:00:01"}},
         {Route::Restart},
         "Nerivo device with mac '00:1B:4E:00:00:01' is not available. Please check your connection"},
        {"one-digit groups",
         {{"mac", "0:1b:4e:0:0:1"}},
         {Route::Restart},
         "Nerivo device with mac '0:1b:4e:0:0:1' is not available"},
        {"MAC as a number", {{"mac", 1}}, kNone, "[json.exception.type_error.302] type must be string, but is number"},
        {"no MAC", {{"model", "Nerivo K+"}}, kNone, "JSON Parsing error: Non optional field [mac] not found"},
        {"not connected",
         {{"mac", "00:1b:4e:00:00:09"}},
         kNone,
         "Nerivo device with mac '00:1b:4e:00:00:09' is not available. Please check your connection"},
        {"seventh MAC group", {{"mac", "00:1b:4e:00:00:01:07"}}, kNone, "00:1b:4e:00:00:01:07"},
        {"model replaced", {{"mac", "00:1b:4e:00:00:01"}, {"model", "Nerivo K"}}, kAll, nullptr},
        {"unknown model",
         {{"mac", "00:1b:4e:00:00:01"}, {"model", "Nerivo Q"}},
         kNone,
         "Could not find key [Nerivo Q] in map of type [NerivoAPIDeviceType]"},
        {"friendly name", {{"mac", "00:1b:4e:00:00:01"}, {"friendly_name", "edge"}}, kAll, nullptr},
        {"friendly name as a number",
         {{"mac", "00:1b:4e:00:00:01"}, {"friendly_name", 5}},
         kNone,
         "type must be string, but is number"},
        {"device not an object", json::array({"00:1b:4e:00:00:01"}), kNone,
         "JSON Parsing error: Non optional field [mac] not found"},
    };
    for (const auto& c : cases) {
        for (Route route : kRoutes) {
            SCOPED_TRACE(std::string(c.name) + " / " + errorLine(route));
            // The log keeps the lines of earlier rows and many rows share an error text, so only
            // what this call adds is searched.
            const std::string before = logText();
            Outcome out = runDevice(route, c.device);
            const std::string logged = logText().substr(before.size());
            // A set holds a route at most once, so the count is 0 or 1. The test stops here on a
            // mismatch, because the lines below rely on the result being known.
            ASSERT_EQ(out.ok, c.accepted.count(route) == 1);
            if (!out.ok) {
                // Prefix and reason are looked for separately, as the reason in a row may be only
                // the middle of the message.
                EXPECT_NE(logged.find(std::string(errorLine(route))), std::string::npos) << logged;
                EXPECT_NE(logged.find(c.error), std::string::npos) << logged;
                continue;
            }
            // The && binds before the ?:, and ok is true at this point, so the route alone
            // decides: Save keeps its record in toSave, the others in device.
            EXPECT_EQ(out.ok && route != Route::Save ? out.device.handle : out.toSave.at(0).handle, 1u);
            const StatsThreadInfo& record = route == Route::Save ? out.toSave.at(0) : out.device;
            // Holds for the spellings that Restart accepts as well: the record stores bytes, and
            // macToString writes them in lower case with two digits each.
            EXPECT_EQ(macToString(record.mac), "00:1b:4e:00:00:01");
            // Restart gets no request to add the device to, so its list is empty even on success.
            EXPECT_EQ(out.listed.size(), route == Route::Restart ? 0u : 1u);
            const bool renamed = c.device.contains("model");
            // The firmware request keeps the route's own record but for handle and MAC.
            const uint32_t type = route == Route::Firmware ? 0u : uint32_t{NerivoAPIDeviceType_KPlus};
            // A model in the document replaces the type found for the device. Without one the type
            // is K+ from the lookup, or 0 for Firmware, which does not look it up.
            EXPECT_EQ(record.type, renamed ? uint32_t{NerivoAPIDeviceType_K} : type);
            // The name comes from the document alone; without one it stays empty.
            EXPECT_EQ(record.friendly_name, c.device.contains("friendly_name") ? "edge" : "");
        }
    }
}

// A body that is not JSON must lead to a logged refusal and not to an exception, on every route.
TEST_F(DeviceRequestParserTest, BodiesThatAreNoRequestDocuments) {
    // An empty body is a parse error, while "{}" and "[1,2]" are valid JSON and fail at the
    // missing device. Keys are case-sensitive, so "Device" does not count.
    const struct {
        std::string body;
        const char* error;
    } cases[] = {
        {"not json", "[json.exception.parse_error.101]"},
        {"", "[json.exception.parse_error.101]"},
        {"{}", "JSON Parsing error: Non optional field [device] not found"},
        {"[1,2]", "JSON Parsing error: Non optional field [device] not found"},
        {R"({"Device": {"mac": "00:1b:4e:00:00:01"}})", "JSON Parsing error: Non optional field [device] not found"},
    };
    for (const auto& c : cases) {
        for (Route route : kRoutes) {
            const std::string before = logText();
            EXPECT_FALSE(run(route, c.body).ok) << c.body;
            const std::string logged = logText().substr(before.size());
            // Stricter than in the test above: the reason must follow the prefix directly.
            EXPECT_NE(logged.find(std::string(errorLine(route)) + c.error), std::string::npos) << logged;
        }
    }
    // The restart parser looks the device up by the MAC written anew.
    EXPECT_FALSE(run(Route::Restart, R"({"device": {"mac": "00:1B:4E:00:00:0A"}})").ok);
    // The body said 0A and the log says 0a, which shows that Restart reads the MAC into bytes and
    // writes it out again before the lookup.
    EXPECT_NE(logText().find("ERROR: Exception parsing JSON for RestartDevice: Nerivo device with mac "
                             "'00:1b:4e:00:00:0a' is not available. Please check your connection\n"),
              std::string::npos);
    // The restart parser reads the body up to its first NUL.
    std::string withNul = R"({"device": {"mac": "00:1b:4e:00:00:02"}})";
    // The length has to be given: without it the text would end at its leading NUL and nothing
    // would be added. The NUL and the 15 characters after it make 16.
    withNul += std::string("\0 trailing bytes", 16);
    // Accepted, because the tail is cut off before parsing; a JSON parser refuses extra text after
    // the document.
    EXPECT_TRUE(run(Route::Restart, withNul).ok);
}

// Guards partial saves: a setting that the request leaves out must reach the device as "leave as
// it is" and not as off.
TEST_F(DeviceRequestParserTest, SaveTakesTheFeaturesItNamesAndLeavesTheRest) {
    // The state before any save. It is a local copy, so the references below keep showing the old
    // values after the device is written.
    const StatsThreadInfo device = fresh(1);
    const NerivoAPIDeviceFeatures& was = device.features;
    const NerivoAPIPortsSpeed& wasSpeed = device.ports_speed;
    const json mac = "00:1b:4e:00:00:01";

    // Every tri-state left out is DontCare; enums, numbers and port control stay.
    Outcome empty = save({{"mac", mac}, {"device_features", json::object()}});
    ASSERT_TRUE(empty.ok);
    ASSERT_EQ(empty.toSave.size(), 1u);
    const NerivoAPIDeviceFeatures& f = empty.toSave[0].features;
    // These are the fields with a third state, so the parser can mark them as not mentioned. The
    // fields checked after the loop get the device's present value instead, which writes back what
    // is already there.
    for (NerivoAPIState state : {f.EnableTimestamps, f.KeepCRC32Field, f.TransmitCrcErrors, f.Slicing, f.DisablePortA,
                                 f.DisablePortB, f.ForcePPSGeneration, f.WaitForSync, f.PPSOutput, f.StatisticsOnly}) {
        EXPECT_EQ(state, NerivoAPIState_DontCare);
    }
    EXPECT_EQ(f.SyncTimestamps, was.SyncTimestamps);
    EXPECT_EQ(f.InlineMode, was.InlineMode);
    EXPECT_EQ(f.Loopback, was.Loopback);
    EXPECT_EQ(f.TimeInitSource, was.TimeInitSource);
    EXPECT_EQ(f.PPSCompensation, was.PPSCompensation);
    EXPECT_EQ(f.SlicingLength, was.SlicingLength);
    EXPECT_EQ(f.HWFirmwareId, was.HWFirmwareId);
    // Compares all bytes, so a change to any setting of either port would show.
    EXPECT_EQ(std::memcmp(&empty.toSave[0].ports_speed, &wasSpeed, sizeof wasSpeed), 0);
    EXPECT_EQ(empty.listed.size(), 1u);

    // The library keeps what DontCare leaves out: a partial save changes
    // only what it names.
    Outcome partial = save({{"mac", mac}, {"device_features", {{"keep_crc32", was.KeepCRC32Field == 0}}}});
    ASSERT_TRUE(partial.ok);
    // Writes the parsed record to the device. Up to here the save requests were only parsed and
    // the device was unchanged.
    ASSERT_TRUE(StatsThread::set_features(partial.toSave[0]));
    const StatsThreadInfo after = fresh(1);
    NerivoAPIDeviceFeatures expected = was;
    // The same flip that the request asked for: 0 becomes 1, anything else becomes 0. Sending the
    // opposite of the present value makes sure that there is a change to see, whatever the device
    // starts with.
    expected.KeepCRC32Field = was.KeepCRC32Field == 0 ? 1 : 0;
    // Both halves of the promise in one comparison: the named setting has changed and no other
    // byte has.
    EXPECT_EQ(std::memcmp(&after.features, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&after.ports_speed, &wasSpeed, sizeof wasSpeed), 0);
}

// Checks how each kind of feature value is converted, and which JSON types it accepts.
TEST_F(DeviceRequestParserTest, SaveFeatureValues) {
    // Plain numbers are cut to the width of their field, but the PPS compensation is converted
    // from nanoseconds and clamped. A count is about 0.23 ns, so 10 ns gives 43, 1e9 stops at
    // 65535 and -3 at 0. A boolean passes as a plain number but is refused for the PPS value.
    const struct {
        const char* name;
        json features;
        const char* error;
        std::function<void(const NerivoAPIDeviceFeatures&)> check;
    } cases[] = {
        {"false and true",
         {{"keep_crc32", false}, {"disable_port_b", true}},
         nullptr,
         [](const auto& f) {
             // A false that was sent becomes 0, which is an explicit off and not the DontCare of a
             // missing key.
             EXPECT_EQ(f.KeepCRC32Field, 0);
             EXPECT_EQ(f.DisablePortB, 1);
         }},
        {"number for a tri-state", {{"keep_crc32", 1}}, "type must be boolean, but is number", nullptr},
        {"enums",
         {{"time_init_source", "GPS"}, {"port_b_timestamp_moment", "Egress"}},
         nullptr,
         [](const auto& f) {
             EXPECT_EQ(f.TimeInitSource, NerivoAPITimeSource_GPS);
             EXPECT_EQ(f.PortBTimestampMoment, NerivoAPITimestampMoment_Egress);
         }},
        {"unknown time source",
         {{"time_init_source", "Atomic"}},
         "Could not find key [Atomic] in map of type [NerivoAPITimeSource]",
         nullptr},
        {"unknown moment",
         {{"port_a_timestamp_moment", "Later"}},
         "Could not find key [Later] in map of type [NerivoAPITimestampMoment]",
         nullptr},
        {"numbers keep their low bits",
         {{"slicing_length", 70000}, {"hw_firmware_id", 258.9}},
         nullptr,
         [](const auto& f) {
             // 70000 - 65536 = 4464: the field has 16 bits, and a larger number is neither clamped
             // nor refused.
             EXPECT_EQ(f.SlicingLength, 4464);
             // 258.9 is first cut to 258, and the low 8 bits of that are 258 - 256 = 2.
             EXPECT_EQ(f.HWFirmwareId, 2);
         }},
        {"a boolean counts as a number",
         {{"hw_firmware_id", true}},
         nullptr,
         [](const auto& f) { EXPECT_EQ(f.HWFirmwareId, 1); }},
        {"pps in nanoseconds",
         {{"pps_compensation", 10}},
         nullptr,
         [](const auto& f) { EXPECT_EQ(f.PPSCompensation, 43); }},
        {"pps clamped",
         {{"pps_compensation", 1e9}},
         nullptr,
         [](const auto& f) { EXPECT_EQ(f.PPSCompensation, 65535); }},
        {"pps negative", {{"pps_compensation", -3}}, nullptr, [](const auto& f) { EXPECT_EQ(f.PPSCompensation, 0); }},
        {"pps as a boolean", {{"pps_compensation", true}}, "type must be number, but is boolean", nullptr},
        {"firmware modes ignored", {{"firmware_modes", "anything"}}, nullptr, [](const auto&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = logText();
        Outcome out = save({{"mac", "00:1b:4e:00:00:02"}, {"device_features", c.features}});
        // Stops at a mismatch, since the check below reads the first saved record. The new log
        // lines are printed to show the reason for an unexpected refusal.
        ASSERT_EQ(out.ok, c.error == nullptr) << logText().substr(before.size());
        if (c.error) {
            EXPECT_NE(logText().substr(before.size()).find(c.error), std::string::npos);
        } else {
            c.check(out.toSave.at(0).features);
        }
    }
    // Save insists on the features object, though it may be empty. save() does not add it, so this
    // body really lacks it.
    EXPECT_FALSE(save({{"mac", "00:1b:4e:00:00:02"}}).ok);
    EXPECT_NE(logText().find("Exception parsing JSON for GetSaveNerivo: JSON Parsing error: Non optional field "
                             "[device_features] not found"),
              std::string::npos);
    // The parser also logs a line when it starts, so a refused save leaves more than the error in
    // the log.
    EXPECT_NE(logText().find("] JSON Parse: Parsing GetSaveNerivo data\n"), std::string::npos);
}

// Port control is optional, and each part of it that is left out keeps the device's present
// setting.
TEST_F(DeviceRequestParserTest, SavePortControl) {
    const StatsThreadInfo device = fresh(1);
    const NerivoAPIPortSpeed& a = device.ports_speed.portA;
    const NerivoAPIPortSpeed& b = device.ports_speed.portB;
    // The expected values are taken from the device itself where a row does not mention them.
    // "span" is inverted: true gives inline mode Off and false gives On.
    const struct {
        const char* name;
        json control;
        NerivoAPIState inlineMode;
        NerivoAPIState loopback;
        bool portAKept;
    } cases[] = {
        {"absent", nullptr, device.features.InlineMode, device.features.Loopback, true},
        {"empty", json::object(), device.features.InlineMode, device.features.Loopback, true},
        // The dashboard's "span" is the opposite of the device's inline mode.
        {"span", {{"span", true}}, NerivoAPIState_Off, device.features.Loopback, true},
        {"inline", {{"span", false}, {"loopback", true}}, NerivoAPIState_On, NerivoAPIState_On, true},
        {"one port",
         {{"port_a", {{"master", true}, {"auto_negotiation", false}}}},
         device.features.InlineMode,
         device.features.Loopback,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json object = {{"mac", "00:1b:4e:00:00:01"}, {"device_features", json::object()}};
        // Null marks the row without port control: the key is left out, not sent with a null
        // value.
        if (!c.control.is_null()) {
            object["port_control"] = c.control;
        }
        Outcome out = save(object);
        ASSERT_TRUE(out.ok);
        const StatsThreadInfo& record = out.toSave.at(0);
        EXPECT_EQ(record.features.InlineMode, c.inlineMode);
        EXPECT_EQ(record.features.Loopback, c.loopback);
        // No row names port B, so it must keep its speeds, even in the row that changes port A.
        EXPECT_EQ(std::memcmp(&record.ports_speed.portB, &b, sizeof b), 0);
        if (c.portAKept) {
            EXPECT_EQ(std::memcmp(&record.ports_speed.portA, &a, sizeof a), 0);
        } else {
            const NerivoAPIPortSpeed& got = record.ports_speed.portA;
            EXPECT_EQ(got.master, 1);
            EXPECT_EQ(got.auto_negotiation, 0);
            // Naming a port resets it: the states that are not listed become DontCare, while a
            // port that is not named keeps the values read from the device.
            for (NerivoAPIState state : {got._1000tx_fd, got._100tx_fd, got._100tx_hd, got._10tx_fd, got._10tx_hd,
                                         got.asymmetric_pause, got.symmetric_pause, got.force_master_slave}) {
                EXPECT_EQ(state, NerivoAPIState_DontCare);
            }
        }
    }
    // A port flag must be a boolean. The number 1 refuses the whole save, not only that port.
    EXPECT_FALSE(save({{"mac", "00:1b:4e:00:00:01"},
                       {"device_features", json::object()},
                       {"port_control", {{"port_b", {{"master", 1}}}}}})
                     .ok);
}

// The status document of a device, posted back unchanged, asks for the
// settings the device has.
TEST_F(DeviceRequestParserTest, AStatusDocumentPostedBackChangesNothing) {
    // Inline mode on device 1 and an odd PPS count on device 2, so that the
    // inversion of "span" and the PPS mapping are both at work.
    StatsThreadInfo rj45 = fresh(1);
    // The rest of the record holds the values just read, so writing it back changes the inline
    // mode only.
    rj45.features.InlineMode = NerivoAPIState_On;
    ASSERT_TRUE(StatsThread::set_features(rj45));
    StatsThreadInfo timing = fresh(2);
    timing.features.PPSCompensation = 4;  // 0.93 ns, written as 0
    ASSERT_TRUE(StatsThread::set_features(timing));

    for (uint64_t handle : {1u, 2u}) {
        SCOPED_TRACE(handle);
        const StatsThreadInfo device = fresh(handle);
        // The serialiser returns text, so it is parsed again, as a client would do, and the one
        // device object is taken out of the list.
        const json document = json::parse(devicesToJson({device}))["devices"][0];
        Outcome out = save(document);
        ASSERT_TRUE(out.ok);
        const StatsThreadInfo& record = out.toSave.at(0);
        // The model was written as text and read back from that text, so both directions of the
        // mapping have to agree.
        EXPECT_EQ(record.type, device.type);
        // Settings the document leaves out for this model come back as
        // DontCare, which the library leaves as they are.
        EXPECT_EQ(record.features.InlineMode, device.features.InlineMode);
        // Device 2 has 4 counts, which the document shows as 0. Read on its own, 0 would give 0
        // counts. The parser compares with the device's present count and keeps the 4.
        EXPECT_EQ(record.features.PPSCompensation, device.features.PPSCompensation);
        // The record above is const, so the write gets a copy of its own.
        StatsThreadInfo toWrite = record;
        ASSERT_TRUE(StatsThread::set_features(toWrite));
        const StatsThreadInfo after = fresh(handle);
        // The final proof is on the device: after the write its features are the same byte for
        // byte, including those that the document left out.
        EXPECT_EQ(std::memcmp(&after.features, &device.features, sizeof device.features), 0);
        EXPECT_EQ(std::memcmp(&after.ports_speed, &device.ports_speed, sizeof device.ports_speed), 0);
    }
    EXPECT_EQ(fresh(2).features.PPSCompensation, 4);
}

// Goes through every 16-bit count, because the rounding to whole nanoseconds makes several counts
// share one written value.
TEST(PpsCompensation, EveryCountWrittenAndPostedBackComesBackUnchanged) {
    // The counter is wider than 16 bits: a uint16_t would go from 65535 back to 0 and the loop
    // would not end.
    for (uint32_t raw = 0; raw <= 65535; ++raw) {
        const auto count = static_cast<uint16_t>(raw);
        const double written = static_cast<double>(ppsCompensationNanoseconds(count));
        // The second argument is the count the device has now. It settles which of the counts with
        // the same written value is meant. An ASSERT ends the loop at the first wrong count.
        ASSERT_EQ(ppsCompensationFromNanoseconds(written, count), count) << raw;
    }
    // A changed value is the nearest count.
    EXPECT_EQ(ppsCompensationFromNanoseconds(1, 0), 4);
    // At about 0.23 ns a count, 32 ns is a little over 137 counts and is rounded down.
    EXPECT_EQ(ppsCompensationFromNanoseconds(32, 0), 137);
    // The upper end of the range: the result must not pass 65535, the largest count that 16 bits
    // can hold.
    EXPECT_EQ(ppsCompensationFromNanoseconds(15258.78, 0), 65535);
    // The present count does not win here: 40 counts are about 9 ns, which is not what was posted.
    // 0.1 ns is less than half a count and becomes 0.
    EXPECT_EQ(ppsCompensationFromNanoseconds(0.1, 40), 0);
}

// The source is a required text inside the device object, and only the known names are accepted.
TEST_F(DeviceRequestParserTest, SetDeviceTimeTakesTheSourceFromTheDeviceObject) {
    // In the refused rows -1 stands in for the source. This works as long as no real time source
    // has a negative value.
    const struct {
        json device;
        int32_t source;  // -1: refused
        const char* error;
    } cases[] = {
        {{{"mac", "00:1b:4e:00:00:02"}, {"timing_source", "SNTP"}}, NerivoAPITimeSource_SNTP, nullptr},
        {{{"mac", "00:1b:4e:00:00:02"}, {"timing_source", "GPS"}}, NerivoAPITimeSource_GPS, nullptr},
        {{{"mac", "00:1b:4e:00:00:02"}, {"timing_source", "Manual"}}, NerivoAPITimeSource_Manual, nullptr},
        {{{"mac", "00:1b:4e:00:00:02"}},
         -1,
         "Exception parsing GetSetDeviceTime: JSON Parsing error: Non optional field [timing_source] not found"},
        {{{"mac", "00:1b:4e:00:00:02"}, {"timing_source", "Atomic"}},
         -1,
         "Exception parsing GetSetDeviceTime: Could not find key [Atomic] in map of type [NerivoAPITimeSource]"},
        {{{"mac", "00:1b:4e:00:00:02"}, {"timing_source", 5}}, -1, "type must be string, but is number"},
    };
    for (const auto& c : cases) {
        const std::string before = logText();
        Outcome out = run(Route::SetTime, json{{"device", c.device}}.dump());
        ASSERT_EQ(out.ok, c.source >= 0) << c.device;
        if (out.ok) {
            // The time itself is not part of the request here; the parser only records where the
            // device should take it from.
            EXPECT_EQ(out.device.timing_time.source, c.source);
            EXPECT_EQ(out.device.handle, 2u);
            EXPECT_EQ(out.listed.size(), 1u);
        } else {
            // The error text of a refused row is looked for in the new log lines only, since the
            // rows add to the same log.
            EXPECT_NE(logText().substr(before.size()).find(c.error), std::string::npos) << c.device;
        }
    }
    // At the root instead of inside the device object.
    EXPECT_FALSE(run(Route::SetTime, R"({"device": {"mac": "00:1b:4e:00:00:02"}, "timing_source": "GPS"})").ok);
}

// Covers how version texts become numbers, which is more lenient than the check for the presence
// and type of the fields.
TEST_F(DeviceRequestParserTest, FirmwareRequestVersions) {
    const json device = {{"mac", "00:1b:4e:00:00:01"}};
    const struct {
        json firmware;
        std::array<uint8_t, 4> sw;
        uint32_t hw;
        const char* error;
    } cases[] = {
        {{{"firmware_name", "K+"}, {"sw_firmware_version", "2.0.11.5"}, {"hw_firmware_version", "3"}},
         {2, 0, 11, 5},
         3,
         nullptr},
        {{{"sw_firmware_version", "300"}, {"hw_firmware_version", "17abc"}}, {0, 0, 0, 44}, 17, nullptr},
        {{{"sw_firmware_version", "1.0"}, {"hw_firmware_version", "x"}}, {1, 0, 0, 0}, 0, nullptr},
        {{{"sw_firmware_version", "1.2.3.4.5"}, {"hw_firmware_version", "3"}}, {}, 0, "has more than 4 parts"},
        {{{"hw_firmware_version", "3"}}, {}, 0, "Non optional field [sw_firmware_version] not found"},
        {{{"sw_firmware_version", "1.2.3.4"}}, {}, 0, "Non optional field [hw_firmware_version] not found"},
        {{{"sw_firmware_version", "1.2.3.4"}, {"hw_firmware_version", 3}}, {}, 0, "type must be string, but is number"},
        {{{"sw_firmware_version", 1.2}, {"hw_firmware_version", "3"}}, {}, 0, "type must be string, but is number"},
        {nullptr, {}, 0, "Non optional field [sw_firmware_version] not found"},
    };
    for (const auto& c : cases) {
        const std::string before = logText();
        // Builds the body directly, since runDevice() would put its own valid firmware object in
        // place of the row's.
        Outcome out = run(Route::Firmware, json{{"device", device}, {"firmware", c.firmware}}.dump());
        ASSERT_EQ(out.ok, c.error == nullptr) << c.firmware;
        if (!out.ok) {
            EXPECT_NE(logText().substr(before.size()).find(c.error), std::string::npos) << c.firmware;
            continue;
        }
        EXPECT_EQ(out.firmware.swversion, c.sw);
        // The hardware version is the first element of a list; at() throws if the parser left that
        // list empty.
        EXPECT_EQ(out.firmware.hwversions.at(0), c.hw);
        // The name is optional: two accepted rows have none, and the result is then an empty text.
        EXPECT_EQ(out.firmware.name, c.firmware.value("firmware_name", ""));
        // Only the handle and the MAC are looked up.
        EXPECT_EQ(out.device.handle, 1u);
        // The type stays 0, so code that follows must not rely on this record for the model.
        EXPECT_EQ(out.device.type, 0u);
        EXPECT_EQ(macToString(out.device.mac), "00:1b:4e:00:00:01");
        EXPECT_EQ(out.listed.size(), 1u);
    }
    EXPECT_FALSE(run(Route::Firmware, json{{"device", device}}.dump()).ok);
    // A missing firmware object is reported as [firmware], while a null one gets further and is
    // reported as its missing software version, as in the table.
    EXPECT_NE(logText().find("Exception parsing GetUpdateNerivoFirmware: JSON Parsing error: Non optional field "
                             "[firmware] not found"),
              std::string::npos);
}

// The search parser has no error result: an empty text stands for an empty target as well as for a
// body it could not use.
TEST(SearchTarget, TheTextOrNothing) {
    EXPECT_EQ(parseSearchTarget(R"({"target": "cv_address"})"), "cv_address");
    EXPECT_EQ(parseSearchTarget(R"({"target": ""})"), "");
    // A number, a null, a missing key, an array and a text that is not JSON all end the same way,
    // and none of them may throw.
    for (const char* body : {R"({"target": 5})", "{}", "[]", "target", R"({"target": null})"}) {
        EXPECT_EQ(parseSearchTarget(body), "") << body;
    }
}

}  // namespace
