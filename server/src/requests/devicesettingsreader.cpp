/*
 * Overlays the settings a client posts onto a device record that already holds the device's
 * current values. parseSaveNerivoRequest calls readDeviceFeatures first and then, if port control
 * was sent, readPortControl, which fills the inline mode, the loopback and the two port speed
 * records. Values are written one at a time, so a wrongly typed one throws with earlier fields
 * already replaced; the caller therefore works on a copy it discards on error. On/off settings go
 * through readStateField, where an absent key overwrites the field, while absent enum and number
 * keys do not.
 */
#include "requests/devicesettingsreader.h"

#include "requests/fieldreaders.h"
#include "status/devicesettingsjson.h"
#include "status/jsonkeys.h"

#include <algorithm>
#include <cmath>

namespace {

using JSONEnumDefinitions::TimeSource;
using JSONEnumDefinitions::TimestampMoment;

// Nanoseconds of one raw count.
constexpr double kNanosecondsPerCount = 1000000000.0 / 4294967296.0;

// Stricter than readIntField, which would take true as 1: a boolean or a text is refused here and
// the field keeps its count.
void readPpsCompensation(const nlohmann::json& features, uint16_t& field) {
    const nlohmann::json* value = getField(features, jsonkey::pps_compensation, true);
    if (!value) {
        return;
    }
    if (!value->is_number()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value->type_name(),
                                                 value);
    }
    // The current count goes in as well, so that a value merely echoed back can be recognised and
    // kept.
    const uint16_t newValue = ppsCompensationFromNanoseconds(value->get<double>(), field);
    logNumberReplaced(fieldTypeName<uint16_t>(), jsonkey::pps_compensation,
                      static_cast<long>(field / kNanosecondsPerCount), static_cast<long>(newValue));
    field = newValue;
}

// The port settings in the record's field order, which is the order the
// log lines follow.
std::array<PortSettingKey, 10> portKeysInRecordOrder() {
    std::array<PortSettingKey, 10> keys = kPortSettingKeys;
    NerivoAPIPortSpeed probe{};
    // Members declared later in a struct have higher addresses, so comparing addresses inside one
    // probe object sorts the keys by declaration order. The probe's values are not used.
    std::sort(keys.begin(), keys.end(),
              [&](const PortSettingKey& a, const PortSettingKey& b) { return &(probe.*a.field) < &(probe.*b.field); });
    return keys;
}

void readPortSpeed(const nlohmann::json& port, NerivoAPIPortSpeed& speed) {
    // Sorted once, on the first call, and shared by both ports afterwards.
    static const std::array<PortSettingKey, 10> keys = portKeysInRecordOrder();
    for (const PortSettingKey& setting : keys) {
        readStateField(port, setting.key, speed.*setting.field, true);
    }
}

}  // namespace

uint16_t ppsCompensationFromNanoseconds(double nanoseconds, uint16_t current) {
    // The document writes whole nanoseconds, so several counts share one
    // value: posting back what was written keeps the device's own count.
    if (nanoseconds == static_cast<double>(ppsCompensationNanoseconds(current))) {
        return current;
    }
    // One count is about 0.2328 ns, so 100 ns gives 429.5 before rounding, just under the half,
    // and is stored as 429. If the device held 430 and the document showed that as 100, the test
    // above keeps 430 instead.
    const double count = std::round(nanoseconds / kNanosecondsPerCount);
    // The clamp comes before the cast, as converting an out-of-range double to uint16_t is
    // undefined. A negative value becomes 0, and 20000 ns, about 85899 counts, becomes 65535.
    return static_cast<uint16_t>(std::clamp(count, 0.0, 65535.0));
}

void readDeviceFeatures(const nlohmann::json& features, NerivoAPIDeviceFeatures& record) {
    readStateField(features, jsonkey::enable_timestamps_in_live_capture, record.EnableTimestamps, true);
    readStateField(features, jsonkey::keep_crc32, record.KeepCRC32Field, true);
    readStateField(features, jsonkey::transmit_crc_errors, record.TransmitCrcErrors, true);
    readStateField(features, jsonkey::package_slicing, record.Slicing, true);
    readStateField(features, jsonkey::disable_port_a, record.DisablePortA, true);
    readStateField(features, jsonkey::disable_port_b, record.DisablePortB, true);
    readStateField(features, jsonkey::force_pps_generation, record.ForcePPSGeneration, true);
    readEnumField<TimeSource>(features, jsonkey::time_init_source, record.TimeInitSource, true);
    readStateField(features, jsonkey::wait_for_sync, record.WaitForSync, true);
    readStateField(features, jsonkey::pps_output, record.PPSOutput, true);
    readPpsCompensation(features, record.PPSCompensation);
    readEnumField<TimestampMoment>(features, jsonkey::port_a_timestamp_moment, record.PortATimestampMoment, true);
    readEnumField<TimestampMoment>(features, jsonkey::port_b_timestamp_moment, record.PortBTimestampMoment, true);
    readStateField(features, jsonkey::statistics_only, record.StatisticsOnly, true);
    readIntField(features, jsonkey::slicing_length, record.SlicingLength, true);
    readIntField(features, jsonkey::hw_firmware_id, record.HWFirmwareId, true);
}

void readPortControl(const nlohmann::json& control, StatsThreadInfo& record) {
    // The presence test matters: readStateField alone would store NerivoAPIState_DontCare for an
    // absent key and so lose the current setting.
    if (getField(control, jsonkey::span, true)) {
        NerivoAPIState span = NerivoAPIState_DontCare;
        readStateField(control, jsonkey::span, span, true);
        // The key is present here, so span is either on or off: true stores InlineMode off and
        // false stores it on.
        record.features.InlineMode = span == NerivoAPIState_On ? NerivoAPIState_Off : NerivoAPIState_On;
    }
    if (getField(control, jsonkey::loopback, true)) {
        readStateField(control, jsonkey::loopback, record.features.Loopback, true);
    }
    // A port sent as null or as an empty object counts as present, and all ten of its settings
    // become NerivoAPIState_DontCare.
    if (const nlohmann::json* port = getField(control, jsonkey::port_a, true)) {
        readPortSpeed(*port, record.ports_speed.portA);
    }
    if (const nlohmann::json* port = getField(control, jsonkey::port_b, true)) {
        readPortSpeed(*port, record.ports_speed.portB);
    }
}
