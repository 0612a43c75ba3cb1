// The live status end to end: the window, its worker and the library on the
// emulator's two default devices, four seconds on each: the RJ45 device
// (port statistics, PHY) and the timing device (GPS), picked in the tool
// bar's selector. With $LIVE_STATUS_SCREENSHOT_DIR set, the Counters, Charts,
// Network Ports and Timing pages are saved there; run under Xvfb with
// QT_QPA_PLATFORM=xcb to see them as a desktop draws them.

#include "device/statsthread.h"
#include "emulator_process.h"
#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "window/mainwindow.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using manager_testing::processEventsUntil;

namespace {

constexpr NerivoAPICapabilities kPortStatistics = 0x100;
constexpr NerivoAPICapabilities kRj45Phy = 0x400;
constexpr NerivoAPICapabilities kTiming = 0x8;

class LiveStatusOnTheEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        MainWindow::linkUpLogged = false;
        window = std::make_unique<MainWindow>();
        window->deviceWorker()->setSntpQuery([](uint32_t&, uint32_t&) { return -1; });
        QObject::connect(window->deviceWorker(), &StatsThread::signal_status, window.get(),
                         [this](StatsThreadInfo info) {
                             if (info.handle == window->currentHandle) {
                                 ++statuses;
                             }
                         });
        window->resize(1280, 900);
        window->show();
        ui = window->form();
    }

    // Waits for n more status records of the current device (a second each).
    bool waitForStatuses(int n) {
        statuses = 0;
        return processEventsUntil([&] { return statuses >= n; }, std::chrono::seconds(30));
    }

    void grab(QWidget* page, const char* name) {
        const char* folder = std::getenv("LIVE_STATUS_SCREENSHOT_DIR");
        if (folder == nullptr) {
            return;
        }
        QDir(QString::fromLocal8Bit(folder)).mkpath(".");
        ui->tabWidget->setCurrentWidget(page);
        manager_testing::processEventsFor(std::chrono::milliseconds(100));
        EXPECT_TRUE(window->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(name)));
    }

    nerivo::testing::EmulatorProcess emulator;
    manager_testing::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
    int statuses = 0;
};

TEST_F(LiveStatusOnTheEmulator, FourSecondsOnAnRj45DeviceAndOnATimingDevice) {
    ASSERT_TRUE(processEventsUntil([&] { return window->deviceSelector->count() == 2; }));
    ASSERT_EQ(window->currentHandle, 1);
    ASSERT_TRUE(NerivoAPIGetDeviceCapabilities(window->currentDeviceType) & kPortStatistics);
    ASSERT_TRUE(NerivoAPIGetDeviceCapabilities(window->currentDeviceType) & kRj45Phy);
    ASSERT_TRUE(waitForStatuses(5));
    EXPECT_NE(ui->tableWidget->item(0, 0), nullptr);
    EXPECT_NE(ui->tableWidget_4->item(0, 2), nullptr);
    EXPECT_TRUE(ui->log_txt->toPlainText().endsWith(" - Link Up"));
    EXPECT_GE(ui->graphs_a->graph(6)->data()->size(), 3);  // valid packets, 10s/division
    EXPECT_GE(ui->graphs_b->graph(8)->data()->size(), 3);  // bytes
    EXPECT_FALSE(ui->physRegsTable1->item(0, 1)->text().isEmpty());
    EXPECT_FALSE(ui->features_link_up_label->text().isEmpty());
    grab(ui->countersTab, "counters.png");
    grab(ui->chartsTab, "charts.png");
    grab(ui->networkPortsTab, "network_ports.png");

    window->deviceSelector->setCurrentIndex(1);
    ASSERT_EQ(window->currentHandle, 2);
    ASSERT_TRUE(NerivoAPIGetDeviceCapabilities(window->currentDeviceType) & kTiming);
    ASSERT_TRUE(waitForStatuses(5));
    EXPECT_GE(ui->TimingChart->graph(0)->data()->size(), 3);
    EXPECT_TRUE(ui->GPSSats->text().startsWith("GPS : ")) << ui->GPSSats->text().toStdString();
    EXPECT_TRUE(ui->TimingCurrentTime->text().endsWith(" (UTC)"));
    EXPECT_FALSE(ui->GPSFixBullet->pixmap(Qt::ReturnByValue).isNull());
    grab(ui->timingTab, "timing.png");
}

}  // namespace
