// "statistics", "timing" and "versions" of records read from the emulator,
// altered where the emulator cannot reach a value.

#include "status_fixture.h"
#include "status/timingjson.h"
#include "status/versionsjson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using corvane::testing::deviceDocument;
using corvane::testing::keysOf;
using corvane::testing::StatusDocumentTest;

namespace {

// These tests overwrite fixture records and check how raw measurements turn into JSON numbers and
// texts. The statistics tests first assert the layout number, since it tells which member of
// statistics.data may be filled, and the two layouts produce different keys. The timing and
// firmware version tests mostly go through the whole device document, while the fix and version
// byte tests call their writers directly. An unmapped time source is the case where writing fails
// altogether instead of falling back to a text.
TEST_F(StatusDocumentTest, PerPortStatisticsWithWholeSecondDurations) {
    StatsThreadInfo record = rj45();
    ASSERT_EQ(record.statistics.layout, 1u);
    NerivoAPIStatisticsLayout1& perPort = record.statistics.data.v1;
    // Durations are divided by 1000 and cut, not rounded: 1999 gives 1 just as 1000 does.
    perPort.linkUpDuration = 1999;
    perPort.lastLinkDownDuration = 1000;
    perPort.bogusBytes = 17;
    // The largest 64-bit value has to come out unchanged, which a detour through a signed integer
    // or a double would not manage.
    perPort.totalPackets = 0xFFFFFFFFFFFFFFFFull;
    NerivoAPIPortStatistics& portB = perPort.portB;
    // The eleven counters get 100 to 110, all different, so a counter written under another's key
    // is caught. The pointer list below and the expected JSON follow the same order.
    uint64_t next = 100;
    for (uint64_t* counter : {&portB.less_than_64, &portB.between_64_and_1518, &portB.more_than_1518,
                              &portB.collision, &portB.crc_error, &portB.jabber, &portB.bytes, &portB.maximum_bytes,
                              &portB.total_valid, &portB.total_invalid, &portB.hardware_dropped_packets}) {
        *counter = next++;
    }
    const nlohmann::json statistics = deviceDocument(record)["statistics"];
    EXPECT_EQ(statistics["link_up_duration_s"], 1);
    EXPECT_EQ(statistics["last_link_down_duration_s"], 1);
    EXPECT_EQ(statistics["bogus_bytes"], 17);
    EXPECT_EQ(statistics["total_packets"], 0xFFFFFFFFFFFFFFFFull);
    // This field keeps the emulator's value, hence the comparison with the record and not with a
    // constant.
    EXPECT_EQ(statistics["software_dropped_packets"], record.statistics.softwareDroppedPackets);
    EXPECT_EQ(statistics["port_b_statistics"],
              nlohmann::json::parse(R"({"less_than_64": 100, "between_64_and_1518": 101, "more_than_1518": 102,
                  "collision": 103, "crc_error": 104, "jabber": 105, "bytes": 106, "maximum_bytes": 107,
                  "total_valid": 108, "total_invalid": 109, "hardware_dropped_packets": 110})"));
    // The exact key set shows that this layout has no "counters" and keeps
    // "hardware_dropped_packets" inside the port objects, not at the top level.
    EXPECT_EQ(keysOf(statistics),
              (std::set<std::string>{"bogus_bytes", "date", "last_link_down_duration_s", "link_up_duration_s",
                                     "port_a_statistics", "port_b_statistics", "software_dropped_packets",
                                     "total_packets"}));
}

TEST_F(StatusDocumentTest, CounterStatisticsAndTheZeroedRecord) {
    StatsThreadInfo record = sfpWithTiming();
    ASSERT_EQ(record.statistics.layout, 2u);
    NerivoAPIStatisticsLayout2& values = record.statistics.data.v2;
    // Multiples of 3 make position visible: the expected array has sixteen entries, ending with 15
    // * 3 = 45.
    for (uint64_t i = 0; i < NERIVO_API_COUNTERS; ++i) {
        values.counters[i] = i * 3;
    }
    values.bogusBytes = 5;
    values.totalPackets = 6;
    record.statistics.tickCount = 123456789012ull;
    nlohmann::json statistics = deviceDocument(record)["statistics"];
    EXPECT_EQ(statistics["counters"],
              nlohmann::json::parse("[0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45]"));
    EXPECT_EQ(statistics["bogus_bytes"], 5);
    EXPECT_EQ(statistics["total_packets"], 6);
    // The tick count goes out as a decimal string under "date", without being turned into a
    // calendar date.
    EXPECT_EQ(statistics["date"], "123456789012");
    EXPECT_EQ(statistics["hardware_dropped_packets"], 0);
    // This layout gives the text "N/A" where the per-port layout gives a number, so readers of
    // these two keys must accept both types.
    EXPECT_EQ(statistics["link_up_duration_s"], "N/A");
    EXPECT_EQ(statistics["last_link_down_duration_s"], "N/A");

    // A device that reported no statistics: the same form, all zero.
    std::memset(&record.statistics, 0, sizeof record.statistics);
    // Zeroing also sets the layout number to 0, which is neither 1 nor 2. The writer must then
    // choose the counter form, not the per-port one.
    statistics = deviceDocument(record)["statistics"];
    EXPECT_EQ(statistics, nlohmann::json::parse(R"({"bogus_bytes": 0, "counters": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],
        "date": "0", "hardware_dropped_packets": 0, "last_link_down_duration_s": "N/A",
        "link_up_duration_s": "N/A", "software_dropped_packets": 0, "total_packets": 0})"));
}

// Apart from the fix object, the values checked here are JSON strings, numbers included. Odd input
// passes through: -1 satellites stay "-1", and a flag of 2 becomes "Unknown".
TEST_F(StatusDocumentTest, TimingTexts) {
    StatsThreadInfo record = sfpWithTiming();
    NerivoAPITimingStatus& timing = record.timing_status;
    timing.fix = 1;
    timing.usedSatellites = 7;
    timing.gpsSatellites = -1;
    timing.gpsPps = 1;
    timing.externalPps = 2;
    timing.timestampSync = 0;
    timing.deviation = 12.5;
    timing.precision = -40;
    timing.timeSource = NerivoAPITimeSource_Manual;
    timing.hour = 0;
    timing.month = 2;
    const nlohmann::json object = deviceDocument(record)["timing"];
    EXPECT_EQ(object["fix"], (nlohmann::json{{"text", "2D Fix"}, {"value", true}}));
    EXPECT_EQ(object["used_satellites"], "7");
    EXPECT_EQ(object["gps_satellites"], "-1");
    EXPECT_EQ(object["gps_pps"], "Yes");
    EXPECT_EQ(object["external_pps"], "Unknown");
    EXPECT_EQ(object["timestamp_sync"], "No");
    // The deviation carries six decimals, so 12.5 becomes "12.500000".
    EXPECT_EQ(object["deviation"], "12.500000");
    EXPECT_EQ(object["precision"], "-40");
    EXPECT_EQ(object["time_source"], "Manual");
    // Clock parts are neither padded nor shifted: hour 0 is "0" and month 2 is "2".
    EXPECT_EQ(object["current_gps_time"]["hour"], "0");
    EXPECT_EQ(object["current_gps_time"]["month"], "2");
    EXPECT_EQ(keysOf(object["current_gps_time"]),
              (std::set<std::string>{"day", "hour", "minute", "month", "second", "year"}));
}

// The value is true for everything but 0. Codes 5 and -1 have no text of their own, yet still
// count as a fix.
TEST_F(StatusDocumentTest, FixTextAndValue) {
    const struct {
        int32_t fix;
        const char* text;
        bool value;
    } cases[] = {{0, "No Fix", false}, {1, "2D Fix", true}, {2, "3D Fix", true}, {5, "Unknown", true},
                 {-1, "Unknown", true}};
    StatsThreadInfo record = sfpWithTiming();
    for (const auto& c : cases) {
        record.timing_status.fix = c.fix;
        // A new object for each row, so the comparison sees only what writeTimingFix added.
        nlohmann::json timing;
        writeTimingFix(timing, record);
        EXPECT_EQ(timing, (nlohmann::json{{"fix", {{"text", c.text}, {"value", c.value}}}})) << c.fix;
    }
}

TEST_F(StatusDocumentTest, TimeSourceWithoutATextFailsTheDocument) {
    StatsThreadInfo record = sfpWithTiming();
    record.timing_status.timeSource = 6;
    try {
        // The valid record in front does not help: one bad record makes the call throw, and no
        // partial list is returned.
        devicesToJson({rj45(), record});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not find key [6] in map of type [NerivoAPITimeSource]");
    }
    // Without timing the value is never looked at.
    record.capabilities &= ~0x8u;
    // The source is still 6 here. Clearing bit 0x8 alone stops the error, which shows that this
    // bit decides whether timing is written.
    EXPECT_NO_THROW(devicesToJson({record}));
}

// Bytes such as 50 or 65 are also character codes, and a C++ stream prints a uint8_t as a
// character. The texts must hold "50" and "65", so each byte has to be widened to an integer
// first.
TEST(VersionsJson, VersionTexts) {
    const struct {
        uint8_t bytes[4];
        const char* text;
    } cases[] = {
        {{2, 3, 19, 0}, "2.3.19.0"},
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{255, 32, 127, 1}, "255.32.127.1"},
        // Printable bytes are numbers as well.
        {{2, 3, 50, 0}, "2.3.50.0"},
        {{33, 65, 126, 48}, "33.65.126.48"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionBytesToText(c.bytes, '.'), c.text) << c.text;
    }
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(versionBytesToText(bytes, '-'), "1-2-3-4");
}

// Four is a minimum width: 210 gains a zero and 12345 keeps its five digits. The signed field is
// written as unsigned 32-bit, which turns -1 into 4294967295.
TEST_F(StatusDocumentTest, HardwareFirmwareVersionHasAtLeastFourDigits) {
    const struct {
        int32_t version;
        const char* text;
    } cases[] = {{7, "0007"}, {0, "0000"}, {210, "0210"}, {12345, "12345"}, {-1, "4294967295"}};
    StatsThreadInfo record = rj45();
    for (const auto& c : cases) {
        record.versions.hwFirmwareVersion = c.version;
        EXPECT_EQ(deviceDocument(record)["versions"]["hw_firmware_version"], c.text) << c.version;
    }
}

}  // namespace
