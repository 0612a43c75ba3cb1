// The form of the device status document: top level, key order, indent,
// texts as they are, display names, and the identity and interface lists.

#include "status_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using corvane::testing::deviceDocument;
using corvane::testing::keysOf;
using corvane::testing::StatusDocumentTest;
using corvane::testing::statusDocument;

namespace {

std::multiset<std::string> textsOf(const nlohmann::json& array) {
    return std::multiset<std::string>(array.begin(), array.end());
}

// Every object of the text, in the order its members were written.
void expectKeysAscending(const nlohmann::ordered_json& value, const std::string& path) {
    if (value.is_object()) {
        std::string previous;
        for (const auto& member : value.items()) {
            EXPECT_LT(previous, member.key()) << "at " << path;
            previous = member.key();
            expectKeysAscending(member.value(), path + "/" + member.key());
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            expectKeysAscending(value[i], path + "/" + std::to_string(i));
        }
    }
}

TEST(DeviceStatusDocument, EmptyListHasDefinitionsAndNullDevices) {
    const std::string text = devicesToJson({});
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
    EXPECT_NE(text.find("\n            \"model\": \"Nerivo K+\",\n            \"model_id\": 5,\n"), std::string::npos);
}

TEST_F(StatusDocumentTest, DisplayNameAndIdentity) {
    StatsThreadInfo record = rj45();
    record.friendly_name = "edge tap";
    const nlohmann::json device = deviceDocument(record);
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
    identities = nullptr;
    appendDeviceIdentities(identities, {record});
    EXPECT_EQ(identities[0]["model"], "Unknown");
    EXPECT_EQ(identities[0]["model_id"], 4);
}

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
    texts["n\u00e4me \"quoted\"\n"] = "\u00fcber\ttab \xe2\x82\xac";
    for (size_t room : {size_t{0}, size_t{10}, list.size(), 4 * list.size()}) {
        SCOPED_TRACE(room);
        EXPECT_EQ(documentText(texts, room), texts.dump(4, ' ', false, nlohmann::json::error_handler_t::strict));
    }
    EXPECT_THROW(documentText(nlohmann::json("bad \xff"), 64), nlohmann::json::type_error);
}

TEST_F(StatusDocumentTest, TextsThatAreNotUtf8FailTheWholeDocument) {
    StatsThreadInfo named = rj45();
    named.friendly_name = "tap\xff";
    EXPECT_THROW(devicesToJson({sfpWithTiming(), named}), nlohmann::json::type_error);

    // An empty cage reads as 0xFF bytes, vendor name included.
    emulator().control({{"cmd", "set"}, {"id", 2}, {"sfp_modules", {"10gbase-sr", "empty"}}});
    EXPECT_THROW(devicesToJson({rj45(), sfpWithTiming()}), nlohmann::json::type_error);
}

}  // namespace
