// The capture request against the emulator's two default devices and the
// host's own adapters.

#include "device_layer_fixture.h"
#include "peers/sentinel.h"
#include "requests/capturerequestparser.h"
#include "requests/elasticaddress.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

using corvane::testing::DeviceLayerTest;
using nlohmann::json;

namespace {

// Feeds JSON bodies to parseCaptureRequest, parseInterfaceArray and parseAnalyzer and compares the
// filled ParsedRequest, the returned flag and the log with what is expected. The tests start from
// a valid object built here, and with() and without() turn it into variants that differ in one
// field. In these cases parseCaptureRequest returns true unless targets are required and at least
// one device or interface was read, so false is the good answer for a capture. Device errors leave
// the parser as exceptions, whereas interface and analyzer errors are logged and swallowed, except
// for a refused Elasticsearch address. What was read before an error stays in the request, which
// is why many tests look at the request again after a failure.
json captureDevice(const std::string& mac = "00:1b:4e:00:00:01") {
    return {{"model", "Nerivo K+"}, {"friendly_name", "edge"}, {"mac", mac},           {"file_name", "trace"},
            {"capture_time", 60},   {"max_nr_files", 3},       {"loop_capture", true}, {"keep_files", false}};
}

// A complete set of analyzer settings: every key here is filled with a valid value. The ports are
// texts on purpose, because numbers are refused, and arp_stats is the one flag set to true, so a
// mix-up with dns or pkt_stats would show.
json analyzerSettings() {
    return {{"dns", false},          {"arp_stats", true},          {"pkt_stats", false},
            {"es_host", "10.0.0.7"}, {"es_port", "9201"},          {"es_index", "lab"},
            {"es_type", "tap"},      {"http_host", "grafana.lab"}, {"http_port", "3000"}};
}

// Takes the object by value, so the caller's copy keeps the key. Erasing a key that is not there
// does nothing, so a misspelt key would quietly test the complete object.
json without(json object, const char* key) {
    object.erase(key);
    return object;
}

// The index operator replaces an existing key and adds a missing one, so this helper can both
// spoil a valid field and extend an object. Like without(), it works on its own copy.
json with(json object, const char* key, json value) {
    object[key] = std::move(value);
    return object;
}

// A capture interface of this host, if it has one.
std::optional<NetworkInterface> hostCaptureInterface() {
    // The answer depends on the machine the tests run on, so callers must cope with an empty
    // result: they skip the test or the table row.
    std::vector<NetworkInterface> list = listCaptureInterfaces();
    if (list.empty()) {
        return std::nullopt;
    }
    // One adapter is enough: the tests take the expected name and MAC from this same entry, so it
    // does not matter which one comes first.
    return list.front();
}

// Adds to the device layer fixture a way to look at an exception's text and at the half-filled
// request together.
class CaptureRequestParserTest : public DeviceLayerTest {
protected:
    // The error that leaves the parser, "" when none.
    std::string errorOf(const json& document, ParsedRequest& request) {
        // The returned flag is dropped here: only an exception counts as an error. The request
        // belongs to the caller, so it can still be inspected after the throw.
        try {
            parseCaptureRequest(request, document.dump(), true);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
};

// Follows one complete device object through to the record a capture would use, including the
// values that the document does not carry.
TEST_F(CaptureRequestParserTest, ADeviceIsConfiguredForADiskDump) {
    ParsedRequest request;
    // False means that a target was found. The inner braces make a JSON array with one device: a
    // brace list becomes an object only if each of its elements is a pair that starts with a
    // string.
    ASSERT_FALSE(parseCaptureRequest(request, json{{"nerivos", {captureDevice()}}}.dump(), true));
    const std::vector<StatsThreadInfo> devices = request.devices();
    ASSERT_EQ(devices.size(), 1u);
    const StatsThreadInfo& device = devices[0];
    // The document holds no handle. It comes from looking up the MAC among the connected devices,
    // where 00:1b:4e:00:00:01 is device 1.
    EXPECT_EQ(device.handle, 1u);
    EXPECT_EQ(device.type, static_cast<uint32_t>(NerivoAPIDeviceType_KPlus));
    EXPECT_EQ(device.friendly_name, "edge");
    EXPECT_EQ(macToString(device.mac), "00:1b:4e:00:00:01");
    EXPECT_EQ(device.capturePath(), u"trace");
    EXPECT_EQ(device.dd_config.durationLimit, 60u);
    EXPECT_EQ(device.dd_config.fileCount, 3u);
    // A true loop_capture becomes On. Leaving the field out gives DontCare instead, as the first
    // row of DeviceObjects shows, so absent and false must not be treated alike.
    EXPECT_EQ(device.dd_config.loop, NerivoAPIState_On);
    // The mode, the size limit and the cache size are not in the document: the parser settles them
    // itself. The cache size is 100 * 1024 * 1024 = 104857600.
    EXPECT_EQ(device.dd_config.mode, 0);
    EXPECT_EQ(device.dd_config.fileSizeLimit, 0u);
    EXPECT_EQ(device.dd_config.cacheSize, 104857600u);
    EXPECT_EQ(device.keep_files, 0);
    // The log names the old and the new value of a field. The old one is 0 here because the record
    // starts out empty.
    EXPECT_NE(logText().find("JSON Parse: Found {unsigned int} field (for key [capture_time]) - Replacing current "
                             "value [0] with [60]"),
              std::string::npos);
    // Booleans are logged as numbers, and the line is written even when the value does not change,
    // here from 0 to 0.
    EXPECT_NE(logText().find("JSON Parse: Found {bool} field (for key [keep_files]) - Replacing current value [0] "
                             "with [0]"),
              std::string::npos);
    // Enums are logged by their text, not their number, and the starting value has a text of its
    // own.
    EXPECT_NE(logText().find("JSON Parse: Found {enum NerivoAPIDeviceType} field [model] - Replacing current value "
                             "[Nerivo NONE] with [Nerivo K+]"),
              std::string::npos);
}

// Each row sends one device that differs from the valid one in a single respect, or is no object
// at all, and states either the resulting record or a part of the error.
TEST_F(CaptureRequestParserTest, DeviceObjects) {
    // Numeric fields are lenient: true becomes 1 and 99.9 is cut to 99. Flags are strict, so the
    // number 1 is refused for keep_files and loop_capture. A file name of 300 characters is cut to
    // 260 without an error, but a character that does not fit in one 16-bit unit is refused. MAC
    // groups are compared by value, so "0:1b:4e:0:0:1" and upper-case digits both find device 1.
    const struct {
        const char* name;
        json device;
        const char* error;  // nullptr: accepted
        // Empty in the refused rows. Calling an empty std::function throws, so the loop must leave
        // such a row before it reaches the check.
        std::function<void(const StatsThreadInfo&)> check;
    } cases[] = {
        {"no loop_capture", without(captureDevice(), "loop_capture"), nullptr,
         [](const auto& d) { EXPECT_EQ(d.dd_config.loop, NerivoAPIState_DontCare); }},
        {"keep_files true", with(captureDevice(), "keep_files", true), nullptr,
         [](const auto& d) { EXPECT_EQ(d.keep_files, 1); }},
        {"capture_time as a boolean", with(captureDevice(), "capture_time", true), nullptr,
         [](const auto& d) { EXPECT_EQ(d.dd_config.durationLimit, 1u); }},
        {"capture_time cut", with(captureDevice(), "capture_time", 99.9), nullptr,
         [](const auto& d) { EXPECT_EQ(d.dd_config.durationLimit, 99u); }},
        {"300-character file name", with(captureDevice(), "file_name", std::string(300, 'f')), nullptr,
         [](const auto& d) { EXPECT_EQ(d.capturePath(), std::u16string(260, u'f')); }},
        {"file name beyond ASCII", with(captureDevice(), "file_name", "d\xC3\xA9j\xC3\xA0"), nullptr,
         [](const auto& d) { EXPECT_EQ(d.capturePath(), u"d\u00e9j\u00e0"); }},
        {"one-digit MAC groups", captureDevice("0:1b:4e:0:0:1"), nullptr,
         [](const auto& d) { EXPECT_EQ(d.handle, 1u); }},
        {"no keep_files", without(captureDevice(), "keep_files"),
         "JSON Parsing error: Non optional field [keep_files] not found", nullptr},
        {"keep_files as a number", with(captureDevice(), "keep_files", 1),
         "[json.exception.type_error.302] type must be boolean, but is number", nullptr},
        {"loop_capture as a number", with(captureDevice(), "loop_capture", 1), "type must be boolean, but is number",
         nullptr},
        {"no model", without(captureDevice(), "model"), "JSON Parsing error: Non optional field [model] not found",
         nullptr},
        {"unknown model", with(captureDevice(), "model", "Nerivo Q"),
         "Could not find key [Nerivo Q] in map of type [NerivoAPIDeviceType]", nullptr},
        {"no friendly_name", without(captureDevice(), "friendly_name"), "Non optional field [friendly_name] not found",
         nullptr},
        {"no file_name", without(captureDevice(), "file_name"), "Non optional field [file_name] not found", nullptr},
        {"file name beyond 16 bits", with(captureDevice(), "file_name", "a\xF0\x9F\x98\x80"), "bad conversion",
         nullptr},
        {"capture_time as a text", with(captureDevice(), "capture_time", "60"), "type must be number, but is string",
         nullptr},
        {"no max_nr_files", without(captureDevice(), "max_nr_files"), "Non optional field [max_nr_files] not found",
         nullptr},
        {"MAC as a number", with(captureDevice(), "mac", 1), "type must be string, but is number", nullptr},
        {"seventh MAC group", captureDevice("00:1b:4e:00:00:01:07"), "has more than 6 parts", nullptr},
        {"not connected", captureDevice("00:1b:4e:00:00:09"),
         "Nerivo device with mac '00:1b:4e:00:00:09' is not available. Please check your connection", nullptr},
        {"upper-case MAC", captureDevice("00:1B:4E:00:00:01"), nullptr, [](const auto& d) { EXPECT_EQ(d.handle, 1u); }},
        {"a number as device", 5, "Non optional field [model] not found", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new request for each row, since devices of an earlier row would otherwise add to the
        // count.
        ParsedRequest request;
        const std::string error = errorOf({{"nerivos", {c.device}}}, request);
        if (c.error) {
            // The expected text may be just a piece of the message, so some rows leave out the
            // library's error number or the common beginning.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // A device is added only when it is complete: the fields read before the bad one leave
            // no partial entry behind.
            EXPECT_TRUE(request.devices().empty());
            continue;
        }
        ASSERT_EQ(error, "");
        // Must stop the test on failure, because the next line reads the first element of the
        // list.
        ASSERT_EQ(request.devices().size(), 1u);
        c.check(request.devices()[0]);
    }
}

// Checks which containers can hold the devices and in what order they are read.
TEST_F(CaptureRequestParserTest, ArrayMembers) {
    const json first = captureDevice("00:1b:4e:00:00:01");
    const json second = captureDevice("00:1b:4e:00:00:02");
    // In the "object" row the first device stands under "zeta" and the second under "alpha". The
    // keys are visited as alpha, zeta, which gives the handles 2, 1. Null and an empty array both
    // mean no devices and are no error.
    const struct {
        const char* name;
        json document;
        std::vector<uint64_t> handles;
    } cases[] = {
        {"array", {{"nerivos", {first, second}}}, {1, 2}},
        // Object members in key order, whatever the document's order.
        {"object",
         json::parse(R"({"nerivos": {"zeta": )" + first.dump() + R"(, "alpha": )" + second.dump() + "}}"),
         {2, 1}},
        {"null", {{"nerivos", nullptr}}, {}},
        {"empty", {{"nerivos", json::array()}}, {}},
    };
    for (const auto& c : cases) {
        ParsedRequest request;
        // Targets are not required and the result is not looked at, so the rows without devices
        // run through the same code as the others.
        parseCaptureRequest(request, c.document.dump(), false);
        std::vector<uint64_t> handles;
        for (const auto& device : request.devices()) {
            handles.push_back(device.handle);
        }
        EXPECT_EQ(handles, c.handles) << c.name;
    }

    // Devices read before an error stay.
    ParsedRequest request;
    // The second device fails after the first was added, so the list has one entry although the
    // call threw. A filled list is therefore no sign of success.
    EXPECT_NE(errorOf({{"nerivos", {first, without(second, "keep_files")}}}, request), "");
    EXPECT_EQ(request.devices().size(), 1u);
}

TEST_F(CaptureRequestParserTest, ADeviceWithoutAMacIsDroppedSilently) {
    // The emulator gives every device a MAC; the table is where the server
    // would find a device that reported none.
    {
        // The device table is shared state, so the change is made under its mutex. The block ends
        // before the parser runs, because a std::mutex must not be locked twice by the same
        // thread.
        std::lock_guard<std::mutex> lock(StatsThread::devicesMutex);
        std::fill(std::begin(StatsThread::devices.at(2).mac), std::end(StatsThread::devices.at(2).mac), 0);
    }
    ParsedRequest request;
    // The first entry asks for the all-zero MAC and the second for device 1. A MAC that is merely
    // not connected raises an error, but this one is passed over and reading goes on with the next
    // entry.
    EXPECT_EQ(errorOf({{"nerivos", {captureDevice("00:00:00:00:00:00"), captureDevice()}}}, request), "");
    ASSERT_EQ(request.devices().size(), 1u);
    EXPECT_EQ(request.devices()[0].handle, 1u);
}

// Pins down the returned flag: it is false only when targets are required and a device or an
// interface was read.
TEST_F(CaptureRequestParserTest, TargetsAndDocuments) {
    const std::optional<NetworkInterface> host = hostCaptureInterface();
    // Without an adapter this is null, and the table below is still built with it. The row that
    // uses it is marked and skipped in the loop.
    const json interface = host ? json{{"name", host->name}, {"mac", host->mac}} : json();
    const struct {
        const char* name;
        std::string body;
        bool requireTargets;
        bool expected;
        bool needsHostInterface;
    } cases[] = {
        {"nothing, targets required", "{}", true, true, false},
        {"nothing, targets not required", "{}", false, true, false},
        {"a device", json{{"nerivos", {captureDevice()}}}.dump(), true, false, false},
        {"a device, targets not required", json{{"nerivos", {captureDevice()}}}.dump(), false, true, false},
        {"only an interface", json{{"interfaces", {interface}}}.dump(), true, false, true},
        {"null members", R"({"nerivos": null, "interfaces": null})", true, true, false},
        {"not an object", "[1, 2]", true, true, false},
    };
    for (const auto& c : cases) {
        if (c.needsHostInterface && !host) {
            continue;  // a host without adapters (see below)
        }
        ParsedRequest request;
        EXPECT_EQ(parseCaptureRequest(request, c.body, c.requireTargets), c.expected) << c.name;
    }
    ParsedRequest request;
    // Text that is not JSON throws even when no targets are required. The array "[1, 2]" in the
    // table is valid JSON and merely counts as a document without members.
    EXPECT_THROW(parseCaptureRequest(request, "{nope", false), nlohmann::json::parse_error);
}

TEST_F(CaptureRequestParserTest, InterfacesOfThisHostWithAValidMac) {
    const std::optional<NetworkInterface> host = hostCaptureInterface();
    if (!host) {
        GTEST_SKIP() << "this host has no adapter with a MAC address to capture from";
    }
    // Name and MAC are those of a real adapter, so each variant below fails for its changed field
    // alone. The id is free: 7 simply has to come back.
    const json good = {{"name", host->name}, {"id", 7}, {"mac", host->mac}};
    {
        ParsedRequest request;
        // Of the five entries the first and the last are kept. The result is still true, because
        // an entry that is passed over is not an error, unlike a missing or mistyped field.
        EXPECT_TRUE(
            parseInterfaceArray(request, {good, with(good, "mac", "00:00:00:00:00:00"), with(good, "mac", "not a mac"),
                                          with(good, "name", "../../etc/passwd"), with(good, "id", true)}));
        const std::vector<NetworkInterface> interfaces = request.interfaces();
        ASSERT_EQ(interfaces.size(), 2u);
        EXPECT_EQ(interfaces[0].name, host->name);
        EXPECT_EQ(interfaces[0].id, 7u);
        EXPECT_EQ(interfaces[0].mac, host->mac);
        // This is the last entry, whose id was sent as true and is read as 1. It also shows that
        // reading went on after the three dropped entries.
        EXPECT_EQ(interfaces[1].id, 1u);
        EXPECT_NE(
            logText().find("WARNING: Interface [../../etc/passwd] is not a capture interface of this host: ignored"),
            std::string::npos);
        // The entries with a bad MAC carry the adapter's real name. No such warning for that name
        // means they were dropped for their MAC and not for their name.
        EXPECT_EQ(logText().find("Interface [" + host->name + "] is not"), std::string::npos);
    }
    {
        // An error ends the list; what was read before it stays.
        ParsedRequest request;
        // The third entry is valid, yet only the first is kept: reading stops at the entry without
        // a MAC instead of passing over it.
        EXPECT_FALSE(parseInterfaceArray(request, {good, without(good, "mac"), good}));
        EXPECT_EQ(request.interfaces().size(), 1u);
        EXPECT_NE(logText().find("ERROR: Exception parsing interface array: JSON Parsing error: Non optional field "
                                 "[mac] not found"),
                  std::string::npos);
    }
    {
        // Through the whole request, the error is swallowed.
        ParsedRequest request;
        const json document = {{"interfaces", {good, with(good, "id", "7")}}};
        // False comes from the interface that was read before the error, not from the error
        // itself. Only the log tells the caller that the list was cut short.
        EXPECT_FALSE(parseCaptureRequest(request, document.dump(), true));
        EXPECT_EQ(request.interfaces().size(), 1u);
        // The block before logged a missing field, so this text about a wrong type cannot be left
        // over from it.
        EXPECT_NE(logText().find("Exception parsing interface array: [json.exception.type_error.302] type must be "
                                 "number, but is string"),
                  std::string::npos);
    }
}

TEST_F(CaptureRequestParserTest, AnalyzerSettingsAllOrNothing) {
    ParsedRequest request;
    // True although the settings are complete: an analyzer is not a capture target.
    ASSERT_TRUE(parseCaptureRequest(request, json{{"analyzer", analyzerSettings()}}.dump(), true));
    ASSERT_TRUE(request.analyzer());
    // A reference to the settings object itself. It stays valid after the move below, because the
    // new pointer keeps the object alive.
    const Sentinel& settings = *request.analyzer();
    EXPECT_EQ(settings.dns, 0);
    EXPECT_EQ(settings.arp_stats, 1);
    EXPECT_EQ(settings.pkt_stats, 0);
    EXPECT_EQ(settings.es_host, "10.0.0.7");
    EXPECT_EQ(settings.es_port, "9201");
    EXPECT_EQ(settings.es_index, "lab");
    EXPECT_EQ(settings.es_type, "tap");
    EXPECT_EQ(settings.http_host, "grafana.lab");
    EXPECT_EQ(settings.http_port, "3000");
    // The route takes the settings over.
    std::shared_ptr<Sentinel> taken = std::move(request.analyzer());
    // Moving empties the pointer inside the request, so the settings can be taken only once.
    EXPECT_FALSE(request.analyzer());

    // Every setting is needed and has a fixed type, so one bad field costs the whole set. A null
    // analyzer fails at dns, just like an object without that key.
    const struct {
        const char* name;
        json analyzer;
        const char* error;
    } failures[] = {
        {"es_port as a number", with(analyzerSettings(), "es_port", 9200),
         "[json.exception.type_error.302] type must be string, but is number"},
        {"http_port as a number", with(analyzerSettings(), "http_port", 3000),
         "[json.exception.type_error.302] type must be string, but is number"},
        {"dns as a number", with(analyzerSettings(), "dns", 1),
         "[json.exception.type_error.302] type must be boolean, but is number"},
        {"no es_type", without(analyzerSettings(), "es_type"),
         "JSON Parsing error: Non optional field [es_type] not found"},
        {"null", nullptr, "JSON Parsing error: Non optional field [dns] not found"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        // The log grows through the whole test and two rows expect the same text, so only the part
        // written after this point may be searched.
        const std::string before = logText();
        ParsedRequest refused;
        // The request goes on without analyser settings.
        EXPECT_FALSE(
            parseCaptureRequest(refused, json{{"nerivos", {captureDevice()}}, {"analyzer", c.analyzer}}.dump(), true));
        EXPECT_FALSE(refused.analyzer());
        // The device is still read, so the caller gets a usable capture request with no settings
        // in it.
        EXPECT_EQ(refused.devices().size(), 1u);
        EXPECT_NE(
            logText().substr(before.size()).find(std::string("ERROR: Exception parsing analyzer array: ") + c.error),
            std::string::npos);
    }

    // A failed reading keeps the settings read before.
    ParsedRequest twice;
    ASSERT_TRUE(parseAnalyzer(twice, analyzerSettings()));
    // The other fields are valid here, but nothing of this second set is taken over: the pointer
    // is replaced only once a set has been read completely.
    EXPECT_FALSE(parseAnalyzer(twice, with(analyzerSettings(), "es_host", 5)));
    ASSERT_TRUE(twice.analyzer());
    EXPECT_EQ(twice.analyzer()->es_host, "10.0.0.7");
}

// These values have the right JSON type but are no plain host or port. Unlike the other analyzer
// errors they end the whole request.
TEST_F(CaptureRequestParserTest, AnElasticsearchAddressThatLeadsElsewhereIsRefused) {
    // A host may bring no path, user part or port of its own and must not be empty. A port must be
    // digits only and lie within range: 0 is too low and 70000 is above 65535.
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"es_host", "evil.example/steal?"},
        {"es_host", "user@evil.example"},
        {"es_host", "localhost:1"},
        {"es_host", ""},
        {"es_port", "9200/x"},
        {"es_port", "0"},
        {"es_port", "70000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ParsedRequest request;
        const json document = {{"analyzer", with(analyzerSettings(), c.key, c.value)}};
        // RequestRefused has to pass through the handler that swallows other analyzer errors. If
        // it were caught there, the capture would go on without the settings.
        EXPECT_THROW(parseCaptureRequest(request, document.dump(), false), RequestRefused);
        EXPECT_FALSE(request.analyzer());
    }
    for (const char* host : {"localhost", "[::1]", "es-2.lab"}) {
        ParsedRequest request;
        EXPECT_NO_THROW(
            parseCaptureRequest(request, json{{"analyzer", with(analyzerSettings(), "es_host", host)}}.dump(), false));
        // The absence of an exception is not enough, since an ordinary settings error is swallowed
        // too. Only a filled pointer shows that the host was accepted.
        EXPECT_TRUE(request.analyzer()) << host;
    }
}

}  // namespace
