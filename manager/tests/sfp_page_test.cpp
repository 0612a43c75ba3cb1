// The SFP page end to end: the window, its worker and the library on the
// emulator's modules, shown in the panel and its detail windows. The panel
// with one module present and one cage empty, and both detail windows, are
// saved as pictures into $FORM_SCREENSHOT_DIR (default: form_screenshots);
// run under Xvfb with QT_QPA_PLATFORM=xcb to see them as a desktop draws them.

#include "emulator_process.h"
#include "manager_rig.h"
#include "sfp_panel_cells.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "widgets/sfpoptions.h"
#include "widgets/sfptransceiver.h"
#include "window/mainwindow.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using manager_testing::processEventsUntil;

namespace {

// The tests address the emulator by this id, and SetUp checks that the window's second device has
// the same number as its handle, so commands and panel concern one device.
constexpr int64_t kSfpPageDevice = 2;

// One expected label: the grid's object name, the layout position and the UTF-8 text. In the text
// grids column 1 is port A and column 2 port B, while the measures and alarm tables have one grid
// per port.
struct Cell {
    const char* grid;
    int row;
    int column;
    const char* text;
};

// Members are destroyed in reverse order, so the window goes before the prompts and the emulator
// process it works with. Keep the emulator declared first.
class SfpPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>();
        // Index 1 exists only once the selector has two entries, so this wait has to come before
        // the selection. A failed assertion in SetUp makes the framework skip the test body, which
        // would otherwise use a null panel.
        ASSERT_TRUE(processEventsUntil([&] { return window->deviceSelector->count() == 2; }));
        window->deviceSelector->setCurrentIndex(1);
        ASSERT_EQ(window->currentHandle, kSfpPageDevice);
        panel = window->form()->sfpDisp;
    }

    // Changes the emulator only. The panel follows at a later status tick, so a test has to wait
    // with shown() before it reads cells.
    void plugModules(const char* portA, const char* portB) {
        emulator.control({{"cmd", "set"}, {"id", kSfpPageDevice}, {"sfp_modules", {portA, portB}}});
    }

    // Waits for the status tick that shows this text.
    bool shown(const Cell& cell) {
        // The label is read again at each poll. A cell without a label reads "<no label>" and so
        // runs into the 30 second limit, while an unknown grid name also records a failure in
        // textAt.
        return processEventsUntil([&] { return textAt(*panel, cell.grid, cell.row, cell.column) == cell.text; },
                                  std::chrono::seconds(30));
    }

    // Reads the cells at once, without waiting, so call it after shown() has seen a text of the
    // expected state. The checks are not fatal, and one run lists the cells that differ.
    void expectCells(const std::vector<Cell>& cells) {
        for (const Cell& cell : cells) {
            EXPECT_EQ(textAt(*panel, cell.grid, cell.row, cell.column), QString::fromUtf8(cell.text))
                << cell.grid << " row " << cell.row << " column " << cell.column;
        }
    }

    // Clicks a button and returns the value texts of the window this opens. Even buttons belong to
    // port A and odd ones to port B; 0 and 1 open SFPTransceiver, 2 to 5 SFPOptions, and the
    // template argument has to match.
    template <typename Window>
    QStringList windowTexts(int button) {
        // Windows from earlier calls stay open as children of the panel, so the new one is found
        // by removing those that existed before the click.
        const QList<Window*> before = panel->findChildren<Window*>();
        panel->buttons().at(button)->click();
        QList<Window*> windows = panel->findChildren<Window*>();
        for (Window* old : before) {
            windows.removeOne(old);
        }
        QStringList texts;
        // A click on a disabled button does nothing and leaves the list empty. The failure is
        // recorded here, and the empty result then fails the caller's comparison too.
        if (windows.size() != 1) {
            ADD_FAILURE() << "no new window for button " << button;
            return texts;
        }
        for (const QLabel* label : windows.front()->values()) {
            texts << label->text();
        }
        return texts;
    }

    nerivo::testing::EmulatorProcess emulator;
    manager_testing::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window's form, so it is valid only while the window lives.
    SFPDisplay* panel = nullptr;
};

TEST_F(SfpPageTest, InternallyAndExternallyCalibratedModules) {
    // No modules are plugged here: the test uses those the emulator starts with. Port B's vendor
    // name marks the tick after which the other cells can be read.
    ASSERT_TRUE(shown({"gridLayout_3", 3, 2, "KESTREL PHOTONIC"}));
    // In the measures tables column 5 is the measured value and columns 1 to 4 its thresholds.
    // Port B's bias of 19.850mA lies above the 18.725mA in column 3, which agrees with "TX Bias"
    // in row 1, the warnings. Row 3 lists alarms and row 5 the status flags.
    expectCells({
        // Port A: 10GBASE-SR, internal calibration, nothing raised.
        {"gridLayout_3", 1, 1, "Present"},
        {"gridLayout_3", 3, 1, "ORDALE OPTICS   "},
        {"gridLayout_3", 5, 1, "0xacde48"},
        {"gridLayout_3", 13, 1, "OS10SR2108170042"},
        {"gridLayout_5", 1, 1, "10300 Mbps"},
        {"gridLayout_5", 3, 1, "Unspecified"},
        {"gridLayout_5", 7, 1, "64B/66B"},
        {"gridLayout_4", 1, 1, "SFP or SFP+"},
        {"gridLayout_4", 5, 1, "LC"},
        {"gridLayout_4", 9, 1, "850 nm"},
        {"gridLayout_4", 13, 1, "Int. calibrated/Av. power"},
        {"gridLayout_4", 17, 1, "Unknown"},
        {"gridLayout_6", 1, 1, "Unspecified"},
        {"gridLayout_6", 3, 1, "80m"},
        {"gridLayout_6", 9, 1, "300m"},
        {"measuresTableA", 1, 5, "31.5\u00B0C"},
        {"measuresTableA", 1, 1, "-5.0\u00B0C"},
        {"measuresTableA", 1, 3, "70.0\u00B0C"},
        {"measuresTableA", 3, 5, "3.29V"},
        {"measuresTableA", 5, 4, "12.000mA"},
        {"measuresTableA", 9, 5, "0.5000mW"},
        {"alarmTableA", 1, 1, "None "},
        {"alarmTableA", 3, 1, "None "},
        {"alarmTableA", 5, 1, ""},
        // Port B: 80 km long reach, external calibration, an ageing laser.
        {"gridLayout_3", 1, 2, "Present"},
        {"gridLayout_3", 5, 2, "0x024e91"},
        {"gridLayout_5", 1, 2, "2500 Mbps"},
        {"gridLayout_5", 3, 2, "5%"},
        {"gridLayout_5", 5, 2, "80%"},
        {"gridLayout_5", 7, 2, "8B10B"},
        {"gridLayout_4", 13, 2, "Ext. calibrated/Av. power"},
        {"gridLayout_4", 17, 2, "Rev 10.2 SFF-8472"},
        {"gridLayout_6", 1, 2, "80.0km"},
        {"measuresTableB", 3, 5, "3.27V"},
        {"measuresTableB", 5, 5, "19.850mA"},
        {"measuresTableB", 5, 3, "18.725mA"},
        {"measuresTableB", 7, 5, "0.7600mW"},
        {"alarmTableB", 1, 1, "TX Bias TX Power "},
        {"alarmTableB", 3, 1, "None "},
        {"alarmTableB", 5, 1, ""},
    });
    for (QPushButton* button : panel->buttons()) {
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    }
}

TEST_F(SfpPageTest, CopperWithoutDiagnosticsAndAnEmptyCage) {
    plugModules("1000base-t", "empty");
    ASSERT_TRUE(shown({"gridLayout_3", 3, 1, "TARNWELL NETWORK"}));
    // Both ports are waited for, so that neither column is still showing the modules from before
    // the change.
    ASSERT_TRUE(shown({"gridLayout_3", 1, 2, "Absent"}));
    expectCells({
        {"gridLayout_3", 5, 1, "0x000000"},
        {"gridLayout_5", 1, 1, "1300 Mbps"},
        {"gridLayout_4", 5, 1, "RJ45"},
        {"gridLayout_4", 13, 1, "None"},
        {"gridLayout_6", 7, 1, "100m"},
        {"measuresTableA", 1, 5, ""},
        {"measuresTableA", 9, 1, ""},
        {"alarmTableA", 1, 1, ""},
        // The empty cage: its status alone.
        {"gridLayout_3", 3, 2, ""},
        {"gridLayout_5", 1, 2, ""},
        {"gridLayout_4", 1, 2, ""},
        {"gridLayout_6", 1, 2, ""},
        {"measuresTableB", 1, 5, ""},
        {"alarmTableB", 3, 1, ""},
    });
    const QList<QPushButton*> buttons = panel->buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        // Port A keeps its buttons although it has no diagnostics; the empty port B has its own
        // disabled.
        EXPECT_EQ(buttons[i]->isEnabled(), i % 2 == 0) << buttons[i]->objectName().toStdString();
    }
}

TEST_F(SfpPageTest, DetailWindowsShowTheModulesDeclarations) {
    ASSERT_TRUE(shown({"gridLayout_3", 3, 2, "KESTREL PHOTONIC"}));
    // Port B declares OC-48 long reach (LR-2), 1000BASE-LX and 2G Fibre
    // Channel over single mode.
    QStringList expected;
    // Start from 56 undeclared codes, then set the declared ones by their position in values(),
    // for instance 9 for OC-48 long reach and 25 for 1000BASE-LX.
    for (int index = 0; index < 56; ++index) {
        expected << "No";
    }
    for (int declared : {9, 25, 30, 35, 36, 49, 54, 55}) {
        expected[declared] = "Yes";
    }
    // Position 18 holds the reach specifier, which shows as a text of its own instead of Yes or
    // No.
    expected[18] = "SONET LR-2";
    EXPECT_EQ(windowTexts<SFPTransceiver>(1), expected);
    EXPECT_EQ(windowTexts<SFPOptions>(5),
              (QStringList{"Uncooled laser transmitter or unspecified", "Power Level 2", "Limiting receiver output",
                           "Not Implemented", "Implemented", "Implemented", "Implemented, Inverted", "Implemented",
                           "Not Implemented", "Not Implemented", "Not Implemented", "Not Implemented",
                           "Not Implemented", "Not Implemented"}));
    // Port B's window of the same type is still open here, the case for which windowTexts compares
    // the lists before and after the click.
    const QStringList portA = windowTexts<SFPTransceiver>(0);
    // Fatal, because the at() calls below need these positions to exist.
    ASSERT_EQ(portA.size(), 56);
    EXPECT_EQ(portA.count("Yes"), 1);
    EXPECT_EQ(portA.at(3), "Yes");  // 10GBASE-SR
    EXPECT_EQ(portA.at(18), "Unknown");
}

TEST_F(SfpPageTest, AModuleReadingAllOnesShowsWithoutCrash) {
    // The driver's reply: port A present with both pages 0xFF, port B empty.
    std::vector<uint8_t> reply(500, 0xFF);
    // These four bytes are the presence marks; they split the 500 bytes into blocks of 129, 129,
    // 121 and 121. Bytes 0 and 258 mark port A's pages as present, 129 and 379 port B's as
    // missing.
    reply[0] = 1;
    reply[129] = 0;
    reply[258] = 1;
    reply[379] = 0;
    emulator.control({{"cmd", "set"}, {"id", kSfpPageDevice}, {"sfp", nerivo::testing::hex(reply)}});
    // Through the library the byte 0xFF arrives as 255, which is at least 128 and so vendor
    // specific. A record field of -1 would show as reserved instead.
    ASSERT_TRUE(shown({"gridLayout_4", 1, 1, "Vendor specific (0xff)"}));
    expectCells({
        {"gridLayout_3", 1, 1, "Present"},
        {"gridLayout_3", 5, 1, "0xffffff"},
        {"gridLayout_4", 5, 1, "Vendor specific (0xff)"},
        {"gridLayout_3", 1, 2, "Absent"},
    });
    // The sizes show that both windows open with their full set of rows; the texts themselves are
    // left unchecked.
    EXPECT_EQ(windowTexts<SFPTransceiver>(0).size(), 56);
    EXPECT_EQ(windowTexts<SFPOptions>(2).size(), 14);
}

TEST_F(SfpPageTest, PanelAndDetailWindowsAreGrabbedIntoTheTestOutput) {
    plugModules("10gbase-sr", "empty");
    ASSERT_TRUE(shown({"gridLayout_3", 1, 2, "Absent"}));
    const QDir folder = manager_testing::screenshotFolder();
    window->resize(1280, 900);
    window->show();
    // The tab has to be the current one before the grab, so that the page is laid out at the
    // window's size.
    window->form()->tabWidget->setCurrentWidget(window->form()->sfpTab);
    panel->buttons().at(0)->click();  // transceiver, port A
    panel->buttons().at(2)->click();  // options, port A
    // Lets the pending show, layout and paint events run before the pictures are taken.
    manager_testing::processEventsFor(std::chrono::milliseconds(100));
    // The fixture is new for this test and each kind of window was opened once, so findChild can
    // only meet the one wanted. It gives null if a click opened nothing, which the loop checks
    // before grabbing.
    const std::pair<QWidget*, const char*> pictures[] = {
        {window->form()->sfpTab, "sfp_panel.png"},
        {panel->findChild<SFPTransceiver*>(), "sfp_transceiver.png"},
        {panel->findChild<SFPOptions*>(), "sfp_options.png"},
    };
    for (const auto& [widget, name] : pictures) {
        ASSERT_NE(widget, nullptr) << name;
        const QPixmap picture = widget->grab();
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_TRUE(picture.save(folder.filePath(name))) << name;
    }
}

}  // namespace
