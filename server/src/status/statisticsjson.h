#pragma once

// "statistics": per-port counter blocks, or the sixteen configurable
// counters (also the form of a record that holds no statistics yet).

#include "devices/statsthreadinfo.h"
#include "status/indentedjsontext.h"

#include <nlohmann/json.hpp>

void writeStatistics(nlohmann::json& device, const StatsThreadInfo& info);
// The same member written as text.
void writeStatisticsText(IndentedJsonText& device, const StatsThreadInfo& info);
