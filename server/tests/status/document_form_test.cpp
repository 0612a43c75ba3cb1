// The form of the device status document: top level, key order, indent,
// texts as they are, display names, and the identity and interface lists.

#include "status_fixture.h"

#include <gtest/gtest.h>

#include "status/devicesettingsjson.h"

#include <functional>
#include <set>
#include <string>

using corvane::testing::deviceDocument;
using corvane::testing::keysOf;
using corvane::testing::StatusDocumentTest;
using corvane::testing::statusDocument;

namespace {

// Pins down the text of the device status document and not just its values: indent, key order,
// escaping, and what is written for empty lists. The same list can be written in two ways,
// directly by devicesToJson or as a JSON document passed to documentText, and the tests hold the
// two to identical bytes and to refusing the same records. Most cases take a record from the
// fixture, change one member and build the document again. Where the order of a list does not
// matter, this helper turns it into a multiset, which still notices a missing or doubled text.
std::multiset<std::string> textsOf(const nlohmann::json& array) {
    return std::multiset<std::string>(array.begin(), array.end());
}

// Every object of the text, in the order its members were written.
void expectKeysAscending(const nlohmann::ordered_json& value, const std::string& path) {
    // Needs an ordered_json, which keeps members in the order of the text. A plain json sorts its
    // keys on parsing, so this check would then pass for any input.
    if (value.is_object()) {
        std::string previous;
        for (const auto& member : value.items()) {
            EXPECT_LT(previous, member.key()) << "at " << path;
            previous = member.key();
            expectKeysAscending(member.value(), path + "/" + member.key());
        }
    } else if (value.is_array()) {
        // Arrays have no order of their own to check but may hold objects, so the walk goes
        // through them, adding the index to the path shown on failure. Other values end it.
        for (size_t i = 0; i < value.size(); ++i) {
            expectKeysAscending(value[i], path + "/" + std::to_string(i));
        }
    }
}

TEST(DeviceStatusDocument, EmptyListHasDefinitionsAndNullDevices) {
    const std::string text = devicesToJson({});
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix: the text must open with the definitions, indented by four spaces.
    EXPECT_EQ(text.rfind("{\n    \"definitions\": {\n        \"nerivo_api_time_source\": [\n            \"", 0), 0u)
        << text;
    EXPECT_NE(text.find("\n    \"devices\": null\n}"), std::string::npos) << text;
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document.size(), 2u);
    EXPECT_TRUE(document["devices"].is_null());
    const nlohmann::json& definitions = document["definitions"];
    EXPECT_EQ(definitions.size(), 3u);
    EXPECT_EQ(textsOf(definitions["nerivo_api_time_source"]),
              (std::multiset<std::string>{"System", "RTC", "GPS", "None", "Manual", "SNTP"}));
    EXPECT_EQ(textsOf(definitions["nerivo_api_timestamp_moment"]),
              (std::multiset<std::string>{"Capture", "Ingress", "Egress"}));
    EXPECT_NE(text.find("\"pps_compensation_range\": {\n            \"max\": 32,\n            \"min\": 0\n        }"),
              std::string::npos);
}

// The functions add to the value they are given, so an empty list leaves it null and does not turn
// it into an empty array. The first entry added makes it an array.
TEST(DeviceStatusDocument, IdentityListsStayNullWhenEmpty) {
    nlohmann::json identities;
    appendDeviceIdentities(identities, {});
    EXPECT_TRUE(identities.is_null());
    nlohmann::json interfaces;
    appendInterfaces(interfaces, {});
    EXPECT_TRUE(interfaces.is_null());

    appendInterfaces(interfaces, {NetworkInterface(3, "eth0", "0A:1B:2C:3D:4E:5F")});
    EXPECT_EQ(interfaces, nlohmann::json::parse(R"([{"id": 3, "mac": "0A:1B:2C:3D:4E:5F", "name": "eth0"}])"));
}

TEST_F(StatusDocumentTest, EveryObjectIsWrittenWithItsKeysAscending) {
    StatsThreadInfo named = rj45();
    named.friendly_name = "Bürotap";
    const std::string text = devicesToJson({named, sfpWithTiming()});
    expectKeysAscending(nlohmann::ordered_json::parse(text), "");
    // Written as it is, not escaped.
    EXPECT_NE(text.find("\"friendly_name\": \"Bürotap\""), std::string::npos);
    // Checks the indent at the depth of a device, and that the number follows its text.
    EXPECT_NE(text.find("\n            \"model\": \"Nerivo K+\",\n            \"model_id\": 5,\n"), std::string::npos);
}

TEST_F(StatusDocumentTest, DisplayNameAndIdentity) {
    StatsThreadInfo record = rj45();
    record.friendly_name = "edge tap";
    const nlohmann::json device = deviceDocument(record);
    // With a friendly name the space stands inside the bracket, while a device without one is
    // shown as "Nerivo K+ (mac)". Both forms are part of the expected text, so do not even them
    // out.
    EXPECT_EQ(device["name"], "edge tap( 00:1b:4e:00:00:01)");
    EXPECT_EQ(device["friendly_name"], "edge tap");

    nlohmann::json identities;
    appendDeviceIdentities(identities, {record, sfpWithTiming()});
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_EQ(identities[0], (nlohmann::json{{"friendly_name", "edge tap"},
                                             {"mac", "00:1b:4e:00:00:01"},
                                             {"model", "Nerivo K+"},
                                             {"model_id", 5}}));
    EXPECT_EQ(identities[1]["friendly_name"], "");

    record.type = NerivoAPIDeviceType_T;
    // Set back to null so that index 0 is the entry added next and not one of the two from before.
    identities = nullptr;
    appendDeviceIdentities(identities, {record});
    EXPECT_EQ(identities[0]["model"], "Unknown");
    EXPECT_EQ(identities[0]["model_id"], 4);
}

// Speeds without a text, 0 and 4, read Unknown and do not fail the document. In the last case
// 0x0102 has the low byte 2, so the higher byte must be masked off before the lookup.
TEST_F(StatusDocumentTest, UsbSpeedIsTheOnlyInformation) {
    const struct {
        uint32_t extraInfo;
        const char* text;
    } cases[] = {
        {0, "Unknown"}, {1, "Full Speed"}, {2, "High Speed"}, {3, "Super Speed"}, {4, "Unknown"},
        // Only the low byte is the speed.
        {0x0102, "High Speed"},
    };
    StatsThreadInfo record = rj45();
    for (const auto& c : cases) {
        record.extra_info = c.extraInfo;
        EXPECT_EQ(deviceDocument(record)["information"], (nlohmann::json{{"usb", c.text}})) << c.extraInfo;
    }
}

// Any of 0x4, 0x800 and 0x400 brings port_control, 0x400 also brings port_status, and 0x8 brings
// timing. 0xC0C is all four bits, yet port_control is still written once.
TEST_F(StatusDocumentTest, CapabilitiesDecideTheOptionalObjects) {
    const struct {
        uint32_t capabilities;
        std::set<std::string> optional;
    } cases[] = {
        {0x0, {}},
        {0x4, {"port_control"}},
        {0x800, {"port_control"}},
        {0x400, {"port_control", "port_status"}},
        {0x8, {"timing"}},
        {0xC0C, {"port_control", "port_status", "timing"}},
    };
    StatsThreadInfo record = rj45();
    // The link status depends on these two flags and not on the capabilities. Left set, they would
    // add a link_status key that none of the expected sets contains.
    record.link_status.linkValid = 0;
    record.link_status.sfpValid = 0;
    for (const auto& c : cases) {
        record.capabilities = c.capabilities;
        std::set<std::string> expected = {"device_features", "friendly_name", "information", "mac",        "model",
                                          "model_id",        "name",          "statistics",  "versions"};
        expected.insert(c.optional.begin(), c.optional.end());
        EXPECT_EQ(keysOf(deviceDocument(record)), expected) << std::hex << c.capabilities;
    }
}

// The document's text is what nlohmann-json's dump writes, whatever room was
// made for it beforehand, and a list written twice comes out the same.
TEST_F(StatusDocumentTest, TextIsTheSerializersDumpWhateverRoomWasMade) {
    const std::vector<StatsThreadInfo> records{rj45(), sfpWithTiming()};
    const std::string list = devicesToJson(records);
    EXPECT_EQ(devicesToJson(records), list);
    EXPECT_EQ(devicesToJson({}), devicesToJson({}));

    const nlohmann::json document = nlohmann::json::parse(list);
    nlohmann::json texts = document;
    // Puts a quote, a line break, a tab and multi-byte characters into both a key and a value, so
    // growing the buffer is also tried where the written length differs from the text's own.
    texts["n\u00e4me \"quoted\"\n"] = "\u00fcber\ttab \xe2\x82\xac";
    // The room is only a hint: none, far too little, slightly less than the extended document
    // needs, and plenty must all give the same bytes.
    for (size_t room : {size_t{0}, size_t{10}, list.size(), 4 * list.size()}) {
        SCOPED_TRACE(room);
        EXPECT_EQ(documentText(texts, room), texts.dump(4, ' ', false, nlohmann::json::error_handler_t::strict));
    }
    // The byte 0xFF never occurs in UTF-8, and the strict handler throws on it where others would
    // replace or drop it.
    EXPECT_THROW(documentText(nlohmann::json("bad \xff"), 64), nlohmann::json::type_error);
}

// The text or, when writing fails, that it failed: both ways of writing must
// refuse the same records.
std::string textOrFailure(const std::function<std::string()>& write) {
    // The reason is dropped on purpose: the two ways of writing may fail with different messages,
    // and only the fact of failing is compared.
    try {
        return write();
    } catch (const std::exception&) {
        return "(failed)";
    }
}

// The list is written directly; it must be, byte for byte, the serializer's
// dump of the same document, for every model the emulator has and for the
// forms the optional members take.
TEST_F(StatusDocumentTest, DirectTextIsTheSerializersDumpForEveryDeviceKind) {
    const std::vector<std::pair<int, bool>> models{{0x10, false}, {0x11, false}, {0x12, false}, {0x13, false},
                                                   {0x14, false}, {0x15, false}, {0x4A, false}, {0x4B, false},
                                                   {0x4C, false}, {0x4E, false}, {0x4F, false}, {0x50, false},
                                                   {0x50, true}};
    for (const auto& [model, gps] : models) {
        emulator().control({{"cmd", "add"}, {"model", model}, {"gps", gps}});
    }
    // Two devices come from the fixture and 13 are added here, so the wait ends at 15. Going on
    // earlier would leave some models untested without any failure.
    ASSERT_TRUE(corvane::testing::eventually([&] { return StatsThread::get_devices().size() == 2 + models.size(); }));
    std::vector<StatsThreadInfo> records;
    for (const StatsThreadInfo& listed : StatsThread::get_devices()) {
        StatsThreadInfo record;
        ASSERT_TRUE(StatsThread::get_iface_status(listed, record));
        records.push_back(record);
    }
    // Two failures compare as equal, so a match alone does not prove that a text was written. The
    // return value tells the caller which it was: the two calls below insist on a text, while the
    // altered records further down may fail as long as both ways do.
    auto expectSameText = [](const std::vector<StatsThreadInfo>& list, const std::string& trace) {
        const std::string direct = textOrFailure([&] { return devicesToJson(list); });
        EXPECT_EQ(direct, textOrFailure([&] { return documentText(deviceListDocument(list)); })) << trace;
        return direct != "(failed)";
    };
    EXPECT_TRUE(expectSameText({}, "no device"));
    EXPECT_TRUE(expectSameText(records, "every model"));

    auto leaveOpen = [](StatsThreadInfo& r) {
        NerivoAPIDeviceFeatures& f = r.features;
        for (NerivoAPIState* state : {&f.TransmitCrcErrors, &f.KeepCRC32Field, &f.DisablePortA, &f.DisablePortB,
                                      &f.Slicing, &f.InlineMode, &f.Loopback, &f.EnableTimestamps,
                                      &f.ForcePPSGeneration, &f.WaitForSync, &f.PPSOutput, &f.StatisticsOnly}) {
            *state = NerivoAPIState_DontCare;
        }
        // Port A is left open throughout and port B switched off throughout, so one document holds
        // both forms a port can take.
        for (const PortSettingKey& setting : kPortSettingKeys) {
            r.ports_speed.portA.*setting.field = NerivoAPIState_DontCare;
            r.ports_speed.portB.*setting.field = NerivoAPIState_Off;
        }
    };
    auto nameModes = [](StatsThreadInfo& r, std::vector<const char*> names) {
        // Clears the names the device came with, then counts the given slots, empty names
        // included: "capture", an empty one and a third make a count of 3.
        r.hw_firmwares_desc = {};
        r.hw_firmwares_desc.count = static_cast<int32_t>(names.size());
        for (size_t slot = 0; slot < names.size(); ++slot) {
            std::snprintf(r.hw_firmwares_desc.names[slot], NERIVO_API_HW_FIRMWARE_NAME_LENGTH, "%s", names[slot]);
        }
    };
    const std::vector<std::pair<const char*, std::function<void(StatsThreadInfo&)>>> variants{
        {"texts to escape", [](StatsThreadInfo& r) { r.friendly_name = "B\u00fcro \"tap\"\t\\ \x01\x7f"; }},
        {"settings left open", leaveOpen},
        {"span and slicing",
         [](StatsThreadInfo& r) {
             r.features.InlineMode = NerivoAPIState_Off;
             r.features.Slicing = NerivoAPIState_On;
             r.features.SlicingLength = 128;
         }},
        {"firmware modes", [&](StatsThreadInfo& r) { nameModes(r, {"capture", "", "fast \u00e9"}); }},
        {"firmware modes without names", [&](StatsThreadInfo& r) { nameModes(r, {"", ""}); }},
        {"no link state", [](StatsThreadInfo& r) { r.link_status.linkValid = r.link_status.sfpValid = 0; }},
        {"both link states", [](StatsThreadInfo& r) { r.link_status.linkValid = r.link_status.sfpValid = 1; }},
        {"per-port statistics", [](StatsThreadInfo& r) { r.statistics.layout = 1; }},
        {"counters", [](StatsThreadInfo& r) { r.statistics.layout = 2; }},
        {"no capabilities", [](StatsThreadInfo& r) { r.capabilities = 0; }},
        {"every capability", [](StatsThreadInfo& r) { r.capabilities = ~0u; }},
    };
    for (const StatsThreadInfo& record : records) {
        for (const auto& [name, change] : variants) {
            // A fresh copy for each variant, so that changes do not pile up: 15 records with 11
            // variants each make 165 documents, and the trace names the model and the variant.
            StatsThreadInfo changed = record;
            change(changed);
            expectSameText({changed}, deviceModelText(record.type) + ", " + name);
        }
    }
}

TEST_F(StatusDocumentTest, TextsThatAreNotUtf8FailTheWholeDocument) {
    StatsThreadInfo named = rj45();
    named.friendly_name = "tap\xff";
    // The good record comes first, and it is still lost: one bad text fails the whole list, with
    // no shortened document returned.
    EXPECT_THROW(devicesToJson({sfpWithTiming(), named}), nlohmann::json::type_error);

    // An empty cage reads as 0xFF bytes, vendor name included.
    emulator().control({{"cmd", "set"}, {"id", 2}, {"sfp_modules", {"10gbase-sr", "empty"}}});
    // The record is read again after the command, so it carries the empty cage's bytes. Here the
    // bad text comes from the module and not from a name a user gave.
    EXPECT_THROW(devicesToJson({rj45(), sfpWithTiming()}), nlohmann::json::type_error);
}

}  // namespace
