#pragma once

// One device's capture to disk: whether it runs, its cache and what it wrote.

#include "devices/statsthreadinfo.h"

#include <string>

// Throws when the record's error status has no text.
std::string captureStatisticsToJson(const StatsThreadInfo& info);
