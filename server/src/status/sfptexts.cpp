/*
 * Turns numeric codes read from an SFP module into display texts. Each code has its own constant
 * table, and the public functions at the end hand their table, the value and a fall-back text to
 * one shared search. Nothing is modified or kept between calls, so the functions can be called in
 * any order.
 */
#include "status/sfptexts.h"

#include <cstring>

namespace {

struct ValueText {
    uint32_t value;
    const char* text;
};

// N is deduced from the table, so a row can be added without adjusting a count. The search
// compares values instead of indexing, which lets tables have gaps; if a value were listed twice,
// the first row would win.
template <size_t N>
std::string lookUp(const ValueText (&table)[N], uint32_t value, const char* fallback) {
    for (const ValueText& entry : table) {
        if (entry.value == value) {
            return entry.text;
        }
    }
    return fallback;
}

// Code 0 is a listed value with the text "Unknown", while an unlisted one such as 15 gives "Enum
// Unknown", so the two stay distinguishable.
const ValueText kIdentifiers[] = {
    {0, "Unknown"}, {1, "GBIC"},    {2, "Soldered To MB"}, {3, "SFP_SFPPlus"},  {4, "300pinXBI"},
    {5, "XENPAK"},  {6, "XFP"},     {7, "XFF"},            {8, "XFP_E"},        {9, "XPAK"},
    {10, "X2"},     {11, "DWDM SFP"}, {12, "QSFP"},        {13, "FQSPPlus"},    {14, "CXP"},
};

const ValueText kConnectors[] = {
    {0, "Unknown"},         {1, "SC"},       {2, "FCStyle1Copper"},      {3, "FCStyle2Copper"},
    {4, "BNC TNC"},         {5, "FCCoax"},   {6, "FiberJack"},           {7, "LC"},
    {8, "MT_RJ"},           {9, "MU"},       {10, "SG"},                 {11, "Optical Pigtail"},
    {12, "MPO Parallel Optic"}, {13, "HSSDC II"}, {14, "Copper Pigtail"}, {15, "RJ45"},
};

const ValueText kEncodings[] = {
    {0, "Unspecified"}, {1, "8B10B"},           {2, "4B5B"},   {3, "NRZ"},
    {4, "Manchester"},  {5, "SONET Scrambled"}, {6, "64B66B"},
};

// The codes are not contiguous: 4 gives "SFF 8431 TXOnly", but 3 has no row and gives "Unknown".
const ValueText kRateIds[] = {
    {0, "Unspecified"},    {1, "SFF 8079"},       {2, "SFF 8431 RXOnly"}, {4, "SFF 8431 TXOnly"},
    {6, "SFF 8431"},       {8, "FC PI 5 RXOnly"}, {10, "FC PI 5"},
};

const ValueText kDiagnosticTypes[] = {
    {0, "IntCalibrated AVPower"}, {1, "IntCalibrated OMA"}, {2, "ExtCalibrated AVPower"},
    {3, "ExtCalibrated OMA"},     {4, "None"},
};

const ValueText kCompliances[] = {
    {0, "Undefined"}, {1, "Rev9_3"}, {2, "Rev9_5"}, {3, "Rev10_2"}, {4, "Rev10_4"}, {5, "Rev11_0"},
};

const ValueText kCooled[] = {{0, "Cooled"}, {1, "Uncooled/Unspecified"}};
const ValueText kPowerLevels[] = {{0, "Level 2"}, {1, "Level 1/Unspecified"}};
const ValueText kReceiverOutputs[] = {{0, "Linear"}, {1, "Limiting"}};

const ValueText kSonetReaches[] = {
    {0, "SR"}, {1, "SR 1"}, {2, "IR 1"}, {3, "IR 2"}, {4, "LR 1"}, {5, "LR 2"}, {6, "LR 3"},
};

}  // namespace

std::string fixedTextToString(const char* field, size_t width) {
    // strnlen stops at width, so a field filled to its last byte needs no terminator.
    return std::string(field, strnlen(field, width));
}

std::string sfpIdentifierText(uint32_t value) { return lookUp(kIdentifiers, value, "Enum Unknown"); }
std::string sfpConnectorText(uint32_t value) { return lookUp(kConnectors, value, "Enum Unknown"); }
std::string sfpEncodingText(uint32_t value) { return lookUp(kEncodings, value, "Unknown"); }
std::string sfpRateIdText(uint32_t value) { return lookUp(kRateIds, value, "Unknown"); }
std::string sfpDiagnosticTypeText(uint32_t value) { return lookUp(kDiagnosticTypes, value, "Unknown"); }
std::string sfpComplianceText(uint32_t value) { return lookUp(kCompliances, value, "Unknown"); }
std::string sfpCooledText(uint32_t value) { return lookUp(kCooled, value, "Unknown"); }
std::string sfpPowerLevelText(uint32_t value) { return lookUp(kPowerLevels, value, "Unknown"); }
std::string sfpReceiverOutputText(uint32_t value) { return lookUp(kReceiverOutputs, value, "Unknown"); }
std::string sfpSonetReachText(uint32_t value) { return lookUp(kSonetReaches, value, "Unknown"); }
