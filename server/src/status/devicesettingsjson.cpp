/*
 * Writes a device's settings in two forms: into an nlohmann::json tree and straight into indented
 * text. The tree sorts its keys itself, so its writers may add members in any order, while the
 * text writers have to issue keys in ascending order for both forms to come out alike. A member
 * added to one form must also be added to the other, at its sorted place. Capability bits, the
 * device type and the On, Off or other state of a setting decide which keys appear. The port
 * settings of both forms come from one shared table.
 */
#include "status/devicesettingsjson.h"

#include "devices/jsonenumdefinitions.h"
#include "status/capabilitybits.h"
#include "status/jsonkeys.h"
#include "core/stringformat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using JSONEnumDefinitions::enumToText;

// Device types whose slicing length can be set.
bool hasSlicingLength(uint32_t type) {
    return type == NerivoAPIDeviceType_X || type == NerivoAPIDeviceType_XGPS;
}

// The caller tests the Timing bit first. Without that test a device lacking the feature could fail
// the whole document, because enumToText throws for a value that has no text.
void writeTimingFeatures(nlohmann::json& features, const NerivoAPIDeviceFeatures& record) {
    setTriState(jsonkey::force_pps_generation, features, record.ForcePPSGeneration);
    features[jsonkey::time_init_source] = enumToText<JSONEnumDefinitions::TimeSource>(record.TimeInitSource);
    setTriState(jsonkey::wait_for_sync, features, record.WaitForSync);
    setTriState(jsonkey::pps_output, features, record.PPSOutput);
    features[jsonkey::pps_compensation] = ppsCompensationNanoseconds(record.PPSCompensation);
    features[jsonkey::port_a_timestamp_moment] =
        enumToText<JSONEnumDefinitions::TimestampMoment>(record.PortATimestampMoment);
    features[jsonkey::port_b_timestamp_moment] =
        enumToText<JSONEnumDefinitions::TimestampMoment>(record.PortBTimestampMoment);
}

// Every filled slot counts, wherever it sits; the count only says whether
// there is a choice at all.
void writeFirmwareModes(nlohmann::json& features, const NerivoAPIHwFirmwaresDesc& list) {
    // Set to an array before the loop, so a list whose slots are all blank gives [] and not null.
    nlohmann::json& modes = features[jsonkey::firmware_modes] = nlohmann::json::array();
    // The slot index itself is the id sent out: names in slots 0 and 2 give the ids 0 and 2, not 0
    // and 1.
    for (int64_t slot = 0; slot < NERIVO_API_HW_FIRMWARE_NAMES; ++slot) {
        const char* name = list.names[slot];
        // strnlen stops at the slot length, so a name that fills its slot without a terminating
        // zero is cut there instead of running on into the next one.
        const size_t length = strnlen(name, NERIVO_API_HW_FIRMWARE_NAME_LENGTH);
        if (length > 0) {
            modes.push_back({{jsonkey::hw_firmware_id, slot}, {jsonkey::name, std::string(name, length)}});
        }
    }
}

void writePortSpeed(nlohmann::json& port, const NerivoAPIPortSpeed& speed) {
    // A port with no setting On or Off stays null; the first setTriState that writes a key turns
    // the null into an object.
    port = nullptr;
    for (const PortSettingKey& setting : kPortSettingKeys) {
        setTriState(setting.key, port, speed.*setting.field);
    }
}

void setTriStateText(const char* key, IndentedJsonText& object, int32_t value) {
    // Tested before the key is written, since a key already in the text could not be taken back
    // when the value turns out to be neither On nor Off.
    if (value == NerivoAPIState_On || value == NerivoAPIState_Off) {
        object.key(key).boolean(value == NerivoAPIState_On);
    }
}

// The port settings in the order of their keys.
const std::array<PortSettingKey, 10>& portSettingKeysAscending() {
    // A function-local static is initialised once, even when several threads arrive together, so
    // the sort runs on the first call and later calls share the result. It sorts a copy because
    // the table itself is const.
    static const std::array<PortSettingKey, 10> sorted = [] {
        std::array<PortSettingKey, 10> keys = kPortSettingKeys;
        std::sort(keys.begin(), keys.end(), [](const PortSettingKey& a, const PortSettingKey& b) {
            // Compares the characters, not the pointers. strcmp orders by byte value just as the
            // tree orders its std::string keys, so both forms list the port settings in the same
            // sequence.
            return std::strcmp(a.key, b.key) < 0;
        });
        return keys;
    }();
    return sorted;
}

void writePortSpeedText(IndentedJsonText& port, const NerivoAPIPortSpeed& speed) {
    // The tree form leaves a port without any On or Off setting null, so this object has to come
    // out the same way when the loop writes nothing.
    port.openObject(true);
    for (const PortSettingKey& setting : portSettingKeysAscending()) {
        setTriStateText(setting.key, port, speed.*setting.field);
    }
    port.close();
}

}  // namespace

// Both port writers walk this table, so an entry added here reaches the tree and the text alike,
// and its order here does not affect the output. The size 10 is repeated in the declaration and in
// the sorted copy. A size larger than the number of entries would leave a null key, which strcmp
// cannot take.
const std::array<PortSettingKey, 10> kPortSettingKeys = {{
    {jsonkey::_1000tx_fd, &NerivoAPIPortSpeed::_1000tx_fd},
    {jsonkey::_100tx_fd, &NerivoAPIPortSpeed::_100tx_fd},
    {jsonkey::_100tx_hd, &NerivoAPIPortSpeed::_100tx_hd},
    {jsonkey::_10tx_fd, &NerivoAPIPortSpeed::_10tx_fd},
    {jsonkey::_10tx_hd, &NerivoAPIPortSpeed::_10tx_hd},
    {jsonkey::asymmetric_pause, &NerivoAPIPortSpeed::asymmetric_pause},
    {jsonkey::symmetric_pause, &NerivoAPIPortSpeed::symmetric_pause},
    {jsonkey::force_master_slave, &NerivoAPIPortSpeed::force_master_slave},
    {jsonkey::master, &NerivoAPIPortSpeed::master},
    {jsonkey::auto_negotiation, &NerivoAPIPortSpeed::auto_negotiation},
}};

void setTriState(const char* key, nlohmann::json& object, int32_t value) {
    if (value == NerivoAPIState_On) {
        object[key] = true;
    } else if (value == NerivoAPIState_Off) {
        object[key] = false;
    }
}

// Rounding comes before cutting, and that can change the result: 73 counts are 16.9966 ns, which
// becomes "17.00" and then 17, where cutting at once would give 16. With 43 counts, 10.0117 ns
// becomes "10.01" and then 10. The largest input, 65535, gives 15258, so the result is never
// negative and fits easily.
int64_t ppsCompensationNanoseconds(uint16_t compensation) {
    // The dashboard shows the value the device panel shows: two decimals,
    // read back in single precision and cut.
    const double nanoseconds = compensation * (1000000000.0 / 4294967296.0);
    const std::string rounded = stringFormat("%.2f", nanoseconds);
    return static_cast<int64_t>(std::strtof(rounded.c_str(), nullptr));
}

void writeDeviceFeatures(nlohmann::json& device, const StatsThreadInfo& info) {
    const NerivoAPIDeviceFeatures& record = info.features;
    // Starts as null and turns into an object with the first member written. The firmware id below
    // depends on no condition, so a normal return leaves an object here.
    nlohmann::json& features = device[jsonkey::device_features] = nullptr;
    setTriState(jsonkey::enable_timestamps_in_live_capture, features, record.EnableTimestamps);
    setTriState(jsonkey::keep_crc32, features, record.KeepCRC32Field);
    setTriState(jsonkey::transmit_crc_errors, features, record.TransmitCrcErrors);
    setTriState(jsonkey::package_slicing, features, record.Slicing);
    setTriState(jsonkey::disable_port_a, features, record.DisablePortA);
    setTriState(jsonkey::disable_port_b, features, record.DisablePortB);
    if (info.capabilities & capability::Timing) {
        writeTimingFeatures(features, record);
    }
    setTriState(jsonkey::statistics_only, features, record.StatisticsOnly);
    // The record may hold a length while slicing is off; it is listed only when slicing is On and
    // the type takes a length.
    if (hasSlicingLength(info.type) && record.Slicing == NerivoAPIState_On) {
        features[jsonkey::slicing_length] = static_cast<uint64_t>(record.SlicingLength);
    }
    features[jsonkey::hw_firmware_id] = static_cast<uint64_t>(record.HWFirmwareId);
    if (info.hw_firmwares_desc.count > 1) {
        writeFirmwareModes(features, info.hw_firmwares_desc);
    }
}

void writePortControl(nlohmann::json& device, const StatsThreadInfo& info) {
    const uint32_t caps = info.capabilities;
    // Timing alone (0x8) returns here and the device gets no such key; any one of 0x4, 0x400 or
    // 0x800 goes on.
    if (!(caps & (capability::SpanPorts | capability::Rj45Phy | capability::Loopback))) {
        return;
    }
    // Created as {} rather than null, so the member remains an object even when every setting
    // below is left out.
    nlohmann::json& control = device[jsonkey::port_control] = nlohmann::json::object();
    // Two tests instead of a plain negation, because a mode that is neither On nor Off must leave
    // the key out, not read as one of the two.
    if (caps & capability::SpanPorts) {
        // The dashboard asks "span?", the device stores "inline?".
        if (info.features.InlineMode == NerivoAPIState_Off) {
            control[jsonkey::span] = true;
        } else if (info.features.InlineMode == NerivoAPIState_On) {
            control[jsonkey::span] = false;
        }
    }
    if (caps & capability::Loopback) {
        setTriState(jsonkey::loopback, control, info.features.Loopback);
    }
    if (caps & capability::Rj45Phy) {
        // Indexing creates the key, so a device with the Rj45Phy bit lists both ports even when a
        // port has nothing set and stays null.
        writePortSpeed(control[jsonkey::port_a], info.ports_speed.portA);
        writePortSpeed(control[jsonkey::port_b], info.ports_speed.portB);
    }
}

// Writes the members of writeDeviceFeatures in ascending key order. That is why the timing members
// are spread over several tests of the same flag here, while the tree form writes them in one go.
void writeDeviceFeaturesText(IndentedJsonText& device, const StatsThreadInfo& info) {
    using JSONEnumDefinitions::TimestampMoment;
    const NerivoAPIDeviceFeatures& record = info.features;
    const bool timing = (info.capabilities & capability::Timing) != 0;
    IndentedJsonText& features = device.key(jsonkey::device_features);
    features.openObject();
    setTriStateText(jsonkey::disable_port_a, features, record.DisablePortA);
    setTriStateText(jsonkey::disable_port_b, features, record.DisablePortB);
    setTriStateText(jsonkey::enable_timestamps_in_live_capture, features, record.EnableTimestamps);
    if (info.hw_firmwares_desc.count > 1) {
        features.key(jsonkey::firmware_modes).openArray();
        const NerivoAPIHwFirmwaresDesc& list = info.hw_firmwares_desc;
        for (int64_t slot = 0; slot < NERIVO_API_HW_FIRMWARE_NAMES; ++slot) {
            const char* name = list.names[slot];
            const size_t length = strnlen(name, NERIVO_API_HW_FIRMWARE_NAME_LENGTH);
            if (length > 0) {
                features.openObject();
                features.key(jsonkey::hw_firmware_id).number(slot);
                // The view carries its own length, so the name needs no terminating zero.
                features.key(jsonkey::name).text(std::string_view(name, length));
                features.close();
            }
        }
        features.close();
    }
    if (timing) {
        setTriStateText(jsonkey::force_pps_generation, features, record.ForcePPSGeneration);
    }
    features.key(jsonkey::hw_firmware_id).number(static_cast<uint64_t>(record.HWFirmwareId));
    setTriStateText(jsonkey::keep_crc32, features, record.KeepCRC32Field);
    setTriStateText(jsonkey::package_slicing, features, record.Slicing);
    if (timing) {
        // enumToText can throw here with the object still open. The exception also leaves
        // devicesToJson, whose half-written text is destroyed with it.
        features.key(jsonkey::port_a_timestamp_moment).text(enumToText<TimestampMoment>(record.PortATimestampMoment));
        features.key(jsonkey::port_b_timestamp_moment).text(enumToText<TimestampMoment>(record.PortBTimestampMoment));
        features.key(jsonkey::pps_compensation).number(ppsCompensationNanoseconds(record.PPSCompensation));
        setTriStateText(jsonkey::pps_output, features, record.PPSOutput);
    }
    if (hasSlicingLength(info.type) && record.Slicing == NerivoAPIState_On) {
        features.key(jsonkey::slicing_length).number(static_cast<uint64_t>(record.SlicingLength));
    }
    setTriStateText(jsonkey::statistics_only, features, record.StatisticsOnly);
    if (timing) {
        features.key(jsonkey::time_init_source)
            .text(enumToText<JSONEnumDefinitions::TimeSource>(record.TimeInitSource));
    }
    setTriStateText(jsonkey::transmit_crc_errors, features, record.TransmitCrcErrors);
    if (timing) {
        setTriStateText(jsonkey::wait_for_sync, features, record.WaitForSync);
    }
    features.close();
}

// Takes the same decisions as writePortControl, but in key order: loopback, the two ports, then
// span.
void writePortControlText(IndentedJsonText& device, const StatsThreadInfo& info) {
    const uint32_t caps = info.capabilities;
    if (!(caps & (capability::SpanPorts | capability::Rj45Phy | capability::Loopback))) {
        return;
    }
    IndentedJsonText& control = device.key(jsonkey::port_control);
    control.openObject();
    if (caps & capability::Loopback) {
        setTriStateText(jsonkey::loopback, control, info.features.Loopback);
    }
    if (caps & capability::Rj45Phy) {
        writePortSpeedText(control.key(jsonkey::port_a), info.ports_speed.portA);
        writePortSpeedText(control.key(jsonkey::port_b), info.ports_speed.portB);
    }
    const int32_t inlineMode = info.features.InlineMode;
    // The state is checked together with the capability, before the key goes out. Inline Off then
    // gives span true and inline On gives span false.
    if ((caps & capability::SpanPorts) && (inlineMode == NerivoAPIState_On || inlineMode == NerivoAPIState_Off)) {
        control.key(jsonkey::span).boolean(inlineMode == NerivoAPIState_Off);
    }
    control.close();
}
