#pragma once

// Digital diagnostics of an SFP module (SFF-8472 page A2h): the current
// measurements, the alarm and warning thresholds and the flags, in physical
// units, for internally and externally calibrated modules.

#include "NerivoAPI.h"
#include "sfp_decoder.h"

#include <cstdint>

namespace nerivo::detail {

// The `diagnosticType` member from A0h byte 92: 0/1 internal calibration,
// 2/3 external calibration (0 and 2 measure average receive power, 1 and 3
// OMA), 4 no diagnostics.
int32_t diagnosticTypeOf(uint8_t diagnosticMonitoringType);

// Fills the five measurements, the twenty thresholds and `flags`. Thresholds
// and flags stay 0 unless A0h byte 93 (`enhancedOptions`) bit 7 declares
// them; everything stays 0 for a module without diagnostics.
void decodeDiagnostics(int32_t diagnosticType, uint8_t enhancedOptions, const std::array<uint8_t, kSfpA2Size>& a2,
                       SfpModuleRecord& module);

// The IEEE-754 single stored big-endian at `bytes`.
float decodeBigEndianFloat(const uint8_t* bytes);

}  // namespace nerivo::detail
