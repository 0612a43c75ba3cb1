#pragma once

// "sfp_ports_status": what the library decoded from the two SFP modules, as
// 101 display rows with port A and port B side by side.

#include "devices/statsthreadinfo.h"
#include "status/indentedjsontext.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct SfpDiagnosticEntry {
    std::string label;
    float portA;
    float portB;
};

// Low alarm, low warning, high warning, high alarm, current value; then the
// unit.
struct SfpDiagnosticRow {
    SfpDiagnosticEntry entries[5];
    std::string unit;
};

void writeSfpPortsStatus(nlohmann::json& linkStatus, const StatsThreadInfo& info);
// The same member written as text.
void writeSfpPortsStatusText(IndentedJsonText& linkStatus, const StatsThreadInfo& info);

void appendSfpNumberRow(const std::string& label, const std::string& section, const std::string& category,
                        nlohmann::json& rows, int64_t portA, int64_t portB);
void appendSfpTextRow(const std::string& label, const std::string& section, const std::string& category,
                      nlohmann::json& rows, const std::string& portA, const std::string& portB);
void appendSfpListRow(const std::string& label, const std::string& section, const std::string& category,
                      nlohmann::json& rows, const std::vector<std::string>& portA,
                      const std::vector<std::string>& portB);
void appendSfpDiagnosticRow(const std::string& label, const std::string& section, const std::string& category,
                            nlohmann::json& rows, const SfpDiagnosticRow& row);
// "Warnings", "Alarms" and "Status Bits" from the two flag words.
void appendSfpFlagRows(const SfpModuleRecord& portA, const SfpModuleRecord& portB, nlohmann::json& rows);
