// The SFP panel on crafted module records: every text table with its
// fall-back, absent and invalid data, missing diagnostics and flags.

#include "ui_sfpdisplay.h"
#include "widgets/sfp_texts.h"
#include "widgets/sfpdisplay.h"
#include "widgets/sfpoptions.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>

namespace {

QString textAt(SFPDisplay& panel, const char* grid, int row, int column) {
    auto* layout = panel.findChild<QGridLayout*>(grid);
    EXPECT_NE(layout, nullptr) << grid;
    QLayoutItem* item = layout != nullptr ? layout->itemAtPosition(row, column) : nullptr;
    auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label != nullptr ? label->text() : QStringLiteral("<no label>");
}

SfpModuleRecord presentModule() {
    SfpModuleRecord module{};
    module.present = 1;
    std::strcpy(module.vendorName, "ACME CORP.      ");
    module.vendorOui = 0xAB00904C;
    std::strcpy(module.partNumber, "SFP-10G-SR");
    std::strcpy(module.dateCode, "05-11-2019 AB");
    module.nominalBitrate = 103;
    module.bitrateMarginUpper = 5;
    module.identifier = 3;
    module.extIdentifier = 4;
    module.connector = 7;
    module.wavelength = 850;
    module.lengthSmf = 10000;
    module.lengthOm2 = 300;
    module.lengthCopper = -1;
    module.temperature = 23.5f;
    module.vcc = 3.3f;
    module.txBias = 6.25f;
    module.txPower = 0.5012f;
    module.rxPower = 0.0f;
    module.highAlarm[0] = 75.0f;
    module.lowWarning[1] = 3.1f;
    module.flags = 0x1021;
    return module;
}

TEST(SfpTexts, TablesAndTheirFallBacks) {
    using namespace sfp_texts;
    struct TextCase {
        QString shown;
        const char* expected;
    };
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
        {compliance(5), "Rev 11.0 SFF-8472"}, {compliance(6), "Unknown"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.shown.toStdString(), c.expected);
    }
}

class SfpDisplayTest : public ::testing::Test {
protected:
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
    show(presentModule(), SfpModuleRecord{});
    EXPECT_EQ(textAt(panel, "gridLayout_3", 1, 1), "Present");
    EXPECT_EQ(textAt(panel, "gridLayout_3", 3, 1), "ACME CORP.      ");
    EXPECT_EQ(textAt(panel, "gridLayout_3", 5, 1), "0x00904c");
    EXPECT_EQ(textAt(panel, "gridLayout_5", 1, 1), "10300 Mbps");
    EXPECT_EQ(textAt(panel, "gridLayout_5", 3, 1), "5%");
    EXPECT_EQ(textAt(panel, "gridLayout_5", 5, 1), "Unspecified");
    EXPECT_EQ(textAt(panel, "gridLayout_4", 3, 1), "0x04");
    EXPECT_EQ(textAt(panel, "gridLayout_4", 5, 1), "LC");
    EXPECT_EQ(textAt(panel, "gridLayout_4", 9, 1), "850 nm");
    EXPECT_EQ(textAt(panel, "gridLayout_4", 13, 1), "Int. calibrated/Av. power");
    EXPECT_EQ(textAt(panel, "gridLayout_6", 1, 1), "10.0km");
    EXPECT_EQ(textAt(panel, "gridLayout_6", 3, 1), "300m");
    EXPECT_EQ(textAt(panel, "gridLayout_6", 7, 1), ">254m");
    EXPECT_EQ(textAt(panel, "measuresTableA", 1, 5), QString::fromUtf8("23.5\u00B0C"));
    EXPECT_EQ(textAt(panel, "measuresTableA", 3, 5), "3.30V");
    EXPECT_EQ(textAt(panel, "measuresTableA", 5, 5), "6.250mA");
    EXPECT_EQ(textAt(panel, "measuresTableA", 7, 5), "0.5012mW");
    EXPECT_EQ(textAt(panel, "measuresTableA", 9, 5), "0.0000mW");
    EXPECT_EQ(textAt(panel, "measuresTableA", 1, 4), QString::fromUtf8("75.0\u00B0C"));
    EXPECT_EQ(textAt(panel, "measuresTableA", 3, 2), "3.10V");
    EXPECT_EQ(textAt(panel, "alarmTableA", 1, 1), "Temperature ");
    EXPECT_EQ(textAt(panel, "alarmTableA", 3, 1), "Temperature ");
    EXPECT_EQ(textAt(panel, "alarmTableA", 5, 1), "RX LOS ");

    EXPECT_EQ(textAt(panel, "gridLayout_3", 1, 2), "Absent");
    EXPECT_EQ(textAt(panel, "gridLayout_3", 3, 2), "");
    EXPECT_EQ(textAt(panel, "measuresTableB", 1, 5), "");
    EXPECT_EQ(textAt(panel, "alarmTableB", 1, 1), "");
    const QList<QPushButton*> buttons = panel.buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->isEnabled(), i % 2 == 0) << buttons[i]->objectName().toStdString();
    }
}

TEST_F(SfpDisplayTest, InvalidDataEmptiesTheTextsAndKeepsTheButtons) {
    show(presentModule(), SfpModuleRecord{});
    SfpInfo invalid{};
    invalid.modules[1].present = 1;
    panel.showModuleInfo(&invalid);
    EXPECT_EQ(textAt(panel, "gridLayout_3", 1, 1), "");
    EXPECT_EQ(textAt(panel, "gridLayout_3", 1, 2), "");
    EXPECT_EQ(textAt(panel, "measuresTableA", 1, 5), "");
    EXPECT_TRUE(panel.buttons()[0]->isEnabled());
    EXPECT_FALSE(panel.buttons()[1]->isEnabled());
}

TEST_F(SfpDisplayTest, MissingDiagnosticsAndFlagsNotImplemented) {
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
    std::memset(&module, 0xFF, sizeof module);
    module.vendorName[16] = module.partNumber[16] = module.revision[4] = module.dateCode[13] =
        module.serialNumber[16] = '\0';
    show(module, module);
    // Every code reads as -1 here: below 128, so a reserved one.
    EXPECT_EQ(textAt(panel, "gridLayout_4", 1, 2), "Reserved (0xff)");
    EXPECT_EQ(textAt(panel, "gridLayout_6", 1, 2), ">25.4km");
    EXPECT_EQ(textAt(panel, "gridLayout_3", 5, 2), "0xffffff");
}

}  // namespace

namespace {

QStringList optionTexts(const SFPOptions& window) {
    QStringList texts;
    for (const QLabel* label : window.values()) {
        texts << label->text();
    }
    return texts;
}

TEST(SfpOptions, EachDeclarationToItsText) {
    SfpModuleRecord module{};
    SFPOptions declared(nullptr, module);
    EXPECT_EQ(optionTexts(declared),
              (QStringList{"Cooled laser transmitter", "Power Level 2", "Linear receiver output", "Implemented",
                           "Implemented", "Implemented", "Implemented", "Implemented", "Implemented",
                           "Implemented", "Implemented", "Implemented", "Implemented", "Implemented"}));
    std::memset(&module, 0xFF, sizeof module);
    module.lossOfSignal = 2;
    module.softTxFault = 1;
    SFPOptions other(nullptr, module);
    EXPECT_EQ(optionTexts(other),
              (QStringList{"Uncooled laser transmitter or unspecified", "Power Level 1 or unspecified",
                           "Limiting receiver output", "Not Implemented", "Not Implemented", "Not Implemented",
                           "Implemented, Inverted", "Not Implemented", "Not Implemented", "Not Implemented",
                           "Not Implemented", "Not Implemented", "Not Implemented", "Not Implemented"}));
    for (int32_t lossOfSignal : {1, 3, -1}) {
        module.lossOfSignal = lossOfSignal;
        EXPECT_EQ(SFPOptions(nullptr, module).values().at(6)->text(), "Not Implemented");
    }
}

TEST_F(SfpDisplayTest, OptionWindowsAreSnapshotsDeletedOnClose) {
    SfpModuleRecord module = presentModule();
    show(module, module);
    panel.buttons()[5]->click();  // enhanced options of port B
    panel.buttons()[3]->click();  // options of port B
    QList<SFPOptions*> windows = panel.findChildren<SFPOptions*>();
    ASSERT_EQ(windows.size(), 2);
    for (SFPOptions* window : windows) {
        EXPECT_FALSE(window->isModal());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->values().at(7)->text(), "Implemented");
    }
    module.alarmWarningFlags = 1;
    show(module, module);
    EXPECT_EQ(windows[0]->values().at(7)->text(), "Implemented");
    QPointer<SFPOptions> closed(windows[0]);
    closed->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(panel.findChildren<SFPOptions*>().size(), 1);
}

}  // namespace
