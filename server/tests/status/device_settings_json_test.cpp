// "device_features" and "port_control" of records read from the emulator,
// altered where the emulator cannot reach a value.

#include "status_fixture.h"
#include "status/devicesettingsjson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

using corvane::testing::deviceDocument;
using corvane::testing::keysOf;
using corvane::testing::StatusDocumentTest;

namespace {

// 1 true, 0 false, anything else: the key is left out.
std::optional<bool> triState(int32_t value) {
    if (value == 1 || value == 0) {
        return value == 1;
    }
    return std::nullopt;
}

// Reads through value() with a null default, so a missing key shows up as a mismatch against true
// or false and the key is never looked up unchecked in a const object.
void expectTriState(const nlohmann::json& object, const std::string& key, int32_t value) {
    const std::optional<bool> expected = triState(value);
    if (expected) {
        EXPECT_EQ(object.value(key, nlohmann::json()), *expected) << key << " from " << value;
    } else {
        EXPECT_FALSE(object.contains(key)) << key << " from " << value;
    }
}

// The two definite states, then three that count as unset. 2 and 7 are there because a plain test
// for non-zero would wrongly write them as true.
const int32_t kStates[] = {1, 0, -1, 2, 7};

// Within one pass all ten fields hold the same state, so their keys must appear together with 1 or
// 0 and vanish together with -1, 2 or 7. The record needs timing, since the PPS and sync keys are
// written only for a device that has it.
TEST_F(StatusDocumentTest, FeatureSettingsFollowTheTriStateRule) {
    const struct {
        const char* key;
        NerivoAPIState NerivoAPIDeviceFeatures::*field;
    } settings[] = {
        {"enable_timestamps_in_live_capture", &NerivoAPIDeviceFeatures::EnableTimestamps},
        {"keep_crc32", &NerivoAPIDeviceFeatures::KeepCRC32Field},
        {"transmit_crc_errors", &NerivoAPIDeviceFeatures::TransmitCrcErrors},
        {"package_slicing", &NerivoAPIDeviceFeatures::Slicing},
        {"disable_port_a", &NerivoAPIDeviceFeatures::DisablePortA},
        {"disable_port_b", &NerivoAPIDeviceFeatures::DisablePortB},
        {"force_pps_generation", &NerivoAPIDeviceFeatures::ForcePPSGeneration},
        {"wait_for_sync", &NerivoAPIDeviceFeatures::WaitForSync},
        {"pps_output", &NerivoAPIDeviceFeatures::PPSOutput},
        {"statistics_only", &NerivoAPIDeviceFeatures::StatisticsOnly},
    };
    StatsThreadInfo record = sfpWithTiming();
    for (int32_t state : kStates) {
        for (const auto& setting : settings) {
            record.features.*setting.field = state;
        }
        const nlohmann::json features = deviceDocument(record)["device_features"];
        for (const auto& setting : settings) {
            expectTriState(features, setting.key, state);
        }
    }
}

TEST_F(StatusDocumentTest, TimingSettingsOnlyWithTiming) {
    StatsThreadInfo record = sfpWithTiming();
    record.features.TimeInitSource = NerivoAPITimeSource_SNTP;
    record.features.PortBTimestampMoment = NerivoAPITimestampMoment_Egress;
    nlohmann::json features = deviceDocument(record)["device_features"];
    EXPECT_EQ(features["time_init_source"], "SNTP");
    EXPECT_EQ(features["port_b_timestamp_moment"], "Egress");

    // Bit 0x8 is the timing capability. The fields keep their values, so the missing keys follow
    // from the bit alone and not from unset settings.
    record.capabilities &= ~0x8u;
    features = deviceDocument(record)["device_features"];
    for (const char* key : {"force_pps_generation", "time_init_source", "wait_for_sync", "pps_output",
                            "pps_compensation", "port_a_timestamp_moment", "port_b_timestamp_moment"}) {
        EXPECT_FALSE(features.contains(key)) << key;
    }
}

// An unset tri-state is left out quietly, but a time source or timestamp moment outside its list
// of texts throws and no document comes back. The exact message is compared because it names both
// the value and the type that failed.
TEST_F(StatusDocumentTest, SettingsWithoutATextFailTheDocument) {
    const struct {
        NerivoAPIDeviceFeatures change;
        const char* message;
    } cases[] = {
        {[] {
             // The zeroed struct leaves the other settings at 0, which has a text, so the one
             // changed field is the only one that can fail and the message must name it.
             NerivoAPIDeviceFeatures f{};
             f.TimeInitSource = -1;
             return f;
         }(),
         "Could not find key [-1] in map of type [NerivoAPITimeSource]"},
        {[] {
             NerivoAPIDeviceFeatures f{};
             f.PortATimestampMoment = 3;
             return f;
         }(),
         "Could not find key [3] in map of type [NerivoAPITimestampMoment]"},
        {[] {
             NerivoAPIDeviceFeatures f{};
             f.PortBTimestampMoment = 9;
             return f;
         }(),
         "Could not find key [9] in map of type [NerivoAPITimestampMoment]"},
    };
    const StatsThreadInfo base = sfpWithTiming();
    for (const auto& c : cases) {
        StatsThreadInfo record = base;
        record.features = c.change;
        try {
            devicesToJson({record});
            // Reached only when nothing was thrown. It records the failure without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// 16.9966 for 73 counts makes one count about 0.23283 ns. 4294 counts are then about 999.77 and
// 65535 about 15258.55, and both lose their fraction, while 73 counts go up to 17. Neither plain
// truncation nor rounding to the nearest whole number passes this table, so keep it in mind when
// changing the arithmetic.
TEST(DeviceSettingsJson, PpsCompensationInWholeNanoseconds) {
    const struct {
        uint16_t count;
        int64_t nanoseconds;
    } cases[] = {
        {0, 0}, {1, 0}, {73, 17} /* 16.9966 rounds up */, {100, 23}, {4294, 999}, {4295, 1000}, {65535, 15258},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ppsCompensationNanoseconds(c.count), c.nanoseconds) << c.count;
    }
}

// The document carries the converted nanoseconds as a number, not the raw count: 4295 counts
// become 1000.
TEST_F(StatusDocumentTest, PpsCompensationInTheDocument) {
    StatsThreadInfo record = sfpWithTiming();
    record.features.PPSCompensation = 4295;
    EXPECT_EQ(deviceDocument(record)["device_features"]["pps_compensation"], 1000);
}

// The length stays 1518 throughout, so only the type and the slicing state decide. Slicing must be
// exactly 1: the states 0, -1 and 2 all drop the key on a type that supports it, and a K+ has no
// key even with slicing on.
TEST_F(StatusDocumentTest, SlicingLengthOnlyForTheTwoTypesWithSlicingOn) {
    const struct {
        uint32_t type;
        int32_t slicing;
        bool written;
    } cases[] = {
        {NerivoAPIDeviceType_X, 1, true},     {NerivoAPIDeviceType_XGPS, 1, true},
        {NerivoAPIDeviceType_XGPS, 0, false}, {NerivoAPIDeviceType_XGPS, -1, false},
        {NerivoAPIDeviceType_XGPS, 2, false}, {NerivoAPIDeviceType_KPlus, 1, false},
    };
    StatsThreadInfo record = sfpWithTiming();
    record.features.SlicingLength = 1518;
    for (const auto& c : cases) {
        record.type = c.type;
        record.features.Slicing = c.slicing;
        const nlohmann::json features = deviceDocument(record)["device_features"];
        if (c.written) {
            EXPECT_EQ(features.value("slicing_length", nlohmann::json()), 1518) << c.type << "/" << c.slicing;
        } else {
            EXPECT_FALSE(features.contains("slicing_length")) << c.type << "/" << c.slicing;
        }
    }
}

// The count only decides whether the key exists: below two there is none. It does not limit which
// slots are read, as the second case shows: with a count of 2, the name in slot 3 is still listed.
// The id is the slot's index, so skipping an empty slot leaves a gap in the ids and does not
// renumber. Four empty slots with a count of 4 give an empty array, not a missing key.
TEST_F(StatusDocumentTest, FirmwareModesFromTwoEntriesUpWithEmptySlotsSkipped) {
    const struct {
        int32_t count;
        const char* names[4];
        const char* expected;  // null: no key
    } cases[] = {
        {2, {"fast", "slow", "", ""},
         R"([{"hw_firmware_id": 0, "name": "fast"}, {"hw_firmware_id": 1, "name": "slow"}])"},
        {2, {"", "slow", "", "spare"},
         R"([{"hw_firmware_id": 1, "name": "slow"}, {"hw_firmware_id": 3, "name": "spare"}])"},
        {4, {"", "", "", ""}, "[]"},
        {1, {"fast", "slow", "", ""}, nullptr},
        {0, {"fast", "", "", ""}, nullptr},
    };
    StatsThreadInfo record = sfpWithTiming();
    for (const auto& c : cases) {
        record.hw_firmwares_desc.count = c.count;
        for (int slot = 0; slot < 4; ++slot) {
            // The record is reused from case to case and strcpy writes only up to the terminator,
            // so the whole slot is cleared first to keep the tail of an earlier name out of it.
            std::memset(record.hw_firmwares_desc.names[slot], 0, NERIVO_API_HW_FIRMWARE_NAME_LENGTH);
            std::strcpy(record.hw_firmwares_desc.names[slot], c.names[slot]);
        }
        const nlohmann::json features = deviceDocument(record)["device_features"];
        if (c.expected) {
            EXPECT_EQ(features.value("firmware_modes", nlohmann::json()), nlohmann::json::parse(c.expected));
        } else {
            EXPECT_FALSE(features.contains("firmware_modes")) << c.count;
        }
    }
    // A name that fills its whole slot has no terminating zero.
    record.hw_firmwares_desc.count = 2;
    // The last case left the count at 0, which would drop the key, hence the 2 set again before
    // this. The name must come back with exactly the slot's length, so the reader has to stop at
    // the slot's end and not at a zero.
    std::memset(record.hw_firmwares_desc.names[0], 'x', NERIVO_API_HW_FIRMWARE_NAME_LENGTH);
    EXPECT_EQ(deviceDocument(record)["device_features"]["firmware_modes"][0]["name"],
              std::string(NERIVO_API_HW_FIRMWARE_NAME_LENGTH, 'x'));
}

// Inline mode 0 gives span true and 1 gives false. Other values leave the key out, so negating the
// number without the tri-state check would fail for -1 and 2.
TEST_F(StatusDocumentTest, SpanIsTheInverseOfInlineMode) {
    const struct {
        int32_t inlineMode;
        const char* span;  // null: no key
    } cases[] = {{0, "true"}, {1, "false"}, {-1, nullptr}, {2, nullptr}};
    StatsThreadInfo record = sfpWithTiming();
    for (const auto& c : cases) {
        record.features.InlineMode = c.inlineMode;
        const nlohmann::json control = deviceDocument(record)["port_control"];
        if (c.span) {
            EXPECT_EQ(control.value("span", nlohmann::json()), nlohmann::json::parse(c.span)) << c.inlineMode;
        } else {
            EXPECT_FALSE(control.contains("span")) << c.inlineMode;
        }
    }
}

// Bit 0x800 brings loopback, 0x4 span and 0x400 both ports, and 0xC04 is the three together.
// Loopback is set to 1 first because its key needs a definite state as well as the bit.
TEST_F(StatusDocumentTest, PortControlKeysFollowTheirCapabilities) {
    StatsThreadInfo record = rj45();
    record.features.Loopback = 1;
    const struct {
        uint32_t capabilities;
        std::set<std::string> keys;
    } cases[] = {
        {0x800, {"loopback"}},
        {0x4, {"span"}},
        {0x400, {"port_a", "port_b"}},
        {0xC04, {"loopback", "port_a", "port_b", "span"}},
    };
    for (const auto& c : cases) {
        record.capabilities = c.capabilities;
        EXPECT_EQ(keysOf(deviceDocument(record)["port_control"]), c.keys) << std::hex << c.capabilities;
    }
    // Loopback left out: the object is still there, empty.
    record.capabilities = 0x800;
    // The capability creates the port_control object and the setting only fills it, so a reader
    // gets {} here and not null.
    record.features.Loopback = -1;
    EXPECT_EQ(deviceDocument(record)["port_control"], nlohmann::json::object());
}

TEST_F(StatusDocumentTest, PortSettingsAreTriStatesAndUnsetPortsNull) {
    const struct {
        const char* key;
        NerivoAPIState NerivoAPIPortSpeed::*field;
    } settings[] = {
        {"auto_negotiation", &NerivoAPIPortSpeed::auto_negotiation},
        {"_1000tx_fd", &NerivoAPIPortSpeed::_1000tx_fd},
        {"_100tx_fd", &NerivoAPIPortSpeed::_100tx_fd},
        {"_100tx_hd", &NerivoAPIPortSpeed::_100tx_hd},
        {"_10tx_fd", &NerivoAPIPortSpeed::_10tx_fd},
        {"_10tx_hd", &NerivoAPIPortSpeed::_10tx_hd},
        {"asymmetric_pause", &NerivoAPIPortSpeed::asymmetric_pause},
        {"symmetric_pause", &NerivoAPIPortSpeed::symmetric_pause},
        {"master", &NerivoAPIPortSpeed::master},
        {"force_master_slave", &NerivoAPIPortSpeed::force_master_slave},
    };
    StatsThreadInfo record = rj45();
    // Each setting of port A gets its own value; port B's are all unset.
    for (size_t first = 0; first < std::size(kStates); ++first) {
        // The ten settings step through the five states from a shifting start: in the first pass
        // settings 0 and 5 get 1, settings 1 and 6 get 0, and so on. Neighbours differ, so two
        // swapped keys would be noticed, and after five passes each setting has had each state.
        for (size_t i = 0; i < std::size(settings); ++i) {
            record.ports_speed.portA.*settings[i].field = kStates[(first + i) % std::size(kStates)];
            record.ports_speed.portB.*settings[i].field = -1;
        }
        const nlohmann::json control = deviceDocument(record)["port_control"];
        for (size_t i = 0; i < std::size(settings); ++i) {
            expectTriState(control["port_a"], settings[i].key, kStates[(first + i) % std::size(kStates)]);
        }
        // A port with nothing set keeps its key with the value null, unlike a single unset
        // setting, whose key disappears. Port A always has some definite states here, so it stays
        // an object.
        EXPECT_TRUE(control.contains("port_b"));
        EXPECT_TRUE(control["port_b"].is_null());
    }
}

}  // namespace
