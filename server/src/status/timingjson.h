#pragma once

// "timing": GPS fix and satellites, PPS state, clock deviation and the
// device's date and time.

#include "devices/statsthreadinfo.h"
#include "status/indentedjsontext.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Only for devices with timing.
void writeTiming(nlohmann::json& device, const StatsThreadInfo& info);
// The same member written as text.
void writeTimingText(IndentedJsonText& device, const StatsThreadInfo& info);
void writeTimingFix(nlohmann::json& timing, const StatsThreadInfo& info);
std::string gpsFixText(int32_t fix);
