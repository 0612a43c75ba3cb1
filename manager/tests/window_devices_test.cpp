// Devices in the window against the real library and a private emulator:
// pages and widgets by device type, hot plug, version refusals, the requests
// a selection sends, and aliases through the selector and the store.

#include "device/statsthread.h"
#include "device/version_check.h"
#include "emulator_process.h"
#include "manager_rig.h"
#include "request_codes.h"
#include "ui/square_icon.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "window/mainwindow.h"

#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSignalBlocker>

#include <fstream>
#include <memory>

using manager_testing::processEventsFor;
using manager_testing::processEventsUntil;
using manager_testing::ScriptedPrompts;
using nerivo::testing::EmulatorProcess;
using namespace nerivo::detail;

namespace {

const char* kRj45 = R"([{"id": 1, "model": "0x4D"}])";

// A test first calls startEmulator, then openWindow, and may then plug devices in and out with
// control. The window is declared after the emulator, so it is destroyed first, while the emulator
// it talks to still runs.
class WindowDevicesTest : public ::testing::Test {
protected:
    void startEmulator(const std::string& devices) {
        const std::string path = QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString() +
                                 "/devices.json";
        // The temporary stream is closed at the end of this statement, so the emulator finds a
        // complete file.
        std::ofstream(path) << R"({"devices": )" << devices << "}";
        // The window goes before the emulator it uses, and the old emulator ends before the new
        // one starts; assigning straight away would build the new one while the old still ran.
        window.reset();
        emulator.reset();
        emulator = std::make_unique<EmulatorProcess>(std::vector<std::string>{"--devices", path});
    }

    // A new window; waits until it lists this many devices.
    void openWindow(int devices) {
        window.reset();  // one library per process: the old window ends it
        window = std::make_unique<MainWindow>();
        ui = window->form();
        // With 0 devices this can hold at once, before any announcement has arrived, so a test
        // that expects a refusal has to wait for it separately.
        ASSERT_TRUE(processEventsUntil([&] { return listedHandles().size() == size_t(devices); }));
    }

    std::vector<int64_t> listedHandles() const {
        std::vector<int64_t> handles;
        for (int index = 0; index < window->deviceSelector->count(); ++index) {
            // The "No device connected" entry has the handle -1 and is left out, so an empty
            // result means no device is listed.
            if (int64_t handle = window->deviceSelector->deviceAt(index).handle; handle != -1) {
                handles.push_back(handle);
            }
        }
        return handles;
    }

    QStringList pageNames() const {
        QStringList names;
        for (int index = 0; index < ui->tabWidget->count(); ++index) {
            names << ui->tabWidget->widget(index)->objectName();
        }
        return names;
    }

    void control(const nlohmann::json& command) { emulator->control(command); }

    // No question may wait on a real dialog.
    ScriptedPrompts unexpectedPrompts;
    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
};

// The pages left when no device is connected, in tab order.
const QStringList kAlwaysShown = {"featuresTab", "ambrel_tab", "tab_log_ambrel"};

// Each case runs a new emulator with one device and a new window, then compares the pages, icons,
// titles and locked widgets with what the type allows. The locks are checked once with
// auto-negotiation off and, where the port has it, again with it on for port A.
TEST_F(WindowDevicesTest, PagesAndWidgetsFollowTheDeviceType) {
    struct TypeCase {
        const char* name;
        const char* devices;
        NerivoAPIDeviceType type;
        QStringList pages;
        QStringList enabled;   // after the first status
        QStringList disabled;  // likewise
        bool powerOverEthernet;
    };
    const QStringList rj45Pages = {"countersTab", "chartsTab",  "LogTab",     "networkPortsTab",
                                   "featuresTab", "captureTab", "ambrel_tab", "tab_log_ambrel"};
    // The widgets are split by what unlocks them. These are on for each case but the last; the
    // loopbacks come on only for the SFP cases; the auto-negotiated ones stay off while portAAN
    // and portBAN are unchecked.
    const QStringList portWidgets = {"network_default_button", "spanModeCheckbox", "spanModeCheckbox2", "portA10F",
                                     "portA100H", "portA10H", "portA100F", "portAAN", "portB100F", "portB10F",
                                     "portB100H", "portB10H", "portBAN"};
    const QStringList autoNegotiated = {"portA1000F", "portAAPause", "portASPause", "portAForceMS", "portAMaster",
                                        "portB1000F", "portBAPause", "portBSPause", "portBForceMS", "portBMaster"};
    const QStringList loopbacks = {"loopbackCheckBox", "loopbackCheckBox2"};
    QStringList sfpPages = {"countersTab_2", "sfpTab", "filtersTab"};
    sfpPages << "featuresTab" << "captureTab" << "ambrel_tab" << "tab_log_ambrel";
    QStringList sfpTimingPages = sfpPages;
    // Index 3 is just before featuresTab, so timing follows filtersTab; in the RJ45 list the same
    // place, after networkPortsTab, is index 4.
    sfpTimingPages.insert(3, "timingTab");
    QStringList timingPages = rj45Pages;
    timingPages.insert(4, "timingTab");
    // The model alone doesn't settle the type: 0x4F gives 11, but 12 once it has GPS, which adds
    // the timing page. The last type has neither a port page nor any enabled port widget.
    const TypeCase cases[] = {
        {"RJ45", kRj45, 5, rj45Pages, portWidgets, loopbacks + autoNegotiated, false},
        {"RJ45 with timing", R"([{"id": 1, "model": "0x10"}])", 9, timingPages, portWidgets,
         loopbacks + autoNegotiated, false},
        {"SFP with filters and counters, span mode", R"([{"id": 1, "model": "0x4F"}])", 11, sfpPages,
         portWidgets + loopbacks, autoNegotiated, false},
        {"SFP with GPS", R"([{"id": 1, "model": "0x4F", "gps": true}])", 12, sfpTimingPages, portWidgets + loopbacks,
         autoNegotiated, false},
        {"PoE", R"([{"id": 1, "model": "0x13"}])", 7, rj45Pages, portWidgets, loopbacks + autoNegotiated, true},
        {"M without span mode", R"([{"id": 1, "model": "0x50"}])", 13,
         QStringList{"countersTab", "chartsTab", "LogTab"} + QStringList{"featuresTab", "captureTab", "ambrel_tab",
                                                                          "tab_log_ambrel"},
         {}, portWidgets + loopbacks + autoNegotiated, false},
    };
    const QMap<QString, QString> icons = {
        {"countersTab", ":/images/counters.png"},    {"chartsTab", ":/images/charts.png"},
        {"LogTab", ":/images/logs.png"},             {"countersTab_2", ":/images/counters.png"},
        {"sfpTab", ":/images/connected.png"},        {"networkPortsTab", ":/images/incoming.png"},
        {"filtersTab", ":/images/filters.png"},      {"timingTab", ":/images/watch.png"},
        {"featuresTab", ":/nerivo_icons/NerivoIco.png"}, {"captureTab", ":/images/shark.png"},
        {"ambrel_tab", ":/ambrel_icons/blue_eye.png"}, {"tab_log_ambrel", ":/images/logs.png"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        startEmulator(c.devices);
        openWindow(1);
        EXPECT_EQ(window->currentDeviceType, c.type);
        EXPECT_EQ(pageNames(), c.pages);
        for (int index = 0; index < ui->tabWidget->count(); ++index) {
            const QString page = ui->tabWidget->widget(index)->objectName();
            // The suite's eye is drawn small in a tall picture: its icon is
            // the drawn part alone.
            const QIcon icon = page == "ambrel_tab" ? squareIcon(icons.value(page)) : QIcon(icons.value(page));
            // QIcon has no comparison, so both icons are drawn at 16 pixels and the images
            // compared.
            const QImage expected = icon.pixmap(16).toImage();
            EXPECT_EQ(ui->tabWidget->tabIcon(index).pixmap(16).toImage(), expected) << page.toStdString();
            // A page's place in pages() can differ from its tab index, as not every page is on
            // show, so the title is looked up by the former.
            EXPECT_EQ(ui->tabWidget->tabText(index), window->pageTitles().value(window->pages().indexOf(
                                                         ui->tabWidget->widget(index))));
        }
        // Whatever the device's settings have shown by now, start from
        // auto-negotiation off: the speeds it governs are then locked.
        for (QCheckBox* box : {ui->portAAN, ui->portBAN}) {
            // Blocked signals keep the window's own handlers from reacting to the change; the call
            // below then applies the locks from the boxes as they stand.
            const QSignalBlocker blocker(box);
            box->setChecked(false);
        }
        window->enableByCapabilities(true);
        for (const QString& name : c.enabled) {
            EXPECT_TRUE(window->findChild<QWidget*>(name)->isEnabled()) << name.toStdString();
        }
        for (const QString& name : c.disabled) {
            EXPECT_FALSE(window->findChild<QWidget*>(name)->isEnabled()) << name.toStdString();
        }
        // The window was never shown, so isVisible would be false either way; isHidden tells
        // whether the group itself was hidden.
        EXPECT_EQ(!ui->groupBox_14->isHidden(), c.powerOverEthernet);
        // Auto-negotiation unlocks the speeds it governs.
        if (c.enabled.contains("portAAN")) {
            // Only port A's box is checked, so port B's speed must stay locked: each port follows
            // its own box.
            ui->portAAN->setChecked(true);
            window->enableByCapabilities(true);
            EXPECT_TRUE(ui->portA1000F->isEnabled());
            EXPECT_FALSE(ui->portB1000F->isEnabled());
        }
    }
}

TEST_F(WindowDevicesTest, InlineModeAndUpdatesLockTheirWidgets) {
    startEmulator(R"([{"id": 1, "model": "0x4F"}])");
    openWindow(1);
    // With both boxes checked, auto-negotiation locks nothing, so what is locked below is due to
    // inline mode alone.
    ui->portAAN->setChecked(true);
    ui->portBAN->setChecked(true);
    window->currentFeatures.InlineMode = 1;
    window->enableByCapabilities(true);
    for (QWidget* widget : QList<QWidget*>{ui->portA10F, ui->portA1000F, ui->spanModeCheckbox}) {
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    }
    for (QWidget* widget : QList<QWidget*>{ui->portB10F, ui->portB100F, ui->portB100H, ui->portB10H, ui->portBAN,
                                           ui->portB1000F, ui->portBMaster, ui->loopbackCheckBox,
                                           ui->loopbackCheckBox2}) {
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
    }

    // Inline mode is switched off again so that only the running update can explain the locks.
    window->currentFeatures.InlineMode = 0;
    window->updateRunning = true;
    window->enableByCapabilities(true);
    for (QWidget* widget : QList<QWidget*>{ui->networkPortsTab, ui->sfpTab}) {
        for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
            // The names of the check boxes are spelled both ways and contains is case-sensitive,
            // so both spellings are needed. Buttons matching none of these patterns are not
            // checked.
            if (button->objectName().startsWith("port") || button->objectName().contains("Checkbox") ||
                button->objectName().contains("CheckBox") || button->objectName().contains("btn") ||
                button->objectName() == "network_default_button") {
                EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
            }
        }
    }
}

// Follows one window through plugging in and out: the first device becomes current, later ones
// leave the choice and page alone, and removing the current device moves on to the one left.
TEST_F(WindowDevicesTest, HotPlugKeepsOrMovesTheCurrentDevice) {
    startEmulator("[]");
    openWindow(0);
    EXPECT_EQ(window->deviceSelector->count(), 1);
    EXPECT_EQ(window->deviceSelector->itemText(0), "No device connected");
    EXPECT_FALSE(window->deviceSelector->isEnabled());
    EXPECT_EQ(pageNames(), kAlwaysShown);

    control({{"cmd", "add"}, {"id", 1}, {"model", "0x4D"}});
    ASSERT_TRUE(processEventsUntil([&] { return listedHandles() == std::vector<int64_t>{1}; }));
    EXPECT_EQ(window->currentHandle, 1);
    EXPECT_EQ(window->deviceSelector->count(), 1);
    EXPECT_TRUE(window->deviceSelector->isEnabled());
    const QStringList firstPages = pageNames();
    // A page other than the first is chosen so that a needless rebuild of the tabs would show as a
    // jump.
    ui->tabWidget->setCurrentWidget(ui->chartsTab);

    control({{"cmd", "add"}, {"id", 2}, {"model", "0x4F"}});
    ASSERT_TRUE(processEventsUntil([&] { return listedHandles() == std::vector<int64_t>{1, 2}; }));
    EXPECT_EQ(window->currentHandle, 1);
    EXPECT_EQ(window->currentDeviceType, 5);
    EXPECT_EQ(pageNames(), firstPages);
    EXPECT_EQ(ui->tabWidget->currentWidget(), ui->chartsTab);

    control({{"cmd", "remove"}, {"id", 2}});
    ASSERT_TRUE(processEventsUntil([&] { return listedHandles() == std::vector<int64_t>{1}; }));
    EXPECT_EQ(window->currentHandle, 1);
    EXPECT_EQ(pageNames(), firstPages);
    EXPECT_EQ(ui->tabWidget->currentWidget(), ui->chartsTab);

    // After a failed event wait the library announces every present device
    // again, through the same worker signal: still one item each.
    control({{"cmd", "add"}, {"id", 3}, {"model", "0x4F"}});
    ASSERT_TRUE(processEventsUntil([&] { return listedHandles() == std::vector<int64_t>{1, 3}; }));
    for (int64_t handle : {1, 3}) {
        StatsThreadInfo again = StatsThreadInfo::forDevice(handle);
        again.deviceType = handle == 1 ? 5 : 11;
        const uint8_t driver[4] = {0, 1, 3, 48};
        std::copy(std::begin(driver), std::end(driver), again.versions.deviceVersion);
        emit window->deviceWorker()->signal_add_iface(again);
    }
    // Nothing is expected to change, so there is no condition to wait for; the pause gives a wrong
    // second entry time to appear.
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(listedHandles(), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(window->currentHandle, 1);

    control({{"cmd", "remove"}, {"id", 1}});
    ASSERT_TRUE(processEventsUntil([&] { return listedHandles() == std::vector<int64_t>{3}; }));
    EXPECT_EQ(window->currentHandle, 3);
    EXPECT_EQ(window->currentDeviceType, 11);
    EXPECT_TRUE(pageNames().contains("sfpTab"));

    control({{"cmd", "remove"}, {"id", 3}});
    ASSERT_TRUE(processEventsUntil([&] { return window->currentHandle == -1; }));
    EXPECT_EQ(window->deviceSelector->count(), 1);
    EXPECT_EQ(window->deviceSelector->itemText(0), "No device connected");
    EXPECT_TRUE(window->deviceSelector->itemIcon(0).isNull());
    EXPECT_FALSE(window->deviceSelector->isEnabled());
    EXPECT_EQ(pageNames(), kAlwaysShown);
    EXPECT_FALSE(ui->portAAN->isEnabled());
}

TEST_F(WindowDevicesTest, RefusedDriverVersionsAreAskedAndNotListed) {
    struct VersionCase {
        const char* name;
        uint32_t word;  // as the driver answers it, most significant byte first
        const char* text;
    };
    // In 0x00010432 the bytes are 0, 1, 4 and 0x32, or 50: the last lies within 48 to 64, so the 4
    // above 3 alone makes it too recent. 0x0001032F ends in 47, one below the oldest accepted.
    const VersionCase cases[] = {
        {"too recent by a later byte", 0x00010432,
         "Nerivo Manager has detected that your devices uses a driver that is too recent.\nPlease update Nerivo "
         "Manager to use your device.\nCurrent version : 0.1.4.50\nRequired version : 0.1.3.48-0.1.3.64"},
        {"too old", 0x0001032F,
         "Nerivo Manager has detected that your devices uses an old driver version.\nPlease update it to use your "
         "device.\nCurrent version : 0.1.3.47\nRequired version : 0.1.3.48-0.1.3.64"},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json devices = nlohmann::json::array(
            {{{"id", 1}, {"model", "0x4D"}, {"versions", {c.word, 0x01020304, 210}}}});
        startEmulator(devices.dump());
        // Must exist before the window opens, because the refusal may be asked while the window is
        // opening.
        ScriptedPrompts prompts;
        openWindow(0);
        ASSERT_TRUE(processEventsUntil([&] { return !prompts.asked.empty(); }));
        // One message has arrived; the extra time lets a repeated one show up before the count is
        // checked.
        processEventsFor(std::chrono::milliseconds(100));
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, "message");
        EXPECT_EQ(prompts.asked[0].title, "Wrong driver version");
        EXPECT_EQ(prompts.asked[0].text, c.text);
        EXPECT_EQ(window->currentHandle, -1);
        EXPECT_EQ(window->deviceSelector->itemText(0), "No device connected");
    }
}

// The packed version keeps its first part in the lowest byte: 0x00130302 is 2, 3, 0x13 and 0, so
// 2.3.19.0. No result means the version is accepted.
TEST(LibraryVersionCheck, RangeAndTexts) {
    EXPECT_FALSE(checkLibraryVersion(0x00130302));  // 2.3.19.0, this library
    const auto recent = checkLibraryVersion(0x01130302);  // 2.3.19.1
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->title, "Wrong API version");
    EXPECT_EQ(recent->text,
              "Nerivo Manager has detected that you are using an API that is too recent.\nPlease update Nerivo "
              "Manager to use your device.\nCurrent version : 2.3.19.1\nRequired version : 2.3.13.0-2.3.99.0");
    const auto old = checkLibraryVersion(0x000C0302);  // 2.3.12.0
    ASSERT_TRUE(old);
    EXPECT_EQ(old->text,
              "Nerivo Manager has detected that you are using an old API version.\nPlease update it to use your "
              "device.\nCurrent version : 2.3.12.0\nRequired version : 2.3.13.0-2.3.99.0");
    EXPECT_FALSE(checkDriverVersion(0x30030100));  // 0.1.3.48
    EXPECT_FALSE(checkDriverVersion(0x40030100));  // 0.1.3.64
}

TEST_F(WindowDevicesTest, SelectingAFilterDeviceReadsBothFiltersInOrder) {
    startEmulator(R"([{"id": 1, "model": "0x4D"}, {"id": 2, "model": "0x4F"}])");
    openWindow(2);
    emulator->mark();
    window->deviceSelector->setCurrentIndex(1);
    EXPECT_EQ(window->currentHandle, 2);
    std::vector<uint32_t> filterReads;
    ASSERT_TRUE(processEventsUntil([&] {
        // The condition may run many times and goes through the requests afresh each time, so the
        // list is built anew; otherwise one read could be counted twice.
        filterReads.clear();
        for (const auto& entry : emulator->requests()) {
            const uint32_t requested = entry["code"].get<uint32_t>();
            if (requested == code::ReadPacketFilter || requested == code::ReadDpiFilter) {
                filterReads.push_back(requested);
            }
        }
        return filterReads.size() >= 2;
    }));
    EXPECT_EQ(filterReads, (std::vector<uint32_t>{code::ReadPacketFilter, code::ReadDpiFilter}));
}

TEST_F(WindowDevicesTest, AliasesAreStoredAtOnceAndShownByTheNextWindow) {
    startEmulator(R"([{"id": 1, "model": "0x4D", "mac": "00:1b:c5:0a:0b:0c"}])");
    openWindow(1);
    DeviceComboBox* selector = window->deviceSelector;
    EXPECT_EQ(selector->itemText(0), "Nerivo - 00:1b:c5:0a:0b:0c");
    selector->show();
    // A combo box has a line edit only while it is editable, so the right press that opens the
    // field must come first; Return then takes over the new name.
    QTest::mousePress(selector, Qt::RightButton);
    selector->lineEdit()->setText(QString::fromUtf8("Bodega Süd"));
    QTest::keyClick(selector->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(selector->itemText(0), QString::fromUtf8("Bodega Süd - 00:1b:c5:0a:0b:0c"));

    const QString store = qEnvironmentVariable("XDG_CONFIG_HOME") + "/ambrel/AmbrelManager.conf";
    QFile file(store);
    // The file is read while the window is still open, so the alias must have been written on
    // renaming and not at the end.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("[DeviceConfig]")) << written.toStdString();
    // The key is the MAC without its colons: 00:1b:c5:0a:0b:0c becomes 001bc50a0b0c. The stored
    // form of the name isn't compared here; the next window proves that it can be read back.
    EXPECT_TRUE(written.contains("001bc50a0b0c\\FriendlyName=")) << written.toStdString();

    openWindow(1);
    EXPECT_EQ(window->deviceSelector->itemText(0), QString::fromUtf8("Bodega Süd - 00:1b:c5:0a:0b:0c"));
}

TEST_F(WindowDevicesTest, MacTextsOfAnotherLengthStoreNothing) {
    startEmulator("[]");
    openWindow(0);
    NerivoDevice shortMac;
    // The last group has one digit, which makes 16 characters instead of 17.
    shortMac.mac = "00:1b:c5:0a:0b:c";
    shortMac.alias = "Lost";
    EXPECT_EQ(window->deviceAlias(shortMac), "Bad MAC address");
    window->slot_device_friendly_name_changed(shortMac);
    NerivoDevice good;
    good.mac = "00:1b:c5:0a:0b:0c";
    EXPECT_EQ(window->deviceAlias(good), "Nerivo");
    const QString store = qEnvironmentVariable("XDG_CONFIG_HOME") + "/ambrel/AmbrelManager.conf";
    QFile file(store);
    // Passes both when no store file exists and when it lacks the section, since either means that
    // nothing was stored.
    EXPECT_FALSE(file.open(QIODevice::ReadOnly) && file.readAll().contains("DeviceConfig"));
    // Two records with one MAC text share one name.
    good.alias = "Shared";
    window->slot_device_friendly_name_changed(good);
    NerivoDevice twin = good;
    // The handle differs and the alias is empty, so the name can only have been found by the MAC
    // text.
    twin.handle = 9;
    twin.alias.clear();
    EXPECT_EQ(window->deviceAlias(twin), "Shared");
}

}  // namespace

namespace {

TEST_F(WindowDevicesTest, DeviceInformationComesFromTheDevicesValues) {
    startEmulator(R"([{"id": 1, "model": "0x4D", "mac": "00:1b:c5:0a:0b:0c", "usb_speed": 2,
                      "versions": [66352, 16909060, 210]},
                     {"id": 2, "model": "0x4F", "sfp_modules": ["10gbase-sr", "empty"]}])");
    openWindow(2);
    // A colon in the MAC label is the sign that a status has filled in the labels.
    const auto statusShown = [&] { return ui->device_status_mac_label->text().contains(':'); };
    ASSERT_TRUE(processEventsUntil(statusShown));
    EXPECT_EQ(ui->device_status_model_label->text(), "Nerivo K+ Device Connected");
    EXPECT_EQ(ui->device_status_driver_label->text(), "0.1.3.48");
    EXPECT_EQ(ui->device_status_sw_fw_version_label->text(), "1.2.3.4");
    EXPECT_EQ(ui->device_status_hw_fw_version_label->text(), "0210");
    EXPECT_EQ(ui->device_status_mac_label->text(), "00:1b:c5:0a:0b:0c");
    EXPECT_EQ(ui->device_status_usb_label->text(), "High Speed");
    EXPECT_TRUE(ui->features_timestamps_check->isEnabled());
    // Span mode: both ports side by side; inline mode: port A alone.
    EXPECT_TRUE(ui->features_link_speed_label->text().contains(" / ")) << ui->features_link_speed_label->text().toStdString();
    // The mode is set directly in the window's features and no update is called; the label is
    // expected to follow when the window next refreshes it.
    window->currentFeatures.InlineMode = 1;
    ASSERT_TRUE(processEventsUntil([&] { return ui->features_link_speed_label->text().startsWith("Link "); }));
    EXPECT_FALSE(ui->features_link_speed_label->text().contains(" / "));

    window->deviceSelector->setCurrentIndex(1);
    ASSERT_TRUE(processEventsUntil([&] { return ui->features_link_speed_label->text().contains("Module"); }));
    EXPECT_EQ(ui->features_link_speed_label->text(), "Module Present / Module Absent");
    EXPECT_EQ(ui->device_status_model_label->text(), "Nerivo X Device Connected");
}

TEST_F(WindowDevicesTest, SelectionFillsTheHardwareFirmwareChoice) {
    startEmulator(R"([{"id": 1, "model": "0x4D"}, {"id": 2, "model": "0x4F"}])");
    openWindow(2);
    EXPECT_TRUE(ui->FirmwareSelection->isHidden());
    EXPECT_TRUE(ui->OSXWarning->isHidden());
    EXPECT_EQ(ui->FirmwareSelectionCB->count(), 1);
    EXPECT_EQ(ui->FirmwareSelectionCB->itemText(0), "Default firmware");
    window->deviceSelector->setCurrentIndex(1);
    // No events are processed after the selection, so the choice must be filled during the
    // selection itself.
    ASSERT_EQ(ui->FirmwareSelectionCB->count(), 2);
    EXPECT_EQ(ui->FirmwareSelectionCB->itemText(0), "10Gbps firmware");
    EXPECT_EQ(ui->FirmwareSelectionCB->itemText(1), "1Gbps firmware");
    EXPECT_EQ(ui->FirmwareSelectionCB->itemData(0).toInt(), 0);
    EXPECT_EQ(ui->FirmwareSelectionCB->itemData(1).toInt(), 1);
    // A device gone before its selection leaves the choice empty.
    control({{"cmd", "remove"}, {"id", 1}});
    control({{"cmd", "remove"}, {"id", 2}});
    // The handle turns -1 only once both removals have been handled, since one device left would
    // become current.
    ASSERT_TRUE(processEventsUntil([&] { return window->currentHandle == -1; }));
    EXPECT_EQ(ui->FirmwareSelectionCB->count(), 0);
    EXPECT_EQ(ui->device_status_model_label->text(), "No Device Connected");
    EXPECT_EQ(ui->features_link_speed_label->text(), "");
    EXPECT_FALSE(ui->restart_device_btn->isEnabled());
    EXPECT_FALSE(ui->capture_start_btn->isEnabled());
}

}  // namespace

namespace {

// Under the form's style sheet, whose drop-down lies over the padding, the
// selector still shows the whole text of every device, at every font size
// (the style's own estimate falls a few pixels short at some) and with a
// long alias.
TEST_F(WindowDevicesTest, SelectorShowsTheWholeTextOfEveryDevice) {
    startEmulator(R"([{"id": 1, "model": "0x4D"}, {"id": 2, "model": "0x4F"}])");
    openWindow(2);
    // The later width check needs the tool bar laid out, which a hidden window doesn't guarantee.
    window->show();
    DeviceComboBox* selector = window->deviceSelector;
    // Between the icon and the text where the style sheet sets no spacing.
    constexpr int kLabelSpacing = 6;
    const QString longAlias = QStringLiteral("Rack 7, left-hand Nerivo WWWWWWWW");
    for (int points : {7, 9, 12, 14, 16, 20}) {
        for (bool renamed : {false, true}) {
            SCOPED_TRACE(::testing::Message() << points << " pt" << (renamed ? ", long alias" : ""));
            QFont font = selector->font();
            font.setPointSize(points);
            selector->setFont(font);
            NerivoDevice device = selector->deviceAt(1);  // its data keeps the alias it came with
            if (renamed) device.alias = longAlias;
            // This alters only the entry's text, not its device, so the next round starts from the
            // original name.
            selector->setItemText(1, DeviceComboBox::formatDeviceText(device));
            processEventsFor(std::chrono::milliseconds(20));
            // initStyleOption is protected in QComboBox, so the option is put together here from
            // the selector's public state.
            QStyleOptionComboBox option;
            option.initFrom(selector);
            option.editable = selector->isEditable();
            option.frame = selector->hasFrame();
            option.iconSize = selector->iconSize();
            option.currentIcon = selector->itemIcon(selector->currentIndex());
            option.currentText = selector->currentText();
            option.subControls = QStyle::SC_All;
            // The rectangle is the size hint, not the present size, so the check asks whether the
            // hint itself leaves enough room.
            option.rect = QRect(QPoint(0, 0), selector->sizeHint());
            const QRect field = selector->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                  QStyle::SC_ComboBoxEditField, selector);
            // Every entry has to fit, not just the current one, as the user may choose another
            // without the selector being resized.
            for (int index = 0; index < selector->count(); ++index) {
                const int text = selector->fontMetrics().horizontalAdvance(selector->itemText(index));
                EXPECT_GE(field.width(), selector->iconSize().width() + kLabelSpacing + text)
                    << selector->itemText(index).toStdString();
            }
            // The tool bar gives it that width.
            EXPECT_GE(selector->width(), selector->sizeHint().width());
        }
    }
}

}  // namespace
