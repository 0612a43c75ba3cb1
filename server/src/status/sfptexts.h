#pragma once

// Texts of the values the library decodes from an SFP module. Values are
// taken as unsigned, so a negative one gets the fall-back text like any
// other value a table does not list.

#include <cstddef>
#include <cstdint>
#include <string>

// The text of a fixed-width field: at most width bytes, up to the first zero
// byte; bytes are kept as they are (blanks included).
std::string fixedTextToString(const char* field, size_t width);

std::string sfpIdentifierText(uint32_t value);
std::string sfpConnectorText(uint32_t value);
std::string sfpEncodingText(uint32_t value);
std::string sfpRateIdText(uint32_t value);
std::string sfpDiagnosticTypeText(uint32_t value);
std::string sfpComplianceText(uint32_t value);
std::string sfpCooledText(uint32_t value);
std::string sfpPowerLevelText(uint32_t value);
std::string sfpReceiverOutputText(uint32_t value);
std::string sfpSonetReachText(uint32_t value);
