#pragma once

// "device_features" and "port_control" of a device object: the settings the
// dashboard edits and posts back under the same keys.

#include "devices/statsthreadinfo.h"
#include "status/indentedjsontext.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

// The keys of a port object and the port settings they carry; the request
// parsers read the same keys into the same fields.
struct PortSettingKey {
    const char* key;
    NerivoAPIState NerivoAPIPortSpeed::*field;
};
extern const std::array<PortSettingKey, 10> kPortSettingKeys;

// object[key] = true for 1, false for 0; any other value (DontCare among
// them) leaves the key out.
void setTriState(const char* key, nlohmann::json& object, int32_t value);

// The PPS compensation in whole nanoseconds: the 2^-32 s count scaled, then
// rounded to two decimals and cut to an integer.
int64_t ppsCompensationNanoseconds(uint16_t compensation);

void writeDeviceFeatures(nlohmann::json& device, const StatsThreadInfo& info);
// Only for devices with span ports, loopback or RJ45 port settings.
void writePortControl(nlohmann::json& device, const StatsThreadInfo& info);
// The same members written as text.
void writeDeviceFeaturesText(IndentedJsonText& device, const StatsThreadInfo& info);
void writePortControlText(IndentedJsonText& device, const StatsThreadInfo& info);
