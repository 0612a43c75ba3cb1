// The device status document of devices read from the emulator through the
// real library: what each model's document holds and that it matches what
// the emulator was set up with.

#include "status_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using corvane::testing::deviceDocument;
using corvane::testing::eventually;
using corvane::testing::keysOf;
using corvane::testing::StatusDocumentTest;
using corvane::testing::statusDocument;

namespace {

// Reads devices from the emulator, builds their status documents and compares them with the values
// the emulator was given or with the record the document was made from. A test first adds or
// alters a device, waits until the library lists it, then takes its record and turns that into
// JSON. Values that change while the device runs, such as counters and ticks, are checked against
// the same record, since a second reading could differ. Rows of a port table are found by label
// through this helper, which returns a reference into the given array, so that array must outlive
// it.
const nlohmann::json& rowLabelled(const nlohmann::json& rows, const std::string& label) {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const nlohmann::json& row) { return row["label"] == label; });
    EXPECT_NE(found, rows.end()) << label;
    return *found;
}

TEST_F(StatusDocumentTest, Rj45ModelWithPortStatus) {
    emulator().control({{"cmd", "add"},
                        {"id", 3},
                        {"model", "0x4D"},
                        {"mac", "0a:bc:de:f0:12:34"},
                        {"usb_speed", 2},
                        {"versions", {"0x02031300", "0x02033200", 7}}});
    // The new device joins the list some time after the command, next to the two the fixture
    // already has. Reading its status before the count reaches three could find no such device.
    ASSERT_TRUE(eventually([] { return StatsThread::get_devices().size() == 3; }));
    const StatsThreadInfo record = status(3);
    const nlohmann::json device = deviceDocument(record);

    EXPECT_EQ(keysOf(device), (std::set<std::string>{"device_features", "friendly_name", "information", "link_status",
                                                     "mac", "model", "model_id", "name", "port_control",
                                                     "port_status", "statistics", "versions"}));
    EXPECT_EQ(device["model"], "Nerivo K+");
    EXPECT_EQ(device["model_id"], 5);
    EXPECT_EQ(device["mac"], "0a:bc:de:f0:12:34");
    EXPECT_EQ(device["friendly_name"], "");
    EXPECT_EQ(device["name"], "Nerivo K+ (0a:bc:de:f0:12:34)");
    EXPECT_EQ(device["information"], (nlohmann::json{{"usb", "High Speed"}}));
    // A byte that is a printable character is a number like the others.
    EXPECT_EQ(device["versions"], (nlohmann::json{{"device_version", "2.3.19.0"},
                                                  {"hw_firmware_version", "0007"},
                                                  {"sw_firmware_version", "2.3.50.0"}}));

    // Both ports linked at 1 Gbps in span mode.
    const nlohmann::json& link = device["link_status"];
    EXPECT_EQ(keysOf(link), (std::set<std::string>{"device_link_status", "rj45_ports_status"}));
    EXPECT_EQ(link["device_link_status"], "Up");
    EXPECT_EQ(link["rj45_ports_status"]["ports_count"], "2");
    EXPECT_EQ(link["rj45_ports_status"]["rj45_port_b_status"],
              (nlohmann::json{{"duplex", "Full Duplex"}, {"mode", "Span"}, {"speed", "1Gbps"}}));

    const nlohmann::json& rows = device["port_status"];
    // An assertion and not an expectation, because the lines after it index into the rows.
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[0], (nlohmann::json{{"label", "Link"}, {"type", "General Status"}, {"value_a", "Up"},
                                       {"value_b", "Up"}}));
    EXPECT_EQ(rows[2]["value_a"], "Yes");

    // No timing: none of its keys anywhere.
    EXPECT_FALSE(device["device_features"].contains("time_init_source"));
    EXPECT_FALSE(device["device_features"].contains("pps_compensation"));
    EXPECT_EQ(device["device_features"]["enable_timestamps_in_live_capture"], true);
    // Compared with the record's own inline mode, so the check holds for either port mode the
    // emulator starts with.
    EXPECT_EQ(device["port_control"]["span"], record.features.InlineMode == 0);
    EXPECT_EQ(device["port_control"]["port_a"]["auto_negotiation"], true);
    EXPECT_FALSE(device["port_control"].contains("loopback"));

    // Per-port statistics, as the device counted them.
    const nlohmann::json& statistics = device["statistics"];
    EXPECT_TRUE(statistics["date"].is_number());
    // With per-port statistics the tick count is written as a number. The layout with configurable
    // counters writes the same value as a string, as the SFP test below expects, so the two forms
    // must not be merged.
    EXPECT_EQ(statistics["date"], record.statistics.tickCount);
    EXPECT_EQ(statistics["port_a_statistics"]["bytes"], record.statistics.data.v1.portA.bytes);
    EXPECT_EQ(statistics["port_b_statistics"]["total_valid"], record.statistics.data.v1.portB.total_valid);
    // Keeps the equalities above from being satisfied by a device that has counted nothing, where
    // both sides would be zero.
    EXPECT_GT(statistics["port_a_statistics"]["total_valid"].get<uint64_t>(), 0u);
    EXPECT_FALSE(statistics.contains("counters"));
}

TEST_F(StatusDocumentTest, SfpModelWithModulesAndTiming) {
    const StatsThreadInfo record = sfpWithTiming();
    const nlohmann::json device = deviceDocument(record);

    EXPECT_EQ(device["model"], "Nerivo X GPS");
    EXPECT_FALSE(device.contains("port_status"));
    EXPECT_EQ(keysOf(device["port_control"]), (std::set<std::string>{"loopback", "span"}));

    const nlohmann::json& link = device["link_status"];
    EXPECT_EQ(keysOf(link), (std::set<std::string>{"device_link_status", "sfp_ports_status"}));
    EXPECT_EQ(link["device_link_status"], "Up");
    const nlohmann::json& rows = link["sfp_ports_status"];
    // The row count is fixed by the table and not by the modules: it stays at 101 when a module is
    // gone, as the module state test shows.
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows[0]["label"], "Link");
    EXPECT_EQ(rows[100]["label"], "Status Bits");
    // The emulator's 10GBASE-SR module in port A, its long-reach module in B.
    EXPECT_EQ(rowLabelled(rows, "Vendor Name")["values"],
              (nlohmann::json{{"port_a", "ORDALE OPTICS   "}, {"port_b", "KESTREL PHOTONIC"}}));
    EXPECT_EQ(rowLabelled(rows, "Vendor OUI")["values"],
              (nlohmann::json{{"port_a", "0xacde48"}, {"port_b", "0x024e91"}}));
    EXPECT_EQ(rowLabelled(rows, "10G BASE-SR")["values"]["port_a"], "Implemented");
    // Checked against the record, unlike the vendor texts above, which are fixed and keep the
    // spaces that pad them to 16 characters.
    EXPECT_EQ(rowLabelled(rows, "Wavelength")["values"]["port_a"], record.link_status.sfp[0].wavelength);
    const nlohmann::json& temperature = rowLabelled(rows, "Temperature");
    EXPECT_EQ(temperature["unit"], "Celsius");
    EXPECT_EQ(temperature["value"]["port_b"], static_cast<double>(record.link_status.sfp[1].temperature));
    EXPECT_EQ(temperature["low_alarm"]["port_a"], static_cast<double>(record.link_status.sfp[0].lowAlarm[0]));

    // GPS with a 3D fix, and the device's own clock.
    const nlohmann::json& timing = device["timing"];
    EXPECT_EQ(timing["fix"], (nlohmann::json{{"text", "3D Fix"}, {"value", true}}));
    // This is the source the device reports as in use. The time_init_source below is the setting,
    // and the two may differ, as they do here with GPS and System.
    EXPECT_EQ(timing["time_source"], "GPS");
    // The numbers of the timing block are written as strings, hence the conversion before
    // comparing.
    EXPECT_EQ(timing["used_satellites"], std::to_string(record.timing_status.usedSatellites));
    EXPECT_EQ(timing["current_gps_time"]["year"], std::to_string(record.timing_status.year));
    EXPECT_EQ(device["device_features"]["time_init_source"], "System");
    EXPECT_EQ(device["device_features"]["port_a_timestamp_moment"], "Capture");
    EXPECT_EQ(device["device_features"]["firmware_modes"],
              nlohmann::json::parse(R"([{"hw_firmware_id": 0, "name": "10Gbps firmware"},
                                        {"hw_firmware_id": 1, "name": "1Gbps firmware"}])"));

    // The configurable counters, not per-port blocks.
    const nlohmann::json& statistics = device["statistics"];
    EXPECT_EQ(statistics["date"], std::to_string(record.statistics.tickCount));
    EXPECT_EQ(statistics["link_up_duration_s"], "N/A");
    ASSERT_EQ(statistics["counters"].size(), 16u);
    EXPECT_EQ(statistics["counters"][1], record.statistics.data.v2.counters[1]);
    EXPECT_FALSE(statistics.contains("port_a_statistics"));
}

TEST_F(StatusDocumentTest, ModuleStateDecidesTheSfpLinkByPortMode) {
    // Both cages are filled before the record is read, so its module texts are valid. The missing
    // module is then made in the record alone by clearing its present flag.
    emulator().control({{"cmd", "set"}, {"id", 2}, {"sfp_modules", {"1000base-t", "10gbase-sr"}}});
    StatsThreadInfo record = sfpWithTiming();
    ASSERT_TRUE(record.link_status.sfpValid);
    // A cage the emulator leaves empty reads as 0xFF bytes, which are no
    // text; a module pulled out after its data was read keeps its texts.
    record.link_status.sfp[1].present = 0;
    // In span mode one working port is enough: port A is up and port B down, and the device still
    // counts as up.
    record.features.InlineMode = 0;
    nlohmann::json device = deviceDocument(record);
    EXPECT_EQ(device["link_status"]["device_link_status"], "Up");
    const nlohmann::json& rows = device["link_status"]["sfp_ports_status"];
    EXPECT_EQ(rows[0]["values"], (nlohmann::json{{"port_a", "Up"}, {"port_b", "Down"}}));
    EXPECT_EQ(rows.size(), 101u);

    // With inline mode on, the same two port states give Down, because the link needs both ports.
    // Only the mode has changed since the check above.
    record.features.InlineMode = 1;
    EXPECT_EQ(deviceDocument(record)["link_status"]["device_link_status"], "Down");
}

// A model without a text must not fail the document as an unknown time source does. It is listed
// as Unknown, keeps its numeric id 4 and still gets a display name with its MAC address.
TEST_F(StatusDocumentTest, ModelWithoutATextIsListedAsUnknown) {
    emulator().control({{"cmd", "add"}, {"id", 3}, {"model", "0x4C"}});
    ASSERT_TRUE(eventually([] { return StatsThread::get_devices().size() == 3; }));
    const nlohmann::json document =
        statusDocument({status(1), status(3), status(2)});
    // The unknown model was placed between the two known ones, so the checks also show that the
    // list keeps the order it was given and that a neighbour's text is not affected.
    const nlohmann::json& devices = document["devices"];
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[1]["model"], "Unknown");
    EXPECT_EQ(devices[1]["model_id"], 4);
    EXPECT_EQ(devices[1]["name"], "Unknown (00:1b:4e:00:00:03)");
    // The others keep their place and their texts.
    EXPECT_EQ(devices[0]["model"], "Nerivo K+");
    EXPECT_EQ(devices[2]["model"], "Nerivo X GPS");
}

}  // namespace
