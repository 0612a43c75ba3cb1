// The SFP panel and its detail windows on crafted module records: every text
// table with its fall-back, absent and invalid data, missing diagnostics and
// flags, each compliance code in its row, windows as snapshots.

#include "context_translator.h"
#include "sfp_panel_cells.h"
#include "ui_sfpdisplay.h"
#include "ui_sfptransceiver.h"
#include "widgets/sfp_texts.h"
#include "widgets/sfpdisplay.h"
#include "widgets/sfpoptions.h"
#include "widgets/sfptransceiver.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// A present module with a few telling values and zero in the remaining fields. Zero is not
// neutral: as a compliance or option code it means declared, as diagnosticType it shows "Int.
// calibrated/Av. power", and as alarmWarningFlags it means the flags are implemented. Tests that
// need something undeclared have to set it.
SfpModuleRecord presentModule() {
    SfpModuleRecord module{};
    module.present = 1;
    // Sixteen characters with the padding, plus the terminator. The panel shows the padding
    // unchanged, so the expected text carries the same six trailing spaces.
    std::strcpy(module.vendorName, "ACME CORP.      ");
    // The top byte 0xAB lies outside the 24 bits of an OUI; the panel has to drop it and show
    // 0x00904c.
    module.vendorOui = 0xAB00904C;
    std::strcpy(module.partNumber, "SFP-10G-SR");
    std::strcpy(module.dateCode, "05-11-2019 AB");
    // In units of 100 Mbps, so 103 shows as "10300 Mbps".
    module.nominalBitrate = 103;
    module.bitrateMarginUpper = 5;
    module.identifier = 3;
    module.extIdentifier = 4;
    module.connector = 7;
    module.wavelength = 850;
    module.lengthSmf = 10000;
    module.lengthOm2 = 300;
    // Negative lengths stand for "longer than can be stated": -1 shows as ">254m" for copper.
    module.lengthCopper = -1;
    module.temperature = 23.5f;
    module.vcc = 3.3f;
    module.txBias = 6.25f;
    module.txPower = 0.5012f;
    module.rxPower = 0.0f;
    // The threshold arrays are indexed by measurement: 0 is the temperature, 1 the supply voltage,
    // then TX bias, TX power and RX power.
    module.highAlarm[0] = 75.0f;
    module.lowWarning[1] = 3.1f;
    // 0x1021 sets bits 0, 5 and 12. Bit 0 is the temperature alarm, bit 5 the temperature warning
    // and bit 12 RX LOS, so each of the three rows of the alarm table gets one name.
    module.flags = 0x1021;
    return module;
}

TEST(SfpTexts, TablesAndTheirFallBacks) {
    using namespace sfp_texts;
    struct TextCase {
        QString shown;
        const char* expected;
    };
    // The cases sit on the edges of the tables: connector 34 is the last named code before the
    // reserved 35, and codes from 128 up are vendor specific. Negative codes have to reach a
    // fall-back text instead of indexing a table: encoding(-1) gives "Reserved" and
    // monitoringType(-1) "None". Single mode lengths have two such codes, -1 for beyond 25.4 km
    // and -2 for beyond 254 km.
    const TextCase cases[] = {
        {nominalBitRate(103), "10300 Mbps"}, {nominalBitRate(0), "Unspecified"},
        {margin(5), "5%"},                   {identifier(15), "Reserved (0x0f)"},
        {identifier(128), "Vendor specific (0x80)"}, {identifier(3), "SFP or SFP+"},
        {connector(34), "RJ45"},             {connector(13), "Reserved (0x0d)"},
        {connector(35), "Reserved (0x23)"},  {connector(200), "Vendor specific (0xc8)"},
        {rateIdentifier(9), "Unspecified"},  {rateIdentifier(11), "Unallocated"},
        {rateIdentifier(10), "FC-PI-5 (TX and RX)"}, {encoding(7), "Reserved"},
        {encoding(-1), "Reserved"},          {encoding(6), "64B/66B"},
        {lengthSingleMode(10000), "10.0km"}, {lengthSingleMode(-1), ">25.4km"},
        {lengthSingleMode(-2), ">254km"},    {lengthCopper(5), "5m"},
        {lengthCopper(-1), ">254m"},         {lengthMultiMode(300), "300m"},
        {lengthMultiMode(-1), ">2.54km"},    {lengthMultiMode(0), "Unspecified"},
        {monitoringType(4), "None"},         {monitoringType(2), "Ext. calibrated/Av. power"},
        {monitoringType(9), "None"},         {monitoringType(-1), "None"},
        {compliance(5), "Rev 11.0 SFF-8472"}, {compliance(6), "Unknown"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.shown.toStdString(), c.expected);
    }
}

// Drives the panel directly with records, without a window, worker or emulator, so the texts can
// be read as soon as show() returns.
class SfpDisplayTest : public ::testing::Test {
protected:
    // Hands both records to the panel as one valid reply. The reply is a local that ends with this
    // call, so the panel has to keep its own copy for the detail windows that tests open later.
    void show(const SfpModuleRecord& a, const SfpModuleRecord& b) {
        SfpInfo info{};
        info.valid = 1;
        info.portCount = 2;
        info.modules[0] = a;
        info.modules[1] = b;
        panel.showModuleInfo(&info);
    }
    SFPDisplay panel;
};

TEST_F(SfpDisplayTest, APresentModuleAndAnAbsentPort) {
    // The zeroed second record has present at 0, which is what makes port B absent.
    show(presentModule(), SfpModuleRecord{});
    EXPECT_EQ(textAt(panel, "gridLayout_3", 1, 1), "Present");
    EXPECT_EQ(textAt(panel, "gridLayout_3", 3, 1), "ACME CORP.      ");
    EXPECT_EQ(textAt(panel, "gridLayout_3", 5, 1), "0x00904c");
    EXPECT_EQ(textAt(panel, "gridLayout_5", 1, 1), "10300 Mbps");
    EXPECT_EQ(textAt(panel, "gridLayout_5", 3, 1), "5%");
    // The lower margin was left at 0, which shows as unspecified and not as "0%".
    EXPECT_EQ(textAt(panel, "gridLayout_5", 5, 1), "Unspecified");
    EXPECT_EQ(textAt(panel, "gridLayout_4", 3, 1), "0x04");
    EXPECT_EQ(textAt(panel, "gridLayout_4", 5, 1), "LC");
    EXPECT_EQ(textAt(panel, "gridLayout_4", 9, 1), "850 nm");
    EXPECT_EQ(textAt(panel, "gridLayout_4", 13, 1), "Int. calibrated/Av. power");
    EXPECT_EQ(textAt(panel, "gridLayout_6", 1, 1), "10.0km");
    EXPECT_EQ(textAt(panel, "gridLayout_6", 3, 1), "300m");
    EXPECT_EQ(textAt(panel, "gridLayout_6", 7, 1), ">254m");
    // Measurement i stands in row 2 * i + 1, with its present value in column 5: temperature in
    // row 1, voltage in row 3 and RX power, the fifth, in row 9. The decimals differ by quantity,
    // from one for the temperature to four for the powers.
    EXPECT_EQ(textAt(panel, "measuresTableA", 1, 5), QString::fromUtf8("23.5\u00B0C"));
    EXPECT_EQ(textAt(panel, "measuresTableA", 3, 5), "3.30V");
    EXPECT_EQ(textAt(panel, "measuresTableA", 5, 5), "6.250mA");
    EXPECT_EQ(textAt(panel, "measuresTableA", 7, 5), "0.5012mW");
    EXPECT_EQ(textAt(panel, "measuresTableA", 9, 5), "0.0000mW");
    // Column 4 holds the high alarm threshold and column 2 the low warning one.
    EXPECT_EQ(textAt(panel, "measuresTableA", 1, 4), QString::fromUtf8("75.0\u00B0C"));
    EXPECT_EQ(textAt(panel, "measuresTableA", 3, 2), "3.10V");
    // Each flag name is followed by a space, also the last, so the expected texts end in one.
    EXPECT_EQ(textAt(panel, "alarmTableA", 1, 1), "Temperature ");
    EXPECT_EQ(textAt(panel, "alarmTableA", 3, 1), "Temperature ");
    EXPECT_EQ(textAt(panel, "alarmTableA", 5, 1), "RX LOS ");

    EXPECT_EQ(textAt(panel, "gridLayout_3", 1, 2), "Absent");
    EXPECT_EQ(textAt(panel, "gridLayout_3", 3, 2), "");
    EXPECT_EQ(textAt(panel, "measuresTableB", 1, 5), "");
    // An absent port leaves this empty; "None " would say that its flags had been read and none
    // was set.
    EXPECT_EQ(textAt(panel, "alarmTableB", 1, 1), "");
    const QList<QPushButton*> buttons = panel.buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        // The buttons alternate between the ports, even for A and odd for B, so just the even ones
        // are enabled here.
        EXPECT_EQ(buttons[i]->isEnabled(), i % 2 == 0) << buttons[i]->objectName().toStdString();
    }
}

TEST_F(SfpDisplayTest, InvalidDataEmptiesTheTextsAndKeepsTheButtons) {
    // A valid reply comes first, so that there are texts to empty and button states to keep.
    show(presentModule(), SfpModuleRecord{});
    SfpInfo invalid{};
    // The reply is still invalid, as valid stays 0. Marking port B present in it shows that the
    // panel ignores the records of such a reply.
    invalid.modules[1].present = 1;
    panel.showModuleInfo(&invalid);
    EXPECT_EQ(textAt(panel, "gridLayout_3", 1, 1), "");
    EXPECT_EQ(textAt(panel, "gridLayout_3", 1, 2), "");
    EXPECT_EQ(textAt(panel, "measuresTableA", 1, 5), "");
    // Port A counts as absent in the invalid reply, yet its button stays enabled, and port B's
    // stays disabled: both states come from the last valid reply.
    EXPECT_TRUE(panel.buttons()[0]->isEnabled());
    EXPECT_FALSE(panel.buttons()[1]->isEnabled());
}

TEST_F(SfpDisplayTest, MissingDiagnosticsAndFlagsNotImplemented) {
    // Three inputs, then the texts they should give in the voltage row and the alarm table of port
    // B.
    struct DiagnosticsCase {
        const char* name;
        int32_t monitoring;
        int32_t flagsDeclaration;
        uint32_t flags;
        const char* value;
        const char* threshold;
        const char* warnings;
        const char* alarms;
        const char* status;
    };
    // Type 4 means no diagnostics and blanks the whole row. A non-zero flags declaration keeps the
    // measured value but blanks the thresholds and the flags, even though 0x1021 is set. With the
    // flags implemented and none set, warnings and alarms read "None " while the status row stays
    // empty. Bits 5 and 8 are the warnings for measurements 0 and 3, temperature and TX power.
    const DiagnosticsCase cases[] = {
        {"no diagnostics", 4, 0, 0, "", "", "", "", ""},
        {"flags not implemented", 0, 1, 0x1021, "3.30V", "", "", "", ""},
        {"no flag set", 0, 0, 0, "3.30V", "0.00V", "None ", "None ", ""},
        {"two warnings", 0, 0, (1u << 5) | (1u << 8), "3.30V", "0.00V", "Temperature TX Power ", "None ", ""},
    };
    for (const DiagnosticsCase& c : cases) {
        SCOPED_TRACE(c.name);
        SfpModuleRecord module = presentModule();
        module.diagnosticType = c.monitoring;
        module.alarmWarningFlags = c.flagsDeclaration;
        module.flags = c.flags;
        // The same record goes to both ports; the checks read port B's tables, where the test
        // above reads the values of port A.
        show(module, module);
        EXPECT_EQ(textAt(panel, "measuresTableB", 3, 5), c.value);
        EXPECT_EQ(textAt(panel, "measuresTableB", 3, 1), c.threshold);
        EXPECT_EQ(textAt(panel, "alarmTableB", 1, 1), c.warnings);
        EXPECT_EQ(textAt(panel, "alarmTableB", 3, 1), c.alarms);
        EXPECT_EQ(textAt(panel, "alarmTableB", 5, 1), c.status);
    }
}

TEST_F(SfpDisplayTest, AnAllOnesModuleImageShowsWithoutCrash) {
    SfpModuleRecord module;
    // Sets the 32-bit integers to -1 and fills the texts with 0xFF bytes, leaving them without an
    // end.
    std::memset(&module, 0xFF, sizeof module);
    // Without these terminators, reading a text would run on past its array. The index is the last
    // place of each one, for instance 16 after sixteen characters.
    module.vendorName[16] = module.partNumber[16] = module.revision[4] = module.dateCode[13] =
        module.serialNumber[16] = '\0';
    show(module, module);
    // Every code reads as -1 here: below 128, so a reserved one.
    EXPECT_EQ(textAt(panel, "gridLayout_4", 1, 2), "Reserved (0xff)");
    EXPECT_EQ(textAt(panel, "gridLayout_6", 1, 2), ">25.4km");
    // The OUI field holds 0xffffffff here and is cut to its lower 24 bits.
    EXPECT_EQ(textAt(panel, "gridLayout_3", 5, 2), "0xffffff");
}

}  // namespace

namespace {

// Copies the texts in the order of values(), which is the order that the expected lists and the
// indexes in the tests refer to.
QStringList optionTexts(const SFPOptions& window) {
    QStringList texts;
    for (const QLabel* label : window.values()) {
        texts << label->text();
    }
    return texts;
}

TEST(SfpOptions, EachDeclarationToItsText) {
    // A zeroed record declares every option, because 0 is the code for declared. It gives the
    // opposite of what a reader might expect from empty data.
    SfpModuleRecord module{};
    SFPOptions declared(nullptr, module);
    EXPECT_EQ(optionTexts(declared),
              (QStringList{"Cooled laser transmitter", "Power Level 2", "Linear receiver output", "Implemented",
                           "Implemented", "Implemented", "Implemented", "Implemented", "Implemented",
                           "Implemented", "Implemented", "Implemented", "Implemented", "Implemented"}));
    std::memset(&module, 0xFF, sizeof module);
    // Loss of signal is the one option here with a third state: 0 is implemented, 2 implemented
    // but inverted, and other values not implemented. Its text is at index 6.
    module.lossOfSignal = 2;
    // With 1 here and -1 in the neighbouring fields, the list shows that both values count as not
    // implemented.
    module.softTxFault = 1;
    SFPOptions other(nullptr, module);
    EXPECT_EQ(optionTexts(other),
              (QStringList{"Uncooled laser transmitter or unspecified", "Power Level 1 or unspecified",
                           "Limiting receiver output", "Not Implemented", "Not Implemented", "Not Implemented",
                           "Implemented, Inverted", "Not Implemented", "Not Implemented", "Not Implemented",
                           "Not Implemented", "Not Implemented", "Not Implemented", "Not Implemented"}));
    for (int32_t lossOfSignal : {1, 3, -1}) {
        module.lossOfSignal = lossOfSignal;
        // The temporary window lives until the end of the whole expression, long enough for text()
        // to copy the string out of its label.
        EXPECT_EQ(SFPOptions(nullptr, module).values().at(6)->text(), "Not Implemented");
    }
}

TEST_F(SfpDisplayTest, DetailWindowsAreSnapshotsDeletedOnClose) {
    SfpModuleRecord module = presentModule();
    module.tenGBaseSr = 0;
    // Code 4 shows as "SONET LR-1". It differs from the 0 set later, so a window that followed the
    // panel would be noticed.
    module.sonetReachSpecifier = 4;
    // Both ports get the same record, so the checks in the loops below hold for either window,
    // whatever order findChildren returns them in.
    show(module, module);
    panel.buttons()[5]->click();  // enhanced options of port B
    panel.buttons()[3]->click();  // options of port B
    panel.buttons()[0]->click();  // transceiver of port A
    panel.buttons()[1]->click();  // transceiver of port B
    QList<SFPOptions*> windows = panel.findChildren<SFPOptions*>();
    QList<SFPTransceiver*> transceivers = panel.findChildren<SFPTransceiver*>();
    // Two of each kind, since the buttons for options and for enhanced options both open an
    // SFPOptions. The sizes are fatal because later lines use fixed indexes.
    ASSERT_EQ(windows.size(), 2);
    ASSERT_EQ(transceivers.size(), 2);
    for (SFPOptions* window : windows) {
        EXPECT_FALSE(window->isModal());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->values().at(7)->text(), "Implemented");
    }
    for (SFPTransceiver* window : transceivers) {
        EXPECT_FALSE(window->isModal());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_EQ(window->windowTitle(), "Transceiver");
        EXPECT_EQ(window->values().at(3)->text(), "Yes");
        EXPECT_EQ(window->values().at(18)->text(), "SONET LR-1");
    }
    // These three changes would turn the texts checked below into "Not Implemented", "No" and
    // "SONET SR" if the open windows followed the panel. They keep what they showed when opened.
    // This record also becomes the last valid one, which the end of the test relies on.
    module.alarmWarningFlags = 1;
    module.tenGBaseSr = 1;
    module.sonetReachSpecifier = 0;
    show(module, module);
    EXPECT_EQ(windows[0]->values().at(7)->text(), "Implemented");
    EXPECT_EQ(transceivers[1]->values().at(3)->text(), "Yes");
    EXPECT_EQ(transceivers[1]->values().at(18)->text(), "SONET LR-1");
    // A QPointer turns null when its object is deleted, so the deletion can be tested without
    // touching the freed window.
    QPointer<SFPOptions> closed(windows[0]);
    QPointer<SFPTransceiver> closedTransceiver(transceivers[0]);
    closed->close();
    closedTransceiver->close();
    // Closing a window with WA_DeleteOnClose posts a deferred delete. No event loop runs in this
    // test, so the event has to be delivered by hand before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(closedTransceiver.isNull());
    EXPECT_EQ(panel.findChildren<SFPOptions*>().size(), 1);
    EXPECT_EQ(panel.findChildren<SFPTransceiver*>().size(), 1);

    // Invalid data later: a window opened now shows the last valid record.
    const SfpInfo invalid{};
    panel.showModuleInfo(&invalid);
    // The button is still enabled because invalid data leaves the buttons alone.
    panel.buttons()[0]->click();
    const QList<SFPTransceiver*> afterInvalid = panel.findChildren<SFPTransceiver*>();
    // The window of transceivers[1], still open, and the one just opened.
    ASSERT_EQ(afterInvalid.size(), 2);
    for (SFPTransceiver* window : afterInvalid) {
        // The old window keeps "SONET LR-1" from the first record; the new one shows code 0 of the
        // second record as "SONET SR". The object behind transceivers[0] is gone, so that pointer
        // must not be used any more.
        EXPECT_EQ(window->values().at(18)->text(), window == transceivers[1] ? "SONET LR-1" : "SONET SR");
    }
}

}  // namespace

namespace {

// Declaration i of the transceiver codes: the record's fifty-six consecutive
// integers from the first 10G Ethernet code on.
void setDeclaration(SfpModuleRecord& module, int index, int32_t value) {
    // Index 18, for example, lies 72 bytes after tenGBaseEr and is the reach specifier. This holds
    // only while the codes stay 32-bit, adjacent and in the order of values(). The index has to be
    // from 0 to 55; it is not checked, and a larger one would write beyond the codes.
    const size_t offset = offsetof(SfpModuleRecord, tenGBaseEr) + sizeof(int32_t) * static_cast<size_t>(index);
    // Copied as bytes, because the target is reached by an offset from the record and not through
    // a named member.
    std::memcpy(reinterpret_cast<char*>(&module) + offset, &value, sizeof value);
}

// Returns copies of the texts, so it can be given a temporary window that is gone after the call.
QStringList transceiverTexts(const SFPTransceiver& window) {
    QStringList texts;
    for (const QLabel* label : window.values()) {
        texts << label->text();
    }
    return texts;
}

// Where a code should appear on screen. Entry i of the table below belongs to values()[i] and to
// setDeclaration's index i, so a new code has to be added at the same position in all three.
struct TransceiverRow {
    const char* group;
    const char* caption;
};

// Down the left column, then the middle, then the right.
const TransceiverRow kTransceiverRows[56] = {
    {"10G Ethernet Compliance", "10G BASE-ER"},
    {"10G Ethernet Compliance", "10G BASE-LRM"},
    {"10G Ethernet Compliance", "10G BASE-LR"},
    {"10G Ethernet Compliance", "10G BASE-SR"},
    {"Infiniband Compliance", "1X SX"},
    {"Infiniband Compliance", "1X LX"},
    {"Infiniband Compliance", "1X Copper Active"},
    {"Infiniband Compliance", "1X Copper Passive"},
    {"SONET Compliance", "OC-192 short reach"},
    {"SONET Compliance", "OC 48 long reach"},
    {"SONET Compliance", "OC 48 intermediate reach"},
    {"SONET Compliance", "OC 48 short reach"},
    {"SONET Compliance", "OC 12 single mode long reach"},
    {"SONET Compliance", "OC 12 single mode intermediate reach"},
    {"SONET Compliance", "OC 12 short reach"},
    {"SONET Compliance", "OC 3 single mode long reach"},
    {"SONET Compliance", "OC 3 single mode intermediate reach"},
    {"SONET Compliance", "OC 3 short reach"},
    {"SONET Compliance", "SONET Reach Specifier"},
    {"Gigabit Ethernet Compliance", "BASE-PX"},
    {"Gigabit Ethernet Compliance", "BASE-BX10"},
    {"Gigabit Ethernet Compliance", "100BASE-FX"},
    {"Gigabit Ethernet Compliance", "100BASE-LX/LX10"},
    {"Gigabit Ethernet Compliance", "1000BASE-T"},
    {"Gigabit Ethernet Compliance", "1000BASE-CX"},
    {"Gigabit Ethernet Compliance", "1000BASE-LX"},
    {"Gigabit Ethernet Compliance", "1000BASE-SX"},
    {"ESCON Compliance", "ESCON MMF 1310nm LED"},
    {"ESCON Compliance", "ESCON SMF 1310nm Laser"},
    {"Fibre Channel transmitter technology", "Shortwave Laser, linear RX (SA)"},
    {"Fibre Channel transmitter technology", "Longwave Laser (LC)"},
    {"Fibre Channel transmitter technology", "Electrical inter-enclosure (EL)"},
    {"Fibre Channel transmitter technology", "Electrical intra-enclosure (EL)"},
    {"Fibre Channel transmitter technology", "Shortwave Laser w/o OFC (SN)"},
    {"Fibre Channel transmitter technology", "Shortwave Laser w/ OFC (SL)"},
    {"Fibre Channel transmitter technology", "Longwave Laser (LL)"},
    {"Fibre Channel link length", "very long distance (V)"},
    {"Fibre Channel link length", "short distance (S)"},
    {"Fibre Channel link length", "intermediate distance (I)"},
    {"Fibre Channel link length", "long distance (L)"},
    {"Fibre Channel link length", "medium distance (M)"},
    {"SFP+ Cable Technology", "Active Cable"},
    {"SFP+ Cable Technology", "Passive Cable"},
    {"Fibre Channel Transmission Media", "Twin Axial Pair (TW)"},
    {"Fibre Channel Transmission Media", "Shielded Twisted Pair (TP)"},
    {"Fibre Channel Transmission Media", "Miniature Coax (MI)"},
    {"Fibre Channel Transmission Media", "Video Coax (TV)"},
    {"Fibre Channel Transmission Media", "Multi-mode 62.5\u00B5m (M6)"},
    {"Fibre Channel Transmission Media", "Multi-mode 50\u00B5m (M5)"},
    {"Fibre Channel Transmission Media", "Single Mode (SM)"},
    {"Fibre Channel Speed", "1600 MBytes/Sec"},
    {"Fibre Channel Speed", "1200 MBytes/Sec"},
    {"Fibre Channel Speed", "800 MBytes/Sec"},
    {"Fibre Channel Speed", "400 MBytes/Sec"},
    {"Fibre Channel Speed", "200 MBytes/Sec"},
    {"Fibre Channel Speed", "100 MBytes/Sec"},
};

// The one position of the 56 that holds a code with several texts; the others show Yes for 0 and
// No for anything else.
constexpr int kReachIndex = 18;

// The title of a value label's group and the caption beside it.
std::pair<QString, QString> shownRow(QLabel* value) {
    auto* box = qobject_cast<QGroupBox*>(value->parentWidget());
    auto* grid = box != nullptr ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
    if (grid == nullptr) {
        return {"<no group>", "<no grid>"};
    }
    int row = -1, column = -1, rows = 0, columns = 0;
    // The position of the value label gives the row; the caption has to be in column 0 of that row
    // and the value itself in column 1. The two spans are filled in because the call requires
    // them, and are not used.
    grid->getItemPosition(grid->indexOf(value), &row, &column, &rows, &columns);
    QLayoutItem* item = grid->itemAtPosition(row, 0);
    const auto* caption = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return {box->title(), caption != nullptr && column == 1 ? caption->text() : "<no caption>"};
}

TEST(SfpTransceiver, EachDeclarationShowsInItsOwnRowOfItsGroup) {
    for (int index = 0; index < 56; ++index) {
        SCOPED_TRACE(index);
        // Zero declares everything, so the window starts with Yes in 55 rows and "SONET SR" in the
        // reach row. Setting one code to 1 then has to change that row and no other.
        SfpModuleRecord module{};
        setDeclaration(module, index, 1);
        SFPTransceiver window(nullptr, module);
        // Checked before the inner loop, which reads 56 texts by position.
        ASSERT_EQ(window.values().size(), 56);
        const QStringList texts = transceiverTexts(window);
        for (int other = 0; other < 56; ++other) {
            // For the reach row the changed value is code 1, "SONET SR-1", and the unchanged one
            // "SONET SR". Elsewhere the changed row reads "No" and the rest "Yes".
            const char* expected = other == kReachIndex ? (other == index ? "SONET SR-1" : "SONET SR")
                                   : other == index     ? "No"
                                                        : "Yes";
            EXPECT_EQ(texts.at(other).toStdString(), expected) << other;
        }
        // The text test shows that the code reaches the right label; this one shows that the label
        // stands beside the right caption.
        const auto [group, caption] = shownRow(window.values().at(index));
        EXPECT_EQ(group.toStdString(), kTransceiverRows[index].group);
        EXPECT_EQ(caption, QString::fromUtf8(kTransceiverRows[index].caption));
    }
}

TEST(SfpTransceiver, ReachCodesAndNonZeroDeclarations) {
    // Codes 0 to 6 have a text. The first one beyond, a large one and a negative one all have to
    // give "Unknown".
    const std::pair<int32_t, const char*> reaches[] = {
        {0, "SONET SR"},   {1, "SONET SR-1"}, {2, "SONET IR-1"}, {3, "SONET IR-2"}, {4, "SONET LR-1"},
        {5, "SONET LR-2"}, {6, "SONET LR-3"}, {7, "Unknown"},    {100, "Unknown"},  {-1, "Unknown"},
    };
    for (const auto& [code, text] : reaches) {
        SfpModuleRecord module{};
        setDeclaration(module, kReachIndex, code);
        // The same number also goes into an ordinary yes or no code, which shows that 2, 100 or -1
        // count as undeclared just as 1 does.
        setDeclaration(module, 0, code);
        const QStringList texts = transceiverTexts(SFPTransceiver(nullptr, module));
        EXPECT_EQ(texts.at(kReachIndex).toStdString(), text) << code;
        EXPECT_EQ(texts.at(0).toStdString(), code == 0 ? "Yes" : "No") << code;
    }
    // An all-ones module image: every code undeclared, the reach unknown.
    SfpModuleRecord module;
    std::memset(&module, 0xFF, sizeof module);
    const QStringList texts = transceiverTexts(SFPTransceiver(nullptr, module));
    // The 55 yes or no codes; the reach specifier is the remaining one of the 56.
    EXPECT_EQ(texts.count("No"), 55);
    EXPECT_EQ(texts.at(kReachIndex), "Unknown");
}

TEST(SfpTransceiver, FormColumnsAndTranslatedCaptionsOnly) {
    // A plain dialog with just the generated form, so the labels still hold the texts of the form
    // and no record has been filled in.
    QDialog bare;
    Ui_SFPTransceiver form;
    form.setupUi(&bare);
    EXPECT_EQ(bare.objectName(), "SFPTransceiver");
    EXPECT_EQ(bare.size(), QSize(1215, 624));
    // Two labels for each of the 56 codes: a caption and a value. The value labels are the 56
    // counted below by their "TextLabel" placeholder, so a caption left with that text would raise
    // the count.
    EXPECT_EQ(bare.findChildren<QLabel*>().size(), 112);
    int placeholders = 0;
    for (const QLabel* label : bare.findChildren<QLabel*>()) {
        placeholders += label->text() == "TextLabel" ? 1 : 0;
    }
    EXPECT_EQ(placeholders, 56);
    // Each column: its groups from the top, then a spacer that pushes them up.
    const std::pair<QVBoxLayout*, QStringList> columns[] = {
        {form.verticalLayout, {"10G Ethernet Compliance", "Infiniband Compliance", "SONET Compliance"}},
        {form.verticalLayout_2,
         {"Gigabit Ethernet Compliance", "ESCON Compliance", "Fibre Channel transmitter technology"}},
        {form.verticalLayout_3,
         {"Fibre Channel link length", "SFP+ Cable Technology", "Fibre Channel Transmission Media",
          "Fibre Channel Speed"}},
    };
    for (const auto& [column, titles] : columns) {
        // One item more than there are groups, for the spacer at the end. Fatal, since the spacer
        // is then fetched by that last position.
        ASSERT_EQ(column->count(), titles.size() + 1);
        for (int i = 0; i < titles.size(); ++i) {
            auto* box = qobject_cast<QGroupBox*>(column->itemAt(i)->widget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->title(), titles[i]);
        }
        QSpacerItem* spacer = column->itemAt(titles.size())->spacerItem();
        ASSERT_NE(spacer, nullptr);
        EXPECT_EQ(spacer->sizeHint(), QSize(20, 40));
        // Expanding in height lets the spacer take the free space, so the groups keep to the top
        // when the dialog grows.
        EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    }

    manager_testing::ContextTranslator translator("SFPTransceiver");
    // Installed just while the window is built, which is when the form's captions are looked up.
    // It is removed again before the checks so that it does not affect other tests in the process.
    QCoreApplication::installTranslator(&translator);
    SFPTransceiver window(nullptr, SfpModuleRecord{});
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(window.windowTitle(), "T:Transceiver");
    // Row 47 has a micro sign in its caption, so this also shows that non-ASCII text passes
    // through the translation intact.
    const auto [group, caption] = shownRow(window.values().at(47));
    EXPECT_EQ(group, "T:Fibre Channel Transmission Media");
    EXPECT_EQ(caption, QString::fromUtf8("T:Multi-mode 62.5\u00B5m (M6)"));
    // The values are expected without the "T:" mark: the title, groups and captions are
    // translated, the texts for the codes are not.
    EXPECT_EQ(window.values().at(47)->text(), "Yes");
    EXPECT_EQ(window.values().at(kReachIndex)->text(), "SONET SR");
}

}  // namespace
