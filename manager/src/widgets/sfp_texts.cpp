/*
 * Turns the numeric codes and values of an SFP module into display texts. The code functions
 * search a constant table through lookup() and differ in what they return for a code it lacks. The
 * number functions format the value itself and show zero as unspecified; the lengths also take
 * negative codes for distances beyond the measurable range. Nothing is kept between calls but the
 * tables, each built on its function's first call.
 */
#include "widgets/sfp_texts.h"

#include <array>
#include <map>

namespace sfp_texts {

namespace {

// Shared by the number functions for a zero; the tables spell out their own entry.
const QString kUnspecified = QStringLiteral("Unspecified");

// Codes without a name of their own: reserved below 128, the vendor's above.
QString unnamed(int32_t code) {
    // Only the low byte is printed, always as two digits: 15 gives "Reserved (0x0f)" and 128 gives
    // "Vendor specific (0x80)".
    return QString::asprintf(code < 128 ? "Reserved (0x%02x)" : "Vendor specific (0x%02x)",
                             static_cast<unsigned>(code & 0xFF));
}

// The names are read as Latin-1, so table entries must stay within that character set.
QString lookup(const std::map<int32_t, const char*>& table, int32_t code, const QString& fallback) {
    const auto found = table.find(code);
    return found != table.end() ? QString::fromLatin1(found->second) : fallback;
}

}  // namespace

// Every code outside 0 to 6 gives the same text, without its number.
QString encoding(int32_t code) {
    static const std::map<int32_t, const char*> kTable = {{0, "Unspecified"}, {1, "8B10B"},       {2, "4B5B"},
                                                          {3, "NRZ"},         {4, "Manchester"},  {5, "SONET Scrambled"},
                                                          {6, "64B/66B"}};
    return lookup(kTable, code, QStringLiteral("Reserved"));
}

// The odd codes up to 9 are listed as "Unspecified" on purpose: left out, they would read
// "Unallocated" like the codes from 11 on.
QString rateIdentifier(int32_t code) {
    static const std::map<int32_t, const char*> kTable = {
        {0, "Unspecified"},          {1, "SFF-8079"},          {2, "SFF-8431 (RX Only)"},
        {3, "Unspecified"},          {4, "SFF-8431 (TX Only)"}, {5, "Unspecified"},
        {6, "SFF-8431 (TX and RX)"}, {7, "Unspecified"},        {8, "FC-PI-5 (RX Only)"},
        {9, "Unspecified"},          {10, "FC-PI-5 (TX and RX)"}};
    return lookup(kTable, code, QStringLiteral("Unallocated"));
}

// Code 0 is a listed "Unknown"; a code missing from the table keeps its number in the text
// instead.
QString identifier(int32_t code) {
    static const std::map<int32_t, const char*> kTable = {
        {0, "Unknown"}, {1, "GBIC"},   {2, "Soldered to MB"}, {3, "SFP or SFP+"}, {4, "300 pin XBI"},
        {5, "XENPAK"},  {6, "XFP"},    {7, "XFF"},            {8, "XFP-E"},       {9, "XPAK"},
        {10, "X2"},     {11, "DWDM-SFP"}, {12, "QSFP"},       {13, "QSFP+"},      {14, "CXP"}};
    return lookup(kTable, code, unnamed(code));
}

// The table has a gap between 12 and 0x20, so 13 reads "Reserved (0x0d)", as does any other
// unlisted code below 128 with its own number.
QString connector(int32_t code) {
    static const std::map<int32_t, const char*> kTable = {{0, "Unknown"},
                                                          {1, "SC"},
                                                          {2, "FC style 1 copper connector"},
                                                          {3, "FC style 2 copper connector"},
                                                          {4, "BNC/TNC"},
                                                          {5, "FC coaxial headers"},
                                                          {6, "FiberJack"},
                                                          {7, "LC"},
                                                          {8, "MT-RJ"},
                                                          {9, "MU"},
                                                          {10, "SG"},
                                                          {11, "Optical pigtail"},
                                                          {12, "MPO Parallel Optic"},
                                                          {0x20, "HSSDC II"},
                                                          {0x21, "Copper pigtail"},
                                                          {0x22, "RJ45"}};
    return lookup(kTable, code, unnamed(code));
}

// "None" is not a code of its own but the answer for every value outside 0 to 3.
QString monitoringType(int32_t code) {
    static const std::map<int32_t, const char*> kTable = {{0, "Int. calibrated/Av. power"},
                                                          {1, "Int. calibrated/OMA"},
                                                          {2, "Ext. calibrated/Av. power"},
                                                          {3, "Ext. calibrated/OMA"}};
    return lookup(kTable, code, QStringLiteral("None"));
}

// Code 0 reads "Undefined", while a code above the last listed revision reads "Unknown".
QString compliance(int32_t code) {
    static const std::map<int32_t, const char*> kTable = {
        {0, "Undefined"},         {1, "Rev 9.3 SFF-8472"},  {2, "Rev 9.5 SFF-8472"},
        {3, "Rev 10.2 SFF-8472"}, {4, "Rev 10.4 SFF-8472"}, {5, "Rev 11.0 SFF-8472"}};
    return lookup(kTable, code, QStringLiteral("Unknown"));
}

// The value counts steps of 100 Mbps: 103 gives "10300 Mbps".
QString nominalBitRate(uint32_t hundredsOfMbps) {
    return hundredsOfMbps == 0 ? kUnspecified : QString::asprintf("%u Mbps", hundredsOfMbps * 100);
}

QString margin(uint32_t percent) { return percent == 0 ? kUnspecified : QString::asprintf("%u%%", percent); }

// The negative values are codes, not distances, and must be sorted out before the division. Others
// are shown in kilometres with one decimal, so 10000 gives "10.0km".
QString lengthSingleMode(int32_t metres) {
    switch (metres) {
    case -2: return QStringLiteral(">254km");
    case -1: return QStringLiteral(">25.4km");
    case 0: return kUnspecified;
    default: return QString::asprintf("%0.1fkm", static_cast<double>(static_cast<float>(metres)) / 1000.0);
    }
}

// Shown in whole metres, 300 as "300m". Only -1 stands for beyond the range here; -2 has a meaning
// in the single-mode text alone.
QString lengthMultiMode(int32_t metres) {
    switch (metres) {
    case -1: return QStringLiteral(">2.54km");
    case 0: return kUnspecified;
    default: return QString::asprintf("%um", static_cast<unsigned>(metres));
    }
}

// Differs from the multi-mode text only in its limit: -1 means more than 254 m.
QString lengthCopper(int32_t metres) {
    switch (metres) {
    case -1: return QStringLiteral(">254m");
    case 0: return kUnspecified;
    default: return QString::asprintf("%um", static_cast<unsigned>(metres));
    }
}

}  // namespace sfp_texts
