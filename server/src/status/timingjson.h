#pragma once

// "timing": GPS fix and satellites, PPS state, clock deviation and the
// device's date and time.

#include "devices/statsthreadinfo.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Only for devices with timing.
void writeTiming(nlohmann::json& device, const StatsThreadInfo& info);
void writeTimingFix(nlohmann::json& timing, const StatsThreadInfo& info);
std::string gpsFixText(int32_t fix);
