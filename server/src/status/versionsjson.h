#pragma once

// "versions": device, software firmware and hardware firmware versions.

#include "devices/statsthreadinfo.h"
#include "status/indentedjsontext.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

void writeVersions(nlohmann::json& device, const StatsThreadInfo& info);
// The same member written as text.
void writeVersionsText(IndentedJsonText& device, const StatsThreadInfo& info);
// The four bytes in decimal joined by the separator ("2.3.19.0"). The device
// list and the firmware catalogue both use it, so their versions compare.
std::string versionBytesToText(const uint8_t bytes[4], char separator);
