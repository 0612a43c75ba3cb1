/*
 * Describes the two SFP modules row by row, each row setting port A's value beside port B's. The
 * rows come in three shapes: values taken from a table of small functions, diagnostics with
 * thresholds and a current reading, and lists of the names of set flag bits. Together they are 93,
 * 5 and 3 rows, in that order. Each shape is written once as a JSON tree and once as indented text
 * from the same tables. The text path has to give the keys in ascending order by hand, so a change
 * of a row's members concerns both paths.
 */
#include "status/sfpstatusjson.h"

#include "devices/jsonenumdefinitions.h"
#include "status/jsonkeys.h"
#include "status/sfptexts.h"
#include "core/stringformat.h"

#include <functional>
#include <variant>

namespace {

// One port's value of a row: a number or a text.
using SfpCell = std::variant<int64_t, std::string>;
using SfpValue = std::function<SfpCell(const SfpModuleRecord&)>;

// The table below fills these fields by position: label, section, category, then the function that
// reads the value. Three of them are plain strings, so a swapped pair would compile and only show
// in the document.
struct SfpRow {
    const char* label;
    const char* section;
    const char* category;
    SfpValue value;
};

// The section titles are shared by the table, the diagnostic rows and the flag rows. They reach
// the document as they stand here.
constexpr char kInformation[] = "SFP Information";
constexpr char kOptions[] = "SFP Module Options";
constexpr char kTransceiver[] = "Transceiver";
constexpr char kHardwareStatus[] = "Hardware Status";
constexpr char kFlags[] = "Miscellaneous Flags";

// Keeps the value a JSON number. The int32_t is widened to the int64_t alternative of the cell,
// which holds each of its values exactly.
SfpValue number(int32_t SfpModuleRecord::*member) {
    return [member](const SfpModuleRecord& module) { return SfpCell(int64_t{module.*member}); };
}

// Pairs a code field with the function that names the code. The cast keeps the bits, so a field of
// -1 reaches the table as 4294967295 and not as a negative index.
SfpValue tableText(int32_t SfpModuleRecord::*member, std::string (*table)(uint32_t)) {
    return [member, table](const SfpModuleRecord& module) {
        return SfpCell(table(static_cast<uint32_t>(module.*member)));
    };
}

template <size_t Width>
SfpValue fixedText(char (SfpModuleRecord::*member)[Width]) {
    // Width is deduced from the member's array type and passed along, so the reading is bound to
    // the field's own size and a resized field needs no change here.
    return [member](const SfpModuleRecord& module) { return SfpCell(fixedTextToString(module.*member, Width)); };
}

// A flag outside the table ends the document: the module data is not what
// the library promises.
SfpValue implementation(int32_t SfpModuleRecord::*member) {
    return [member](const SfpModuleRecord& module) {
        // Any row made this way can stop the whole document, for either port, while rows made by
        // number pass each value through.
        return SfpCell(JSONEnumDefinitions::enumToText<JSONEnumDefinitions::SfpPortsImplementation>(module.*member));
    };
}

// Rows 1 to 93, in the order the dashboard shows them.
const std::vector<SfpRow>& valueRows() {
    using M = SfpModuleRecord;
    // Built on the first call and kept; the language makes that first initialization safe when
    // several threads arrive at once. Each entry holds a function and no module data, so the same
    // table serves both ports of every device. The vendor OUI row keeps the low 24 bits:
    // 0x01001B21 is shown as "0x001b21".
    static const std::vector<SfpRow> rows = {
        {"Link", kInformation, "",
         [](const M& module) { return SfpCell(module.present ? "Up" : "Down"); }},
        {"Vendor Name", kInformation, "", fixedText(&M::vendorName)},
        {"Vendor OUI", kInformation, "",
         [](const M& module) { return SfpCell(stringFormat("0x%06x", module.vendorOui & 0xFFFFFFu)); }},
        {"Model", kInformation, "", fixedText(&M::partNumber)},
        {"Revision", kInformation, "", fixedText(&M::revision)},
        {"Date code", kInformation, "", fixedText(&M::dateCode)},
        {"Serial number", kInformation, "", fixedText(&M::serialNumber)},
        {"Bitrate, nominal", kInformation, "", number(&M::nominalBitrate)},
        {"Upper bitrate margin", kInformation, "", number(&M::bitrateMarginUpper)},
        {"Lower bitrate margin", kInformation, "", number(&M::bitrateMarginLower)},
        {"Encoding", kInformation, "", tableText(&M::encoding, sfpEncodingText)},
        {"Rate ID", kInformation, "", tableText(&M::rateIdentifier, sfpRateIdText)},
        {"Identifier", kInformation, "", tableText(&M::identifier, sfpIdentifierText)},
        {"Ext. Identifier", kInformation, "", number(&M::extIdentifier)},
        {"Connector", kInformation, "", tableText(&M::connector, sfpConnectorText)},
        {"Wavelength", kInformation, "", number(&M::wavelength)},
        {"Diagnostic monitoring type", kInformation, "", tableText(&M::diagnosticType, sfpDiagnosticTypeText)},
        {"SFF-8472 compliance", kInformation, "", tableText(&M::sff8472Compliance, sfpComplianceText)},
        {"Length 9/125um fiber", kInformation, "", number(&M::lengthSmf)},
        {"Length 50/125um OM2 fiber", kInformation, "", number(&M::lengthOm2)},
        {"Length 62.5/125um OM1 fiber", kInformation, "", number(&M::lengthOm1)},
        {"Length copper and active cable", kInformation, "", number(&M::lengthCopper)},
        {"Length 50/125um fiber", kInformation, "", number(&M::lengthOm3)},
        {"Cooled Transceiver Declaration", kOptions, "SFP Options", tableText(&M::cooledTransceiver, sfpCooledText)},
        {"Power Level Declaration", kOptions, "SFP Options", tableText(&M::powerLevel, sfpPowerLevelText)},
        {"Linear Receiver Output Implementation", kOptions, "SFP Options",
         tableText(&M::linearReceiverOutput, sfpReceiverOutputText)},
        {"RATE_SELECT Implementation", kOptions, "SFP Options", implementation(&M::rateSelect)},
        {"TX_DISABLE Implementation", kOptions, "SFP Options", implementation(&M::txDisable)},
        {"TX_FAULT Implementation", kOptions, "SFP Options", implementation(&M::txFault)},
        {"Loss of Signal Implementation", kOptions, "SFP Options", implementation(&M::lossOfSignal)},
        {"Alarm/Warning Flags", kOptions, "SFP Enhanced Options", implementation(&M::alarmWarningFlags)},
        {"Soft TX_DISABLE control and monitoring", kOptions, "SFP Enhanced Options",
         implementation(&M::softTxDisable)},
        {"Soft TX_FAULT monitoring", kOptions, "SFP Enhanced Options", implementation(&M::softTxFault)},
        {"Soft RX_LOS monitoring", kOptions, "SFP Enhanced Options", implementation(&M::softRxLos)},
        {"Soft RATE_SELECT control and monitoring", kOptions, "SFP Enhanced Options",
         implementation(&M::softRateSelect)},
        {"Application Select control", kOptions, "SFP Enhanced Options", implementation(&M::applicationSelect)},
        {"Soft Rate Select control", kOptions, "SFP Enhanced Options", implementation(&M::softRateSelectControl)},
        {"10G BASE-ER", kTransceiver, "10G Ethernet Compliance", implementation(&M::tenGBaseEr)},
        {"10G BASE-LRM", kTransceiver, "10G Ethernet Compliance", implementation(&M::tenGBaseLrm)},
        {"10G BASE-LR", kTransceiver, "10G Ethernet Compliance", implementation(&M::tenGBaseLr)},
        {"10G BASE-SR", kTransceiver, "10G Ethernet Compliance", implementation(&M::tenGBaseSr)},
        {"1X SX", kTransceiver, "Infiniband Compliance", implementation(&M::ib1xSx)},
        {"1X LX", kTransceiver, "Infiniband Compliance", implementation(&M::ib1xLx)},
        {"1X Copper Active", kTransceiver, "Infiniband Compliance", implementation(&M::ib1xCopperActive)},
        {"1X Copper Passive", kTransceiver, "Infiniband Compliance", implementation(&M::ib1xCopperPassive)},
        {"OC 192 short reach", kTransceiver, "SONET Compliance", implementation(&M::oc192ShortReach)},
        {"OC 48 long reach", kTransceiver, "SONET Compliance", implementation(&M::oc48LongReach)},
        {"OC 48 intermediate reach", kTransceiver, "SONET Compliance", implementation(&M::oc48IntermediateReach)},
        {"OC 48 short reach", kTransceiver, "SONET Compliance", implementation(&M::oc48ShortReach)},
        {"OC 12 single mode long reach", kTransceiver, "SONET Compliance", implementation(&M::oc12LongReach)},
        {"OC 12 single mode intermediate reach", kTransceiver, "SONET Compliance",
         implementation(&M::oc12IntermediateReach)},
        {"OC 12 short reach", kTransceiver, "SONET Compliance", implementation(&M::oc12ShortReach)},
        {"OC 3 single mode long reach", kTransceiver, "SONET Compliance", implementation(&M::oc3LongReach)},
        {"OC 3 single mode intermediate reach", kTransceiver, "SONET Compliance",
         implementation(&M::oc3IntermediateReach)},
        {"OC 3 short reach", kTransceiver, "SONET Compliance", implementation(&M::oc3ShortReach)},
        {"SONET Reach Specifier", kTransceiver, "SONET Compliance",
         tableText(&M::sonetReachSpecifier, sfpSonetReachText)},
        {"BASE-PX", kTransceiver, "Gigabit Ethernet Compliance", implementation(&M::basePx)},
        {"BASE-BX10", kTransceiver, "Gigabit Ethernet Compliance", implementation(&M::baseBx10)},
        {"100BASE-FX", kTransceiver, "Gigabit Ethernet Compliance", implementation(&M::fx100Base)},
        {"100BASE-LX/LX10", kTransceiver, "Gigabit Ethernet Compliance", implementation(&M::lx100Base)},
        {"1000BASE_T", kTransceiver, "Gigabit Ethernet Compliance", implementation(&M::t1000Base)},
        {"1000BASE-CX", kTransceiver, "Gigabit Ethernet Compliance", implementation(&M::cx1000Base)},
        {"1000BASE-LX", kTransceiver, "Gigabit Ethernet Compliance", implementation(&M::lx1000Base)},
        {"1000BASE-SX", kTransceiver, "Gigabit Ethernet Compliance", implementation(&M::sx1000Base)},
        {"ESCON MMF 1310nm LED", kTransceiver, "ESCON Compliance", implementation(&M::esconMmf)},
        {"ESCON SMF 1310nm Laser", kTransceiver, "ESCON Compliance", implementation(&M::esconSmf)},
        {"Shortwave Laser, linear RX (SA)", kTransceiver, "Fibre Channel Transmiter Technology",
         implementation(&M::fcTechSa)},
        {"Longwave Laser (LC)", kTransceiver, "Fibre Channel Transmiter Technology", implementation(&M::fcTechLc)},
        {"Electrical inter-enclosure (EL)", kTransceiver, "Fibre Channel Transmiter Technology",
         implementation(&M::fcTechElInter)},
        {"Electrical intra-enclosure (EL)", kTransceiver, "Fibre Channel Transmiter Technology",
         implementation(&M::fcTechElIntra)},
        {"Shortwave Laser w/o OFC (SN)", kTransceiver, "Fibre Channel Transmiter Technology",
         implementation(&M::fcTechSn)},
        {"Shortwave Laser w/ OFC (SL)", kTransceiver, "Fibre Channel Transmiter Technology",
         implementation(&M::fcTechSl)},
        {"Longwave Laser (LL)", kTransceiver, "Fibre Channel Transmiter Technology", implementation(&M::fcTechLl)},
        {"Very Long Distance", kTransceiver, "Fibre Channel Link Length", implementation(&M::fcLengthVeryLong)},
        {"Short Distance", kTransceiver, "Fibre Channel Link Length", implementation(&M::fcLengthShort)},
        {"Intermediate Distance", kTransceiver, "Fibre Channel Link Length",
         implementation(&M::fcLengthIntermediate)},
        {"Long Distance", kTransceiver, "Fibre Channel Link Length", implementation(&M::fcLengthLong)},
        {"Medium Distance", kTransceiver, "Fibre Channel Link Length", implementation(&M::fcLengthMedium)},
        {"Active Cable", kTransceiver, "SFP + Cable Technology", implementation(&M::activeCable)},
        {"Passive Cable", kTransceiver, "SFP + Cable Technology", implementation(&M::passiveCable)},
        {"Twin Axial Pair (TW)", kTransceiver, "Fibre Channel Transmission Media", implementation(&M::fcMediaTw)},
        {"Shielded Twisted Pair (TP)", kTransceiver, "Fibre Channel Transmission Media",
         implementation(&M::fcMediaTp)},
        {"Miniture Coax (TX)", kTransceiver, "Fibre Channel Transmission Media", implementation(&M::fcMediaMi)},
        {"Video Coax (TV)", kTransceiver, "Fibre Channel Transmission Media", implementation(&M::fcMediaTv)},
        {"Multi-Mode 62.5um (M6)", kTransceiver, "Fibre Channel Transmission Media", implementation(&M::fcMediaM6)},
        {"Multi-Mode 50um (M5)", kTransceiver, "Fibre Channel Transmission Media", implementation(&M::fcMediaM5)},
        {"Single Mode (SM)", kTransceiver, "Fibre Channel Transmission Media", implementation(&M::fcMediaSm)},
        {"1600 MBytes/Sec", kTransceiver, "Fibre Channel Speed", implementation(&M::fcSpeed1600)},
        {"1200 MBytes/Sec", kTransceiver, "Fibre Channel Speed", implementation(&M::fcSpeed1200)},
        {"800 MBytes/Sec", kTransceiver, "Fibre Channel Speed", implementation(&M::fcSpeed800)},
        {"400 MBytes/Sec", kTransceiver, "Fibre Channel Speed", implementation(&M::fcSpeed400)},
        {"200 MBytes/Sec", kTransceiver, "Fibre Channel Speed", implementation(&M::fcSpeed200)},
        {"100 MBytes/Sec", kTransceiver, "Fibre Channel Speed", implementation(&M::fcSpeed100)},
    };
    // A reference to the static table, valid after the call, so callers can loop over it without
    // copying 93 function objects.
    return rows;
}

// Ties one measured quantity to its name, its unit and the field with the current reading. The
// thresholds are not named here, because they are found by the position of the entry in
// kQuantities.
struct Quantity {
    const char* label;
    // A member pointer, so the same entry reads port A's module and port B's.
    float SfpModuleRecord::*current;
    const char* unit;
};

// In the order of the threshold arrays' elements.
const Quantity kQuantities[] = {
    {"Temperature", &SfpModuleRecord::temperature, "Celsius"},
    {"VCC", &SfpModuleRecord::vcc, "Voltage"},
    {"TX Bias", &SfpModuleRecord::txBias, "Amperage"},
    {"TX Power", &SfpModuleRecord::txPower, "Power"},
    {"RX Power", &SfpModuleRecord::rxPower, "Power"},
};

// Gathers one quantity from both modules. The element index picks the thresholds and the quantity
// picks the reading, so the two must belong together: element 1 goes with VCC and takes
// lowAlarm[1] up to highAlarm[1] and the vcc field. The entries' order, low alarm, low warning,
// high warning, high alarm, value, is relied on by kDiagnosticKeys and by the fixed indexes in the
// text writer.
SfpDiagnosticRow diagnosticRow(const SfpModuleRecord& a, const SfpModuleRecord& b, size_t element,
                               const Quantity& quantity) {
    return SfpDiagnosticRow{
        {
            {"Low Alarm", a.lowAlarm[element], b.lowAlarm[element]},
            {"Low Warning", a.lowWarning[element], b.lowWarning[element]},
            {"High Warning", a.highWarning[element], b.highWarning[element]},
            {"High Alarm", a.highAlarm[element], b.highAlarm[element]},
            {"Value", a.*quantity.current, b.*quantity.current},
        },
        quantity.unit,
    };
}

// Key i names entry i of a diagnostic row, so this order has to match the one diagnosticRow fills.
// It need not be sorted, as only the tree version uses it.
const char* const kDiagnosticKeys[] = {jsonkey::low_alarm, jsonkey::low_warning, jsonkey::high_warning,
                                       jsonkey::high_alarm, jsonkey::value};

// The bit is a position, not a mask. It is used to shift an unsigned 1, so it has to stay from 0
// to 31.
struct FlagBit {
    int bit;
    const char* name;
};

// Warnings take bits 5 to 9 and alarms bits 0 to 4 of the same flags word, with the quantities in
// the same order. Flags of 0x21 have bits 0 and 5 set and so list "Temperature" under both.
const FlagBit kWarningBits[] = {{5, "Temperature"}, {6, "VCC"}, {7, "TX Bias"}, {8, "TX Power"}, {9, "RX Power"}};
const FlagBit kAlarmBits[] = {{0, "Temperature"}, {1, "VCC"}, {2, "TX Bias"}, {3, "TX Power"}, {4, "RX Power"}};
// Bits 10 to 12 of the same word, above the warnings, so the three tables do not overlap.
const FlagBit kStatusBits[] = {
    {10, "TX_DISABLE Implementation"}, {11, "TX_FAULT Implementation"}, {12, "Soft RX_LOS monitoring"}};

// Returns the names in the table's order and ignores bits the table does not list. Flags of 0x440
// have bits 6 and 10 set: kWarningBits gives only "VCC", and kStatusBits gives only "TX_DISABLE
// Implementation". With no matching bit the result is an empty list.
template <size_t N>
std::vector<std::string> namesOfSetBits(uint32_t flags, const FlagBit (&bits)[N]) {
    std::vector<std::string> names;
    for (const FlagBit& flag : bits) {
        if (flags & (1u << flag.bit)) {
            names.emplace_back(flag.name);
        }
    }
    return names;
}

// Members are set one by one: a braced list of pairs first builds a
// two-element array per member and copies it into the object.
nlohmann::json rowHead(const std::string& label, const std::string& section, const std::string& category) {
    nlohmann::json row = nlohmann::json::object();
    row[jsonkey::label] = label;
    row[jsonkey::section] = section;
    row[jsonkey::category] = category;
    // Returned without values; the caller adds "values" for a plain row, or the thresholds and the
    // unit for a diagnostic one.
    return row;
}

// All rows with a "values" member in the tree end up here, whether numbers, texts or lists. The
// two port values are taken by value so that they can be moved into the row.
void appendValuesRow(const std::string& label, const std::string& section, const std::string& category,
                     nlohmann::json& rows, nlohmann::json portA, nlohmann::json portB) {
    nlohmann::json row = rowHead(label, section, category);
    // This reference points into row, so it must not be used once the row has been moved into the
    // array below.
    nlohmann::json& values = row[jsonkey::values] = nlohmann::json::object();
    values[jsonkey::port_a] = std::move(portA);
    values[jsonkey::port_b] = std::move(portB);
    rows.push_back(std::move(row));
}

void writeCellText(IndentedJsonText& text, const SfpCell& cell) {
    // get_if returns null when the cell holds the other type. There are just two alternatives, so
    // the branch below can take the string without another test.
    if (const int64_t* number = std::get_if<int64_t>(&cell)) {
        text.number(*number);
    } else {
        text.text(std::get<std::string>(cell));
    }
}

void writeRowHeadText(IndentedJsonText& row, const char* label, const char* section, const char* category) {
    // The parameters come as label, section, category, but the keys must ascend: category, label,
    // section. The row is left open, and the caller may only add keys that sort after "section",
    // such as "values". Diagnostic rows cannot use this function, since their high thresholds
    // belong between category and label.
    row.key(jsonkey::category).text(category);
    row.key(jsonkey::label).text(label);
    row.key(jsonkey::section).text(section);
}

void writeDiagnosticEntryText(IndentedJsonText& values, const SfpDiagnosticEntry& entry) {
    values.openObject();
    values.key(jsonkey::label).text(entry.label);
    // The tree version widens float to double in the same way, so both print the same digits. A
    // reading of 0.1f appears as 0.10000000149011612, because the text is the shortest one for the
    // double and not for the float.
    values.key(jsonkey::port_a).number(static_cast<double>(entry.portA));
    values.key(jsonkey::port_b).number(static_cast<double>(entry.portB));
    values.close();
}

template <size_t N>
void writeFlagNamesText(IndentedJsonText& list, uint32_t flags, const FlagBit (&bits)[N]) {
    // Opened without emptyAsNull, so a port with no set bit gets "[]", as appendSfpListRow gives
    // it in the tree.
    list.openArray();
    for (const FlagBit& flag : bits) {
        if (flags & (1u << flag.bit)) {
            list.text(flag.name);
        }
    }
    list.close();
}

// Text counterpart of one list row in appendSfpFlagRows. Both ports are read through the same bit
// table, and the category is empty for each of these rows.
template <size_t N>
void writeFlagRowText(IndentedJsonText& rows, const char* label, const SfpModuleRecord& portA,
                      const SfpModuleRecord& portB, const FlagBit (&bits)[N]) {
    rows.openObject();
    writeRowHeadText(rows, label, kFlags, "");
    rows.key(jsonkey::values).openObject();
    writeFlagNamesText(rows.key(jsonkey::port_a), portA.flags, bits);
    writeFlagNamesText(rows.key(jsonkey::port_b), portB.flags, bits);
    // Closes "values"; the next call closes the row itself.
    rows.close();
    rows.close();
}

}  // namespace

// Appends the whole "sfp_ports_status" member to an object the caller has open. Its name must sort
// after the members already written there, and the caller closes that object.
void writeSfpPortsStatusText(IndentedJsonText& linkStatus, const StatsThreadInfo& info) {
    const SfpModuleRecord& portA = info.link_status.sfp[0];
    const SfpModuleRecord& portB = info.link_status.sfp[1];
    // The same writer under another name, since key returns the object it was called on.
    IndentedJsonText& rows = linkStatus.key(jsonkey::sfp_ports_status);
    rows.openArray(true);
    for (const SfpRow& row : valueRows()) {
        // Both cells are computed before the row is opened. If one of these calls throws, nothing
        // of this row has been written, though the rows before it remain in the text.
        const SfpCell valueA = row.value(portA);
        const SfpCell valueB = row.value(portB);
        rows.openObject();
        writeRowHeadText(rows, row.label, row.section, row.category);
        rows.key(jsonkey::values).openObject();
        writeCellText(rows.key(jsonkey::port_a), valueA);
        writeCellText(rows.key(jsonkey::port_b), valueB);
        // The first close ends "values", the second the row.
        rows.close();
        rows.close();
    }
    // One index serves as the position in kQuantities and as the threshold element, so an added
    // quantity also needs a matching element in the threshold arrays.
    for (size_t element = 0; element < std::size(kQuantities); ++element) {
        const SfpDiagnosticRow diagnostic = diagnosticRow(portA, portB, element, kQuantities[element]);
        rows.openObject();
        rows.key(jsonkey::category).text("");
        // Entries are stored as low alarm, low warning, high warning, high alarm, value, but the
        // keys must ascend. That gives the indexes 3, 2, then 0, 1 and at last 4, with label
        // between the high and the low pair, and section and unit before the value.
        writeDiagnosticEntryText(rows.key(jsonkey::high_alarm), diagnostic.entries[3]);
        writeDiagnosticEntryText(rows.key(jsonkey::high_warning), diagnostic.entries[2]);
        rows.key(jsonkey::label).text(kQuantities[element].label);
        writeDiagnosticEntryText(rows.key(jsonkey::low_alarm), diagnostic.entries[0]);
        writeDiagnosticEntryText(rows.key(jsonkey::low_warning), diagnostic.entries[1]);
        rows.key(jsonkey::section).text(kHardwareStatus);
        rows.key(jsonkey::unit).text(diagnostic.unit);
        writeDiagnosticEntryText(rows.key(jsonkey::value), diagnostic.entries[4]);
        rows.close();
    }
    // Titles, bit tables and order repeat those of appendSfpFlagRows; both places have to change
    // together or the two forms of the document differ.
    writeFlagRowText(rows, "Warnings", portA, portB, kWarningBits);
    writeFlagRowText(rows, "Alarms", portA, portB, kAlarmBits);
    writeFlagRowText(rows, "Status Bits", portA, portB, kStatusBits);
    rows.close();
}

void writeSfpPortsStatus(nlohmann::json& linkStatus, const StatsThreadInfo& info) {
    const SfpModuleRecord& portA = info.link_status.sfp[0];
    const SfpModuleRecord& portB = info.link_status.sfp[1];
    // Null until the first push_back makes it an array, which matches openArray(true) in the text
    // version.
    nlohmann::json& rows = linkStatus[jsonkey::sfp_ports_status] = nullptr;
    // Takes the cell by value so that the visitor may move a text out of it. Visiting picks the
    // alternative, so a number stays a JSON number and a text becomes a JSON string.
    auto document = [](SfpCell cell) {
        return std::visit([](auto& value) { return nlohmann::json(std::move(value)); }, cell);
    };
    for (const SfpRow& row : valueRows()) {
        nlohmann::json valueA = document(row.value(portA));
        nlohmann::json valueB = document(row.value(portB));
        appendValuesRow(row.label, row.section, row.category, rows, std::move(valueA), std::move(valueB));
    }
    for (size_t element = 0; element < std::size(kQuantities); ++element) {
        // Diagnostic rows have an empty category, and their quantity's name serves as the label.
        appendSfpDiagnosticRow(kQuantities[element].label, kHardwareStatus, "", rows,
                               diagnosticRow(portA, portB, element, kQuantities[element]));
    }
    appendSfpFlagRows(portA, portB, rows);
}

void appendSfpNumberRow(const std::string& label, const std::string& section, const std::string& category,
                        nlohmann::json& rows, int64_t portA, int64_t portB) {
    // Each int64_t converts to a JSON number on the way into the json parameters.
    appendValuesRow(label, section, category, rows, portA, portB);
}

// Both ports' texts become JSON strings, even if they look like numbers. Rows that should carry
// numbers go through appendSfpNumberRow.
void appendSfpTextRow(const std::string& label, const std::string& section, const std::string& category,
                      nlohmann::json& rows, const std::string& portA, const std::string& portB) {
    appendValuesRow(label, section, category, rows, portA, portB);
}

void appendSfpListRow(const std::string& label, const std::string& section, const std::string& category,
                      nlohmann::json& rows, const std::vector<std::string>& portA,
                      const std::vector<std::string>& portB) {
    // An empty list is still a list for the dashboard, never null.
    appendValuesRow(label, section, category, rows, nlohmann::json::array_t(portA.begin(), portA.end()),
                    nlohmann::json::array_t(portB.begin(), portB.end()));
}

void appendSfpDiagnosticRow(const std::string& label, const std::string& section, const std::string& category,
                            nlohmann::json& rows, const SfpDiagnosticRow& diagnostic) {
    nlohmann::json row = rowHead(label, section, category);
    // Walks keys and entries in step. The loop's bound is the number of keys, so the diagnostic
    // row must have at least that many entries.
    for (size_t i = 0; i < std::size(kDiagnosticKeys); ++i) {
        const SfpDiagnosticEntry& entry = diagnostic.entries[i];
        nlohmann::json& values = row[kDiagnosticKeys[i]] = nlohmann::json::object();
        values[jsonkey::label] = entry.label;
        // Widened explicitly, as in writeDiagnosticEntryText; the digits in the document depend on
        // this being a double.
        values[jsonkey::port_a] = static_cast<double>(entry.portA);
        values[jsonkey::port_b] = static_cast<double>(entry.portB);
    }
    row[jsonkey::unit] = diagnostic.unit;
    rows.push_back(std::move(row));
}

// Adds the last three rows by reading each module's flags word through three bit tables. A port
// with no set bits still takes part with empty lists, so the number of rows does not depend on the
// flags.
void appendSfpFlagRows(const SfpModuleRecord& portA, const SfpModuleRecord& portB, nlohmann::json& rows) {
    appendSfpListRow("Warnings", kFlags, "", rows, namesOfSetBits(portA.flags, kWarningBits),
                     namesOfSetBits(portB.flags, kWarningBits));
    appendSfpListRow("Alarms", kFlags, "", rows, namesOfSetBits(portA.flags, kAlarmBits),
                     namesOfSetBits(portB.flags, kAlarmBits));
    appendSfpListRow("Status Bits", kFlags, "", rows, namesOfSetBits(portA.flags, kStatusBits),
                     namesOfSetBits(portB.flags, kStatusBits));
}
