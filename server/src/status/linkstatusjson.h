#pragma once

// "link_status" (overall state, the RJ45 ports, the SFP rows) and
// "port_status" (the RJ45 PHY state of both ports, row by row).

#include "devices/statsthreadinfo.h"
#include "status/indentedjsontext.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Only when the record holds RJ45 or SFP link state.
void writeLinkStatus(nlohmann::json& device, const StatsThreadInfo& info);
// Only for devices with RJ45 PHY registers: always 31 rows.
void writePortStatus(nlohmann::json& device, const StatsThreadInfo& info);
// The same members written as text.
void writeLinkStatusText(IndentedJsonText& device, const StatsThreadInfo& info);
void writePortStatusText(IndentedJsonText& device, const StatsThreadInfo& info);

void appendPortStatusRow(nlohmann::json& rows, const std::string& type, const std::string& label,
                         const std::string& valueA, const std::string& valueB);

// 1 the yes text, 0 the no text, anything else "Unknown".
std::string yesNoText(int32_t value, const std::string& yes = "Yes", const std::string& no = "No");
std::string portModeText(int32_t mode);
std::string linkSpeedText(int32_t speed);
std::string duplexText(int32_t duplex);
