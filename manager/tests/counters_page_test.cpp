// The configurable counters page end to end: the window, its worker and the
// library on the emulator's counter device. What a device change sends and
// loads, what an accepted edit stores and sends, what a hand-edited store
// reads as, and the dropped-packet count of the reserved counter. The page
// is saved as a picture into $FORM_SCREENSHOT_DIR (default:
// form_screenshots).

#include "device/statsthread.h"
#include "emulator_process.h"
#include "manager_rig.h"
#include "request_codes.h"
#include "settings/counter_configs.h"
#include "settings/settings_store.h"
#include "ui_counterv2control.h"
#include "ui_counterv2editor.h"
#include "ui_mainwindow.h"
#include "widgets/counterv2control.h"
#include "widgets/counterv2editor.h"
#include "widgets/devicecombobox.h"
#include "window/mainwindow.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using manager_testing::processEventsFor;
using manager_testing::processEventsUntil;
using manager_testing::ScriptedPrompts;
using nerivo::testing::EmulatorProcess;

namespace {

// Drives the main window against an emulated counter device and follows a configuration along its
// whole path. Selecting the device loads sixteen records from the settings store into the panels
// and has them written to the device, while an accepted edit stores all of them and writes the
// changed one. The writes arrive asynchronously, so the tests process events until the emulator's
// request log shows them. emulator.mark() starts a new stretch of that log and has to come before
// the action under test. Results are checked in up to four places: the log, the device read
// through the library, the panels and the store.
constexpr int64_t kPortStatisticsDevice = 1;
constexpr int64_t kCountersDevice = 2;
const uint32_t kWriteCounter = nerivo::detail::code::WriteCounter;

class CountersPageTest : public ::testing::Test {
protected:
    // The device list fills while events are processed, so the window is usable only after the
    // wait. It starts on the port statistics device, which makes the later choice of the counter
    // device a real change.
    void SetUp() override {
        window = std::make_unique<MainWindow>();
        // Samples only where a test feeds them.
        window->statisticsTimer()->stop();
        ASSERT_TRUE(processEventsUntil([&] { return window->deviceSelector->count() == 2; }));
        ASSERT_EQ(window->currentHandle, kPortStatisticsDevice);
        ui = window->form();
        counterDevice = window->deviceSelector->deviceAt(1);
        ASSERT_EQ(counterDevice.handle, kCountersDevice);
    }
    // Destroys the window while the emulator and the prompts still exist. The ui pointer belongs
    // to the window and is invalid from here on.
    void TearDown() override {
        window.reset();
    }

    // The layout holds one item ahead of the panels, so panel 0 is item 1 and panel 15 is item 16.
    CounterV2Control* panel(int n) const {
        return qobject_cast<CounterV2Control*>(ui->verticalLayout_16->itemAt(n + 1)->widget());
    }

    // Selects the counter device in the tool bar and waits for its sixteen
    // configurations to arrive.
    void selectCounterDevice() {
        emulator.mark();
        // A combo box signals a change only if the index differs, so another device has to be
        // selected when this is called. Otherwise nothing is sent and the wait below times out.
        window->deviceSelector->setCurrentIndex(1);
        ASSERT_EQ(window->currentHandle, kCountersDevice);
        // Waits for at least sixteen writes. Tests that need exactly sixteen go on processing
        // events for a while, so that a surplus write can show up.
        ASSERT_TRUE(processEventsUntil([&] { return emulator.requests(kWriteCounter).size() >= 16; }));
    }

    // The counter numbers of the configurations written since the mark, in order.
    std::vector<int> writtenCounters() const {
        std::vector<int> numbers;
        for (const auto& entry : emulator.requests(kWriteCounter)) {
            EXPECT_EQ(entry["id"].get<int64_t>(), kCountersDevice);
            EXPECT_TRUE(entry["failed"].is_null() || !entry["failed"].get<bool>()) << entry.dump();
            // The input is logged as hexadecimal text and begins with the counter number, so the
            // first two digits are enough: "0f" gives 15.
            numbers.push_back(std::stoi(entry["input"].get<std::string>().substr(0, 2), nullptr, 16));
        }
        return numbers;
    }

    // Asks the device through the library and not the window, so it shows what really arrived
    // there.
    NerivoAPICounterV2 deviceCounter(int n) const {
        NerivoAPICounterV2 config{};
        EXPECT_EQ(NerivoAPIGetCounterV2(kCountersDevice, n, &config), 0);
        return config;
    }

    QString storeGroup() const {
        // remove() changes the string in place, so it works on a copy of the address.
        // "aa:bb:cc:dd:ee:ff" gives the group "DeviceConfig/aabbccddeeff/StatsV2".
        return QStringLiteral("DeviceConfig/%1/StatsV2").arg(QString(counterDevice.mac).remove(QLatin1Char(':')));
    }

    // Edits counter n as the user would: the script fills the editor, Ok.
    void edit(int n, void (*fill)(Ui_CounterV2Editor&)) {
        // Has to be in place before the click that opens the editor. The function pointer is
        // captured by value, because the script stays in prompts after edit() has returned.
        prompts.dialogScript = [fill](QDialog& dialog) {
            auto& editor = dynamic_cast<CounterV2Editor&>(dialog);
            fill(*editor.form());
            editor.form()->buttonBox->button(QDialogButtonBox::Ok)->click();
            return editor.result();
        };
        panel(n)->form()->editBtn->click();
    }

    // Declared first, so the emulator is running before a window is made and is destroyed after
    // the other members.
    EmulatorProcess emulator;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
    NerivoDevice counterDevice;
};

TEST_F(CountersPageTest, NothingStoredShowsDefaultsAndSendsSixteenConfigurations) {
    selectCounterDevice();
    // Gives a seventeenth write time to arrive. The comparison below then proves the number of
    // writes as well as their order.
    processEventsFor(std::chrono::milliseconds(200));
    std::vector<int> expected(16);
    for (int n = 0; n < 16; ++n) {
        expected[n] = n;
    }
    EXPECT_EQ(writtenCounters(), expected);

    // Stops at 14, because panel 15 belongs to the reserved counter and is checked separately
    // below.
    for (int n = 0; n < 15; ++n) {
        SCOPED_TRACE(n);
        CounterV2Control* counter = panel(n);
        EXPECT_EQ(counter->getNumber(), n);
        EXPECT_FALSE(counter->getHidden());
        // The window is not shown in this test, so isVisible() would be false for each panel.
        // isHidden() tells the panel's own state.
        EXPECT_FALSE(counter->isHidden());
        Ui_CounterV2Control* form = counter->form();
        EXPECT_EQ(form->numberLabel->text(), QString::number(n));
        // A condition at its default of -1 is drawn in silver, and a port at 0 in red.
        for (QLabel* label : {form->ipv4Label, form->ipv6Label, form->ucastLabel, form->mcastLabel, form->bcastLabel,
                              form->icmpLabel, form->udpLabel, form->tcpLabel, form->crcLabel}) {
            EXPECT_EQ(label->styleSheet(), "QLabel { color: silver }") << label->objectName().toStdString();
        }
        EXPECT_EQ(form->port1Label->styleSheet(), "QLabel { color: red }");
        EXPECT_EQ(form->port2Label->styleSheet(), "QLabel { color: red }");
        EXPECT_EQ(form->sizeLabel->text(), "Any size");
        EXPECT_EQ(form->ipaddrLabel->text(), "");
        EXPECT_EQ(counter->getConfig().mode, 0);
    }
    EXPECT_TRUE(panel(15)->getHidden());
    EXPECT_TRUE(panel(15)->isHidden());

    // The last request carries counter 15's fixed record, byte for byte as
    // the library writes it.
    const std::string lastInput = emulator.requests(kWriteCounter).back()["input"].get<std::string>();
    // lastInput was copied before this call, since requests() now starts afresh and holds only the
    // write made directly below.
    emulator.mark();
    const NerivoAPICounterV2 fixed = droppedPacketsCounterConfig();
    ASSERT_EQ(NerivoAPISetCounterV2(kCountersDevice, &fixed), 0);
    // No wait is needed, as the library call returns after the emulator has logged the request.
    ASSERT_EQ(emulator.requests(kWriteCounter).size(), 1u);
    EXPECT_EQ(lastInput, emulator.requests(kWriteCounter).back()["input"].get<std::string>());

    // The device runs counter 15's fixed record, the others count nothing in
    // particular.
    const NerivoAPICounterV2 dropped = deviceCounter(15);
    EXPECT_EQ(dropped.isDropped, 1);
    EXPECT_EQ(dropped.port1, 1);
    EXPECT_EQ(dropped.port2, 1);
    EXPECT_EQ(dropped.mode, 0);
    EXPECT_EQ(dropped.sizeMode, -1);
    for (NerivoAPIState state : {dropped.isIPv4, dropped.isIPv6, dropped.isbcast, dropped.ismcast, dropped.isucast,
                                 dropped.isicmp, dropped.isudp, dropped.istcp, dropped.iscrcValid}) {
        EXPECT_EQ(state, -1);
    }
    EXPECT_EQ(deviceCounter(0).port1, 0);
    EXPECT_EQ(deviceCounter(0).isDropped, -1);

    // Selecting a device never writes the store.
    auto store = openSettingsStore();
    store->beginGroup(storeGroup());
    EXPECT_TRUE(store->childGroups().isEmpty());
}

TEST_F(CountersPageTest, AnAcceptedEditStoresAllSixteenAndSendsOne) {
    selectCounterDevice();
    processEventsFor(std::chrono::milliseconds(100));
    // The selection's own sixteen writes must be out of the way, so the log restarts here and
    // holds only what the edit sends.
    emulator.mark();
    edit(4, [](Ui_CounterV2Editor& form) {
        form.ipv4CB->setCheckState(Qt::Checked);
        form.ipv4TB->setText("192.168.0.1");
        form.tcpCB->setCheckState(Qt::Checked);
        form.port2CB->setChecked(true);
        // Entry 2 of the size box is stored as sizeMode 1 and shown as "< 128", so the list
        // position is one above the stored value.
        form.sizeCBox->setCurrentIndex(2);
        form.sizeTB->setText("128");
    });
    ASSERT_TRUE(processEventsUntil([&] { return !emulator.requests(kWriteCounter).empty(); }));
    // Extra time in which a write for some other counter would show up. Exactly one, for counter
    // 4, is expected.
    processEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(writtenCounters(), std::vector<int>{4});
    EXPECT_EQ(panel(4)->form()->ipaddrLabel->text(), "192.168.0.1");
    EXPECT_EQ(panel(4)->form()->sizeLabel->text(), "< 128");

    const NerivoAPICounterV2 onDevice = deviceCounter(4);
    EXPECT_EQ(onDevice.istcp, 1);
    EXPECT_EQ(onDevice.isIPv4, 1);
    EXPECT_EQ(onDevice.port2, 1);
    EXPECT_EQ(onDevice.sizeMode, 1);
    EXPECT_EQ(onDevice.size, 128);
    const uint8_t address[] = {1, 0, 168, 192};
    EXPECT_EQ(std::memcmp(onDevice.ip, address, 4), 0);

    auto store = openSettingsStore();
    store->beginGroup(storeGroup());
    QStringList groups = store->childGroups();
    // Both lists are sorted as text, which puts "counter10" before "counter2". The order does not
    // matter as long as it is the same in both.
    groups.sort();
    QStringList expected;
    for (int n = 0; n < 16; ++n) {
        expected << QStringLiteral("counter%1").arg(n);
    }
    expected.sort();
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(store->value("counter4/istcp").toInt(), 1);
    EXPECT_EQ(store->value("counter4/ip").toString(), "01 00 a8 c0 00 00 00 00 00 00 00 00 00 00 00 00");
    // An IPv4 address without wildcards sets the four mask bytes in use to ff and leaves the other
    // twelve at 00.
    EXPECT_EQ(store->value("counter4/ipMask").toString(), "ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(store->value("counter4/sizeMode").toInt(), 1);
    EXPECT_EQ(store->value("counter4/hidden").toInt(), 0);
    // Counter 3 was not edited, yet it is stored as well, with its defaults.
    EXPECT_EQ(store->value("counter3/istcp").toInt(), -1);
    // The reserved counter is stored with its fixed record and marked hidden, although the user
    // cannot edit it.
    EXPECT_EQ(store->value("counter15/hidden").toInt(), 1);
    EXPECT_EQ(store->value("counter15/isDropped").toInt(), 1);
    EXPECT_EQ(store->value("counter15/port1").toInt(), 1);
    store->endGroup();

    // The same device selected again runs what was stored.
    window->deviceSelector->setCurrentIndex(0);
    selectCounterDevice();
    processEventsFor(std::chrono::milliseconds(100));
    // All sixteen are sent again after the return, and the edited one now comes from the store.
    EXPECT_EQ(writtenCounters().size(), 16u);
    EXPECT_EQ(panel(4)->getConfig().istcp, 1);
    EXPECT_EQ(deviceCounter(4).istcp, 1);
}

TEST_F(CountersPageTest, HandEditedStoreReadsInRange) {
    {
        auto store = openSettingsStore();
        store->beginGroup(storeGroup());
        // Out of range on purpose: 5, -1 and 3 have to read as -1, 0 and -1.
        store->setValue("counter3/isIPv4", 5);
        store->setValue("counter3/mode", -1);
        store->setValue("counter3/sizeMode", 3);
        // The stored flag does not hide panel 3, which is expected to be shown below.
        store->setValue("counter3/hidden", 1);
        store->setValue("counter5/isIPv4", 1);
        store->setValue("counter5/mode", 2);
        // Fifteen bytes in both texts, so address and mask both read as zeros. A zero mask makes
        // each part a wildcard, hence "*.*.*.*".
        store->setValue("counter5/ip", "01 00 a8 c0 00 00 00 00 00 00 00 00 00 00 00");
        store->setValue("counter5/ipMask", "ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00");
        store->setValue("counter6/isIPv4", 1);
        store->setValue("counter6/ip", "01  00 a8 c0 00 00 00 00 00 00 00 00 00 00 00 00");
        store->setValue("counter6/ipMask", "ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00");
        store->setValue("counter7/isIPv4", 1);
        store->setValue("counter7/ip", "01 00 a8 c0 00 00 00 00 00 00 00 00 00 00 00 00");
        // Mask byte 3 is 00 and stands for the first part of the address, so 192 is shown as a
        // wildcard: "*.168.0.1".
        store->setValue("counter7/ipMask", "ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00 00");
        // What is stored for counter 15 has no effect. The panel and the device still get the
        // fixed record.
        store->setValue("counter15/hidden", 0);
        store->setValue("counter15/isDropped", 0);
        store->setValue("counter15/mode", 1);
        store->endGroup();
        // Writes the values out before the window opens the store for itself.
        store->sync();
    }
    selectCounterDevice();

    const NerivoAPICounterV2 third = panel(3)->getConfig();
    EXPECT_EQ(third.isIPv4, -1);
    EXPECT_EQ(third.mode, 0);
    EXPECT_EQ(third.sizeMode, -1);
    EXPECT_FALSE(panel(3)->isHidden());
    EXPECT_EQ(panel(5)->getConfig().mode, 0);
    // Fifteen parts in both texts; a double space in the address alone.
    EXPECT_EQ(panel(5)->form()->ipaddrLabel->text(), "*.*.*.*");
    EXPECT_EQ(panel(6)->form()->ipaddrLabel->text(), "0.0.0.0");
    EXPECT_EQ(panel(7)->form()->ipaddrLabel->text(), "*.168.0.1");
    EXPECT_TRUE(panel(15)->isHidden());
    EXPECT_EQ(panel(15)->getConfig().isDropped, 1);
    EXPECT_EQ(panel(15)->getConfig().mode, 0);
    EXPECT_EQ(deviceCounter(15).isDropped, 1);
    EXPECT_EQ(deviceCounter(3).isIPv4, -1);
}

TEST_F(CountersPageTest, DroppedPacketsShowCounterFifteenAsTheDeviceCountsIt) {
    selectCounterDevice();
    StatsThreadInfo info = StatsThreadInfo::forDevice(kCountersDevice);
    // Sets all counters to one value first and then overwrites counter 15, so the dropped count
    // always differs from the rest. The statistics timer is stopped, so these are the only samples
    // the page gets.
    auto sample = [&](uint64_t tickMs, uint64_t counted, uint64_t dropped) {
        info.statistics.tickCount = tickMs;
        for (uint64_t& value : info.statistics.data.v2.counters) {
            value = counted;
        }
        info.statistics.data.v2.counters[15] = dropped;
        window->showCounterV2Values(info);
    };
    sample(1000, 50, 1234);
    EXPECT_EQ(ui->features_drop_label->text(), "1234");
    sample(2000, 60, 1240);
    EXPECT_EQ(panel(0)->form()->totalLabel->text(), "60");
    // Every reset there is: the counters', a panel's, the window's.
    window->counters_reset();
    // Includes the hidden panel 15, whose button still reacts to click().
    for (int n = 0; n < 16; ++n) {
        panel(n)->form()->resetBtn->click();
    }
    window->resetAll(true);
    // The panels are reset, but the dropped count is shown as the device reports it: 1250, not the
    // difference to 1240.
    sample(3000, 70, 1250);
    EXPECT_EQ(ui->features_drop_label->text(), "1250");
    // The panels' own clear waits for the sample after the window's reset.
    sample(4000, 75, 1251);
    EXPECT_EQ(ui->features_drop_label->text(), "1251");
    // The sample of 75 has become the panel's new base, so the next one shows 80 - 75 = 5.
    EXPECT_EQ(panel(0)->form()->totalLabel->text(), "0");
    sample(5000, 80, 1252);
    EXPECT_EQ(ui->features_drop_label->text(), "1252");
    EXPECT_EQ(panel(0)->form()->totalLabel->text(), "5");
    // And a device change, away and back.
    window->deviceSelector->setCurrentIndex(0);
    selectCounterDevice();
    sample(6000, 90, 1300);
    EXPECT_EQ(ui->features_drop_label->text(), "1300");
}

TEST_F(CountersPageTest, LiveCountsAndThePageAsAPicture) {
    selectCounterDevice();
    edit(1, [](Ui_CounterV2Editor& form) {
        form.ipv4CB->setCheckState(Qt::Checked);
        form.ipv4TB->setText("10.*.*.1");
        form.ipv6CB->setCheckState(Qt::Unchecked);
        form.tcpCB->setCheckState(Qt::Checked);
        form.udpCB->setCheckState(Qt::Unchecked);
        form.crcCB->setCheckState(Qt::Checked);
        form.port1CB->setChecked(true);
        form.sizeCBox->setCurrentIndex(1);
        form.sizeTB->setText("64");
    });
    edit(0, [](Ui_CounterV2Editor& form) {
        form.port1CB->setChecked(true);
        form.port2CB->setChecked(true);
    });
    int statuses = 0;
    // With the window as context object the lambda runs in the window's thread, so the count needs
    // no lock. Statuses of other devices are passed over.
    QObject::connect(window->deviceWorker(), &StatsThread::signal_status, window.get(), [&](StatsThreadInfo info) {
        if (info.handle == kCountersDevice) {
            ++statuses;
        }
    });
    // SetUp stopped this timer. From here on the samples come from the emulated device.
    window->statisticsTimer()->start();
    ASSERT_TRUE(processEventsUntil([&] { return statuses >= 5; }, std::chrono::seconds(30)));
    EXPECT_NE(panel(0)->form()->totalLabel->text(), "-");
    EXPECT_NE(panel(0)->form()->rateLabel->text(), "-");
    // Several samples have arrived by now, so the graph must hold at least two points.
    EXPECT_GE(panel(0)->form()->chart->graph(0)->data()->size(), 2);
    EXPECT_NE(ui->features_drop_label->text(), "");

    const QDir folder = manager_testing::screenshotFolder();
    window->resize(1400, 900);
    window->show();
    ui->tabWidget->setCurrentWidget(ui->countersTab_2);
    // Lets the layout and the first painting finish, so that the picture shows the page at its new
    // size.
    processEventsFor(std::chrono::milliseconds(100));
    const QPixmap picture = ui->countersTab_2->grab();
    // Fatal, because an empty picture could not be saved.
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(folder.filePath("counters_v2_page.png")));
}

}  // namespace
