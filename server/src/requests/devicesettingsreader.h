#pragma once

// "device_features" and "port_control" of a save request: the objects the
// device status document writes, posted back with the settings to change.

#include "devices/statsthreadinfo.h"

#include <nlohmann/json.hpp>

// Every tri-state key that is absent becomes NerivoAPIState_DontCare, which
// the library leaves as the device has it; absent enum and number keys
// leave the field as it is. "firmware_modes" is ignored.
void readDeviceFeatures(const nlohmann::json& features, NerivoAPIDeviceFeatures& record);

// Absent levels ("span", "loopback", "port_a", "port_b") leave their
// settings as they are; inside a present port object an absent key becomes
// NerivoAPIState_DontCare. "span" is the dashboard's view of the device's
// inline mode, so it is stored inverted, as the status document writes it.
void readPortControl(const nlohmann::json& control, StatsThreadInfo& record);

// The raw count (2^-32 s units) to store for a "pps_compensation" in
// nanoseconds: the current count when the value is what the status
// document writes for it, else the nearest count in 0 to 65535.
uint16_t ppsCompensationFromNanoseconds(double nanoseconds, uint16_t current);
