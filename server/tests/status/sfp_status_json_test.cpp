// "sfp_ports_status" of records read from the emulator, altered where the
// emulator cannot reach a value.

#include "status_fixture.h"
#include "status/sfptexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using corvane::testing::deviceDocument;
using corvane::testing::keysOf;
using corvane::testing::StatusDocumentTest;

namespace {

// Compares the "sfp_ports_status" rows of a device's JSON document with expected labels, texts and
// numbers. A fresh record is read from the emulator for each test, the test overwrites fields of
// port A or port B in it, and the next look at a row serializes the whole record again and parses
// the text back. Rows are found by label or by position, so the order of the expected table also
// carries the fixed indexes used for the diagnostics (93 to 97) and the flag lists (98 to 100).
// Where parsing would hide how a value was written, the raw text is searched instead.
struct RowHead {
    const char* label;
    const char* section;
    const char* category;
};

// Position in this table is the expected position in the document. The groups add up as 23 + 7 + 7
// option rows = 37, then 56 transceiver rows to reach 93, then 5 diagnostics and 3 flag rows, 101
// together. Inserting a row before the diagnostics shifts the indexes that other tests here use.
std::vector<RowHead> expectedRows() {
    std::vector<RowHead> rows;
    auto add = [&rows](const char* section, const char* category, std::initializer_list<const char*> labels) {
        for (const char* label : labels) {
            rows.push_back({label, section, category});
        }
    };
    // An empty category is still a category: the key must be in the row with an empty string, as
    // the key sets compared below include it.
    add("SFP Information", "",
        {"Link", "Vendor Name", "Vendor OUI", "Model", "Revision", "Date code", "Serial number", "Bitrate, nominal",
         "Upper bitrate margin", "Lower bitrate margin", "Encoding", "Rate ID", "Identifier", "Ext. Identifier",
         "Connector", "Wavelength", "Diagnostic monitoring type", "SFF-8472 compliance", "Length 9/125um fiber",
         "Length 50/125um OM2 fiber", "Length 62.5/125um OM1 fiber", "Length copper and active cable",
         "Length 50/125um fiber"});
    add("SFP Module Options", "SFP Options",
        {"Cooled Transceiver Declaration", "Power Level Declaration", "Linear Receiver Output Implementation",
         "RATE_SELECT Implementation", "TX_DISABLE Implementation", "TX_FAULT Implementation",
         "Loss of Signal Implementation"});
    add("SFP Module Options", "SFP Enhanced Options",
        {"Alarm/Warning Flags", "Soft TX_DISABLE control and monitoring", "Soft TX_FAULT monitoring",
         "Soft RX_LOS monitoring", "Soft RATE_SELECT control and monitoring", "Application Select control",
         "Soft Rate Select control"});
    add("Transceiver", "10G Ethernet Compliance", {"10G BASE-ER", "10G BASE-LRM", "10G BASE-LR", "10G BASE-SR"});
    add("Transceiver", "Infiniband Compliance", {"1X SX", "1X LX", "1X Copper Active", "1X Copper Passive"});
    add("Transceiver", "SONET Compliance",
        {"OC 192 short reach", "OC 48 long reach", "OC 48 intermediate reach", "OC 48 short reach",
         "OC 12 single mode long reach", "OC 12 single mode intermediate reach", "OC 12 short reach",
         "OC 3 single mode long reach", "OC 3 single mode intermediate reach", "OC 3 short reach",
         "SONET Reach Specifier"});
    add("Transceiver", "Gigabit Ethernet Compliance",
        {"BASE-PX", "BASE-BX10", "100BASE-FX", "100BASE-LX/LX10", "1000BASE_T", "1000BASE-CX", "1000BASE-LX",
         "1000BASE-SX"});
    add("Transceiver", "ESCON Compliance", {"ESCON MMF 1310nm LED", "ESCON SMF 1310nm Laser"});
    add("Transceiver", "Fibre Channel Transmiter Technology",
        {"Shortwave Laser, linear RX (SA)", "Longwave Laser (LC)", "Electrical inter-enclosure (EL)",
         "Electrical intra-enclosure (EL)", "Shortwave Laser w/o OFC (SN)", "Shortwave Laser w/ OFC (SL)",
         "Longwave Laser (LL)"});
    add("Transceiver", "Fibre Channel Link Length",
        {"Very Long Distance", "Short Distance", "Intermediate Distance", "Long Distance", "Medium Distance"});
    add("Transceiver", "SFP + Cable Technology", {"Active Cable", "Passive Cable"});
    add("Transceiver", "Fibre Channel Transmission Media",
        {"Twin Axial Pair (TW)", "Shielded Twisted Pair (TP)", "Miniture Coax (TX)", "Video Coax (TV)",
         "Multi-Mode 62.5um (M6)", "Multi-Mode 50um (M5)", "Single Mode (SM)"});
    add("Transceiver", "Fibre Channel Speed",
        {"1600 MBytes/Sec", "1200 MBytes/Sec", "800 MBytes/Sec", "400 MBytes/Sec", "200 MBytes/Sec",
         "100 MBytes/Sec"});
    // These five take indexes 93 to 97 and are the rows without a "values" object. Their order is
    // also the order of the units and of the slots in the alarm and warning arrays: VCC is slot 1,
    // RX Power slot 4.
    add("Hardware Status", "", {"Temperature", "VCC", "TX Bias", "TX Power", "RX Power"});
    add("Miscellaneous Flags", "", {"Warnings", "Alarms", "Status Bits"});
    return rows;
}

// Holds one record that tests alter in place. Nothing rendered is cached, so a change shows in the
// next call of rows(), row() or values(), while a JSON value taken earlier keeps its old content.
class SfpStatusTest : public StatusDocumentTest {
protected:
    void SetUp() override {
        StatusDocumentTest::SetUp();
        // The base class is set up first because this read goes through the device layer to device
        // 2.
        record_ = sfpWithTiming();
    }

    // Returns a reference into record_, so assigning through it changes what is rendered next.
    // Slot 0 is expected under "port_a" and slot 1 under "port_b".
    SfpModuleRecord& portA() { return record_.link_status.sfp[0]; }
    SfpModuleRecord& portB() { return record_.link_status.sfp[1]; }

    // Serializes record_, parses the text and takes the array out, so compared values have been
    // through the written JSON. A bad field in the record makes this throw, whichever row the test
    // wants.
    nlohmann::json rows() { return deviceDocument(record_)["link_status"]["sfp_ports_status"]; }

    // The row of this label (each label but "Temperature" and the flag
    // names is unique; the first one is taken).
    nlohmann::json row(const std::string& label) {
        // The temporary array lives until the loop ends, and the matching row is returned as a
        // copy that outlives it.
        for (const nlohmann::json& each : rows()) {
            if (each["label"] == label) {
                return each;
            }
        }
        // ADD_FAILURE records the failure without leaving the function. The null returned then
        // makes values() yield null too, so the caller's comparison fails as well.
        ADD_FAILURE() << "no row " << label;
        return nlohmann::json();
    }

    // Fits the rows that hold a "values" object. The five diagnostics rows have none and need
    // row() instead.
    nlohmann::json values(const std::string& label) { return row(label)["values"]; }

    StatsThreadInfo record_;
};

TEST_F(SfpStatusTest, HundredAndOneRowsInOrderWithSectionsAndCategories) {
    const nlohmann::json all = rows();
    const std::vector<RowHead> expected = expectedRows();
    // Guards the hand-written table itself. Both size checks are ASSERTs because the loop indexes
    // the two lists with the same i.
    ASSERT_EQ(expected.size(), 101u);
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]["label"], expected[i].label) << i;
        EXPECT_EQ(all[i]["section"], expected[i].section) << i;
        EXPECT_EQ(all[i]["category"], expected[i].category) << i;
        // The 93 rows before "Temperature" put the diagnostics at 93 to 97. They carry a value and
        // four thresholds as separate objects, where other rows have one "values" object.
        const bool diagnostics = i >= 93 && i < 98;
        const std::set<std::string> keys =
            diagnostics ? std::set<std::string>{"category", "label", "section", "high_alarm", "high_warning",
                                                "low_alarm", "low_warning", "unit", "value"}
                        : std::set<std::string>{"category", "label", "section", "values"};
        // Whole key sets are compared, so a surplus key fails just as a missing one does.
        EXPECT_EQ(keysOf(all[i]), keys) << i;
        if (!diagnostics) {
            EXPECT_EQ(keysOf(all[i]["values"]), (std::set<std::string>{"port_a", "port_b"})) << i;
        }
    }
}

TEST_F(SfpStatusTest, FixedWidthTextsEndAtAZeroOrTheWidth) {
    // Sixteen spaces and a zero: the expected text keeps the spaces, so padding is not trimmed.
    std::memset(portA().vendorName, ' ', sizeof portA().vendorName - 1);
    portA().vendorName[16] = '\0';
    // Ten bytes are the three letters, the inner zero, "EXTRA" and the closing zero. Reading must
    // end at the first zero and give "ACM".
    std::memcpy(portB().vendorName, "ACM\0EXTRA", 10);
    std::memset(portA().serialNumber, 'S', sizeof portA().serialNumber);  // no zero at all
    // Copies the five characters without a closing zero, so the expected text needs a zero already
    // behind them or a field that ends there.
    std::memcpy(portB().revision, "A1B2C", 5);
    std::memcpy(portA().dateCode, "02-15-2019 AB", 14);
    EXPECT_EQ(values("Vendor Name"), (nlohmann::json{{"port_a", std::string(16, ' ')}, {"port_b", "ACM"}}));
    EXPECT_EQ(values("Serial number")["port_a"], std::string(17, 'S'));
    EXPECT_EQ(values("Revision")["port_b"], "A1B2C");
    EXPECT_EQ(values("Date code")["port_a"], "02-15-2019 AB");
    // The literal takes 11 bytes, fewer than the width of 17, so the function has to stop at the
    // zero and not read on to the width.
    EXPECT_EQ(fixedTextToString("Model\0Rest", 17), "Model");
}

// The low 24 bits are printed, padded with zeros: 0x9065 becomes 0x009065, and 0xFFABCDEF loses
// its top byte to become 0xabcdef.
TEST_F(SfpStatusTest, VendorOuiInSixLowerCaseDigits) {
    portA().vendorOui = 0x9065;
    portB().vendorOui = 0xFFABCDEF;
    EXPECT_EQ(values("Vendor OUI"), (nlohmann::json{{"port_a", "0x009065"}, {"port_b", "0xabcdef"}}));
}

// Negative lengths must arrive as negative JSON numbers, neither wrapped to a large unsigned value
// nor turned into a text.
TEST_F(SfpStatusTest, NumbersKeepTheirSign) {
    portA().lengthSmf = -1;
    portB().lengthSmf = -2;
    portA().lengthCopper = 3;
    portB().wavelength = 1550;
    EXPECT_EQ(values("Length 9/125um fiber"), (nlohmann::json{{"port_a", -1}, {"port_b", -2}}));
    EXPECT_EQ(values("Length copper and active cable")["port_a"], 3);
    EXPECT_EQ(values("Wavelength")["port_b"], 1550);
}

// Each case gives port A a value that has a text and port B one that has none, so one comparison
// covers both paths. The unlisted values lie past the listed one, below zero or in a gap: Rate ID
// knows 4 and 10 but not 3. "Identifier" and "Connector" fall back to "Enum Unknown", the other
// tables to "Unknown".
TEST_F(SfpStatusTest, TextTablesAndTheirFallBacks) {
    const struct {
        const char* label;
        // A pointer to member lets one loop write a different field in each case, on either port.
        // Fields of another type than int32_t cannot be listed here.
        int32_t SfpModuleRecord::*field;
        int32_t listed;
        const char* listedText;
        int32_t unlisted;
        const char* fallBack;
    } cases[] = {
        {"Identifier", &SfpModuleRecord::identifier, 14, "CXP", 15, "Enum Unknown"},
        {"Identifier", &SfpModuleRecord::identifier, 3, "SFP_SFPPlus", -1, "Enum Unknown"},
        {"Connector", &SfpModuleRecord::connector, 15, "RJ45", 16, "Enum Unknown"},
        {"Encoding", &SfpModuleRecord::encoding, 6, "64B66B", 7, "Unknown"},
        {"Rate ID", &SfpModuleRecord::rateIdentifier, 10, "FC PI 5", 3, "Unknown"},
        {"Rate ID", &SfpModuleRecord::rateIdentifier, 4, "SFF 8431 TXOnly", 11, "Unknown"},
        {"Diagnostic monitoring type", &SfpModuleRecord::diagnosticType, 4, "None", 5, "Unknown"},
        {"SFF-8472 compliance", &SfpModuleRecord::sff8472Compliance, 5, "Rev11_0", 6, "Unknown"},
        {"Cooled Transceiver Declaration", &SfpModuleRecord::cooledTransceiver, 1, "Uncooled/Unspecified", 2,
         "Unknown"},
        {"Power Level Declaration", &SfpModuleRecord::powerLevel, 0, "Level 2", 2, "Unknown"},
        {"Linear Receiver Output Implementation", &SfpModuleRecord::linearReceiverOutput, 1, "Limiting", -2,
         "Unknown"},
        {"SONET Reach Specifier", &SfpModuleRecord::sonetReachSpecifier, 6, "LR 3", 7, "Unknown"},
    };
    for (const auto& c : cases) {
        // c.field is evaluated before the .* operator, so no parentheses are needed. Values of
        // earlier cases stay in the record, which does no harm as each case looks at its own row.
        portA().*c.field = c.listed;
        portB().*c.field = c.unlisted;
        EXPECT_EQ(values(c.label), (nlohmann::json{{"port_a", c.listedText}, {"port_b", c.fallBack}})) << c.label;
    }
}

// Here 0 reads "Implemented", 1 "Not Implemented" and 2 "Implemented Inverted". Unlike the text
// tables above, a number without a text is an error and has no fall-back.
TEST_F(SfpStatusTest, ImplementationFlagsAndTheirFailure) {
    portA().txDisable = 0;
    portB().txDisable = 2;
    portA().fcSpeed100 = 1;
    EXPECT_EQ(values("TX_DISABLE Implementation"),
              (nlohmann::json{{"port_a", "Implemented"}, {"port_b", "Implemented Inverted"}}));
    EXPECT_EQ(values("100 MBytes/Sec")["port_a"], "Not Implemented");

    // Has to come after the other checks: from here on each rendering of record_ throws, even for
    // rows that do not use this field.
    portB().fcMediaMi = 3;
    try {
        devicesToJson({record_});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not find key [3] in map of type [NerivoApiSFPPortsImplementation]");
    }
}

// A float is widened to double before it is written, so 3.3f is expected as double{3.3f} and not
// as 3.3. Values such as -0.5, 3.0, 0.25 and 0.125 are exact in binary and can be compared as
// plain decimals.
TEST_F(SfpStatusTest, DiagnosticsAreWidenedSingles) {
    portA().vcc = 3.3f;
    portB().vcc = -0.5f;
    portA().lowAlarm[1] = 2.9f;
    portB().highWarning[1] = 3.6f;
    portA().highAlarm[1] = 3.7f;
    portB().lowWarning[1] = 3.0f;
    const nlohmann::json vcc = row("VCC");
    EXPECT_EQ(vcc["unit"], "Voltage");
    EXPECT_EQ(vcc["value"], (nlohmann::json{{"label", "Value"}, {"port_a", double{3.3f}}, {"port_b", -0.5}}));
    EXPECT_EQ(vcc["low_alarm"]["label"], "Low Alarm");
    EXPECT_EQ(vcc["low_alarm"]["port_a"], double{2.9f});
    // Port A's low warning was not set above, so its expected value is taken from the record the
    // emulator supplied.
    EXPECT_EQ(vcc["low_warning"], (nlohmann::json{{"label", "Low Warning"},
                                                  {"port_a", double{portA().lowWarning[1]}},
                                                  {"port_b", 3.0}}));
    EXPECT_EQ(vcc["high_warning"]["port_b"], double{3.6f});
    EXPECT_EQ(vcc["high_alarm"]["label"], "High Alarm");
    EXPECT_EQ(vcc["high_alarm"]["port_a"], double{3.7f});
    // As the number of the widened single, not of the decimal one.
    EXPECT_NE(devicesToJson({record_}).find("\"port_a\": 3.299999952316284"), std::string::npos);

    const char* const units[] = {"Celsius", "Voltage", "Amperage", "Power", "Power"};
    const nlohmann::json all = rows();
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(all[93 + i]["unit"], units[i]) << i;
    }
    portB().rxPower = 0.25f;
    portB().lowAlarm[4] = 0.125f;
    EXPECT_EQ(row("RX Power")["value"]["port_b"], 0.25);
    EXPECT_EQ(row("RX Power")["low_alarm"]["port_b"], 0.125);
}

// Bits 0 to 4 are alarms and 5 to 9 warnings, both in the order of the diagnostics rows, and bits
// 10 to 12 are status names. So 0x11 (bits 0 and 4) gives the alarms "Temperature" and "RX Power",
// and 0xFFFFF80C has bits 2, 3, 11 and 12 set among those with a name.
TEST_F(SfpStatusTest, FlagListsInBitOrder) {
    const struct {
        uint32_t flags;
        const char* warnings;
        const char* alarms;
        const char* status;
    } cases[] = {
        {0, "[]", "[]", "[]"},
        {0x11, "[]", R"(["Temperature", "RX Power"])", "[]"},
        {0x3E0, R"(["Temperature", "VCC", "TX Bias", "TX Power", "RX Power"])", "[]", "[]"},
        {0x1C00, "[]", "[]", R"(["TX_DISABLE Implementation", "TX_FAULT Implementation", "Soft RX_LOS monitoring"])"},
        // Bits above 12 name nothing.
        {0xFFFFF80C, "[]", R"(["TX Bias", "TX Power"])", R"(["TX_FAULT Implementation", "Soft RX_LOS monitoring"])"},
    };
    for (const auto& c : cases) {
        portA().flags = c.flags;
        // Port B stays at zero to show that one port's flags do not leak into the other's lists.
        portB().flags = 0;
        const nlohmann::json all = rows();
        const nlohmann::json none = nlohmann::json::array();
        // Warnings are row 98 and alarms row 99, although the alarms have the lower bits. JSON
        // arrays compare by position, so the order of the names is checked too.
        EXPECT_EQ(all[98]["values"], (nlohmann::json{{"port_a", nlohmann::json::parse(c.warnings)}, {"port_b", none}}))
            << std::hex << c.flags;
        EXPECT_EQ(all[99]["values"], (nlohmann::json{{"port_a", nlohmann::json::parse(c.alarms)}, {"port_b", none}}))
            << std::hex << c.flags;
        EXPECT_EQ(all[100]["values"], (nlohmann::json{{"port_a", nlohmann::json::parse(c.status)}, {"port_b", none}}))
            << std::hex << c.flags;
    }
    // Empty lists are written as arrays, not null.
    portA().flags = 0;
    EXPECT_NE(devicesToJson({record_}).find("\"port_a\": [],"), std::string::npos);
}

// A missing module turns "Link" to "Down" and changes nothing else checked here: the row count
// stays at 101, and the vendor name is still written from whatever the record holds.
TEST_F(SfpStatusTest, PortWithoutAModuleKeepsItsRows) {
    portB().present = 0;
    const nlohmann::json all = rows();
    EXPECT_EQ(all.size(), 101u);
    EXPECT_EQ(all[0]["values"], (nlohmann::json{{"port_a", "Up"}, {"port_b", "Down"}}));
    EXPECT_EQ(all[1]["values"]["port_b"], fixedTextToString(portB().vendorName, 17));
}

}  // namespace
