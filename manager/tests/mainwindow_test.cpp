// The window's life: what the constructor leaves, the statistics tick, the
// log file it opens, and ending while the worker is busy.

#include "device/statsthread.h"
#include "emulator_process.h"
#include "log/tablogger.h"
#include "manager_rig.h"
#include "temp_folder.h"
#include "request_codes.h"
#include "suite/ambrelmonitor.h"
#include "suite_standins.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "window/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>

using manager_testing::processEventsFor;
using manager_testing::processEventsUntil;
using nerivo::testing::EmulatorProcess;
using namespace nerivo::detail;

namespace {

// Each test has its own emulator, made in SetUp. The window is a local of the test body, so it is
// destroyed before the fixture: the emulator and the counter outlive the window that uses them.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { emulator = std::make_unique<EmulatorProcess>(); }

    // A window whose status requests are counted.
    std::unique_ptr<MainWindow> makeWindow() {
        auto window = std::make_unique<MainWindow>();
        // The window is sender and context object at once, so the lambda runs in the window's own
        // thread and the connection ends with it. That is why a plain int is enough for the count.
        QObject::connect(window.get(), &MainWindow::signal_get_iface_status, window.get(),
                         [this](StatsThreadInfo) { ++statusRequests; });
        return window;
    }

    // The worker may announce the devices before a connection made after the
    // constructor could count them: the selector's list is the record.
    static bool bothDevicesListed(const MainWindow& window) { return window.deviceSelector->count() >= 2; }

    std::unique_ptr<EmulatorProcess> emulator;
    int statusRequests = 0;
};

TEST_F(MainWindowTest, ConstructorLeavesTheSuitePageCurrentAndRecordsThePages) {
    auto window = makeWindow();
    Ui_MainWindow* ui = window->form();
    EXPECT_EQ(window->windowTitle(), "Ambrel Manager - 2019.03.25");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(QCoreApplication::organizationName(), "Halvorn");
    EXPECT_EQ(QCoreApplication::applicationName(), "Ambrel Manager");
    EXPECT_EQ(ui->tabWidget->currentWidget(), ui->ambrel_tab);
    // ASSERT rather than EXPECT: first() and last() below must not be called on an empty list.
    ASSERT_EQ(window->pages().size(), 12);
    EXPECT_EQ(window->pages().first(), ui->countersTab);
    EXPECT_EQ(window->pages().last(), ui->tab_log_ambrel);
    // Compared as a whole list in page order, because a title does not identify a page: "Counters"
    // stands at the first and the fourth place.
    EXPECT_EQ(window->pageTitles(),
              (QStringList{"Counters", "Charts", "Bwdth Logs", "Counters", "Network Ports", "SFP", "Filters",
                           "Timing", "Features", "Capture", "Ambrel", "Logs"}));
    // -1 is the handle that stands for no selected device; the tick test below uses the same value
    // for its first case.
    EXPECT_EQ(window->currentHandle, -1);
    EXPECT_FALSE(window->updateRunning);
    EXPECT_TRUE(window->statisticsTimer()->isActive());
    EXPECT_EQ(window->statisticsTimer()->interval(), 1000);
    EXPECT_TRUE(window->firmwareCatalogue.isEmpty());
    // The worker lives in a thread other than the GUI's, so a request signalled to it waits in its
    // queue while it is busy.
    EXPECT_NE(window->deviceWorker()->thread(), QThread::currentThread());
}

TEST_F(MainWindowTest, TickAsksForStatusOnlyForASelectedDeviceOutsideUpdates) {
    auto window = makeWindow();
    // Shortened from the 1000 ms the constructor sets, so that the 300 ms wait below covers about
    // fifteen ticks instead of none.
    window->statisticsTimer()->setInterval(20);
    // The devices must have arrived before the cases begin: handling their arrival in the midst of
    // a case could disturb the handle that the case sets by hand.
    ASSERT_TRUE(processEventsUntil([&] { return bothDevicesListed(*window); }));
    struct TickCase {
        const char* name;
        int64_t handle;
        bool updateRunning;
        bool asks;
    };
    // The last two cases differ only in updateRunning, so a request missing from the third can be
    // put down to the update alone and not to the handle.
    const TickCase cases[] = {
        {"no device", -1, false, false},
        {"device selected", 1, false, true},
        {"update running", 1, true, false},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        window->currentHandle = c.handle;
        window->updateRunning = c.updateRunning;
        // Nothing between setting the state and this reset runs events, so no tick can fall in
        // between: whatever is counted from here on was asked under the new state.
        statusRequests = 0;
        if (c.asks) {
            // One request settles this case, so the wait ends with the first. The silent cases
            // have no such event to wait for and must sit out their full time.
            EXPECT_TRUE(processEventsUntil([&] { return statusRequests > 0; }));
        } else {
            processEventsFor(std::chrono::milliseconds(300));  // fifteen ticks
            EXPECT_EQ(statusRequests, 0);
        }
    }
}

// The worker is caught inside a resync, two device requests are queued behind it, and the window
// is destroyed. Neither request may reach the emulator afterwards.
TEST_F(MainWindowTest, ClosingDuringAResyncDropsTheQueuedRequests) {
    auto window = makeWindow();
    ASSERT_TRUE(processEventsUntil([&] { return bothDevicesListed(*window); }));
    // Atomic because the worker's side increments it while this thread polls it.
    std::atomic<int> queries{0};
    window->deviceWorker()->setSntpQuery([&queries](uint32_t&, uint32_t&) {
        ++queries;
        // Leaves both outputs untouched and returns -1, so the resync gets no time from any query.
        return -1;
    });
    StatsThreadInfo resync = StatsThreadInfo::forDevice(2);
    resync.timingTime.source = 5;
    emit window->signal_timing_resync(resync);
    // The first query proves that the worker has entered the resync. Emitting the two requests
    // earlier would not show that they were queued behind it.
    ASSERT_TRUE(processEventsUntil([&] { return queries > 0; }));
    // Placed after the resync has begun and before the two requests are emitted, so anything they
    // might send falls after the mark.
    emulator->mark();
    emit window->signal_get_iface_status(StatsThreadInfo::forDevice(1));
    emit window->signal_restart_device(StatsThreadInfo::forDevice(1));
    window.reset();
    // Leaves time for a late request to reach the emulator, where the loop below would find it.
    processEventsFor(std::chrono::milliseconds(200));
    for (const auto& entry : emulator->requests()) {
        uint32_t code = entry["code"].get<uint32_t>();
        // Waiting for events and listing devices are the worker's own traffic and may still
        // appear; the code of a status or restart request fails here, printed in hexadecimal.
        EXPECT_TRUE(code == code::WaitForEvent || code == code::EnumerateDevices) << std::hex << code;
    }
}

// The window is a local of the loop body, so the first is fully gone before the second is made
// against the same emulator. The second round fails if the first window's end leaves behind
// something that keeps a new one from listing the devices.
TEST_F(MainWindowTest, TwoWindowsInARowBothSeeTheDevices) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto window = makeWindow();
        EXPECT_TRUE(processEventsUntil([&] { return bothDevicesListed(*window); }));
    }
}

// Later pages connect these by their signatures; a misspelt one would only
// show as a run-time warning.
TEST(MainWindowInterface, DeclaresTheSignalsAndSlotsThePagesConnect) {
    const QMetaObject& meta = MainWindow::staticMetaObject;
    const char* signalSignatures[] = {
        "signal_get_features(StatsThreadInfo)", "signal_get_iface_status(StatsThreadInfo)",
        "signal_set_features(StatsThreadInfo)", "signal_save_features(StatsThreadInfo)",
        "signal_restart_device(StatsThreadInfo)", "signal_start_update(StatsThreadInfo)",
        "signal_dd_set_config(StatsThreadInfo)", "signal_dd_start(StatsThreadInfo)",
        "signal_dd_stop(StatsThreadInfo)", "signal_timing_resync(StatsThreadInfo)",
        "signal_set_v2counterconfig(StatsThreadInfo)", "signal_set_simplefilter(StatsThreadInfo)",
        "signal_save_simplefilter(StatsThreadInfo)", "signal_get_simplefilter(StatsThreadInfo)",
        "signal_set_dpifilter(StatsThreadInfo)", "signal_save_dpifilter(StatsThreadInfo)",
        "signal_get_dpifilter(StatsThreadInfo)",
    };
    for (const char* signature : signalSignatures) {
        // indexOfSignal gives -1 for a signature it does not find, and the comparison is by exact
        // text, so these must stand in Qt's normalized form, without spaces.
        EXPECT_GE(meta.indexOfSignal(signature), 0) << signature;
    }
    const char* slotSignatures[] = {
        "updateStats()", "userChangedFeatures()", "slot_load_network_default()", "addIface(StatsThreadInfo)",
        "delIface(StatsThreadInfo)", "statusUpdate(StatsThreadInfo)", "updateProgress(StatsThreadInfo)",
        "updateFinished(StatsThreadInfo)", "featuresUpdate(StatsThreadInfo)", "slot_sntp_failed(QString)",
        "slot_edit_ambrel_server_file()", "slot_edit_ambrel_ql_file()", "slot_edit_ambrel_es_file()",
        "slot_ambrel_startstop()", "slot_ambrel_update_greybullets()",
        "slot_ambrel_select_captures_directory()", "slot_ambrel_select_analyzed_captures_directory()",
        "slot_access_ambrel_web()", "slot_status_changed_dashboard_https(int)",
        "slot_capture_loop_checkbox_changed(int)", "slot_capture_limits_checkbox_changed(int)",
        "slot_capture_stop_after_checkbox_changed(int)",
        "slot_capture_use_capture_duration_limit_checkbox_changed(int)",
        "slot_capture_use_capture_size_limit_checkbox_changed(int)", "slot_capture_started_save_values()",
        "slot_ambrel_directory_changed()", "slot_capture_table_multicheck_enable_cap()",
        "slot_startstop_multiple_capture(int)", "slot_capture_browse()", "slot_set_fw()",
        "counterV2ConfigChanged(int)", "slot_filterChanged()", "slot_simpleFilterReceived(StatsThreadInfo)",
        "slot_DPIFilterReceived(StatsThreadInfo)", "changeDevice(int)",
        "slot_device_friendly_name_changed(NerivoDevice)", "userSaveFeatures()", "userStartUpdate()",
        "slot_SelectFirmware()", "slot_restart_device()", "timingPPSDelayChanged(int)",
        "slot_timing_graph_reset()", "graphs_display()", "graphs_clear()", "counters_reset()",
        "counters_resetA()", "counters_resetB()",
    };
    for (const char* signature : slotSignatures) {
        EXPECT_GE(meta.indexOfSlot(QMetaObject::normalizedSignature(signature)), 0) << signature;
    }
}

// Uses no fixture, so no emulator runs, and the control device is pointed at a socket path in the
// test's temporary folder.
TEST(MainWindowWithoutDevices, StartsWithoutTheEmulator) {
    ::setenv("NERIVO_CONTROL_DEVICE", (QDir::temp().filePath("absent.sock")).toLocal8Bit().constData(), 1);
    int requests = 0;
    {
        MainWindow window;
        window.statisticsTimer()->setInterval(20);
        QObject::connect(&window, &MainWindow::signal_get_iface_status, [&](StatsThreadInfo) { ++requests; });
        // About ten ticks at 20 ms, none of which may ask for status while there is no device.
        processEventsFor(std::chrono::milliseconds(200));
        EXPECT_EQ(window.form()->tabWidget->currentWidget(), window.form()->ambrel_tab);
    }
    // Checked after the window's block, so a request sent while the window is being destroyed
    // would count too.
    EXPECT_EQ(requests, 0);
}

TEST(MainWindowLogFile, PrivateFileInTheTemporaryFolder) {
    const std::string path = QDir::temp().filePath("ambrel_manager.log").toStdString();
    // The target of the planted link. Its text must survive every case, which shows that the
    // window neither emptied nor wrote to it.
    const std::string elsewhere = QDir::temp().filePath("someone_elses.txt").toStdString();
    enum Before { Nothing, OldLog, PlantedLink };
    struct FileCase {
        const char* name;
        Before before;
        bool usable;
    };
    const FileCase cases[] = {
        {"new file", Nothing, true}, {"old log emptied", OldLog, true}, {"planted link refused", PlantedLink, false}};
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the window opens its log. It is written afresh for each case.
        std::ofstream(elsewhere) << "precious\n";
        if (c.before == PlantedLink) {
            ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
        } else if (c.before == OldLog) {
            std::ofstream(path) << "old run\n";
        }
        ::testing::internal::CaptureStdout();
        {
            // The inner block destroys the window before the captured output and the file are
            // read.
            MainWindow window;
            MANAGER_LOG(window.logPanel(), LogNormal, "%s", "started");
        }
        std::string printed = ::testing::internal::GetCapturedStdout();
        // Expected in all three cases: a refused log file must not cost the message its place on
        // standard output.
        EXPECT_NE(printed.find("started"), std::string::npos);
        EXPECT_EQ(readWholeFile(elsewhere), "precious\n");
        if (c.usable) {
            std::string logged = readWholeFile(path);
            EXPECT_EQ(logged.find("old run"), std::string::npos);
            // Matches only the end of the line's prefix, the closing bracket, so the test does not
            // depend on what stands before it.
            EXPECT_NE(logged.find("] started\n"), std::string::npos);
            struct stat status {};
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            // Opening an existing file does not change its permission bits, and the old log has
            // those its ofstream and the umask gave it. Only a file the window itself creates
            // shows the mode it asks for, 0600: read and write for the owner alone.
            if (c.before == Nothing) {
                EXPECT_EQ(status.st_mode & 0777, 0600u);
            }
        }
    }
}

TEST_F(MainWindowTest, SuiteMonitorHasTheFormAndTheWindowsEndStopsItsChildren) {
    manager_testing::SuiteStandins standins;
    auto window = makeWindow();
    AmbrelMonitor* monitor = window->suiteMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->ui, window->form());
    // As the window's child object, the monitor is destroyed with the window.
    EXPECT_EQ(monitor->parent(), window.get());
    int statuses = 0;
    QObject::connect(monitor, &AmbrelMonitor::StatusChanged, window.get(), [&] { ++statuses; });
    monitor->Command(AmbrelMonitor::Target_Monitor, AmbrelMonitor::Command_StartDashboard);
    ASSERT_TRUE(processEventsUntil([&] { return !standins.events("grafana-server", "serving").empty(); }));
    const int before = statuses;
    window.reset();
    // No events are run after the reset, so the child must have ended, and its end been recorded,
    // before the destructor returned. Comparing the whole list also demands exactly one end, by
    // signal 15, SIGTERM.
    EXPECT_EQ(standins.events("grafana-server", "end"), std::vector<std::string>{"signal-15"});
    EXPECT_EQ(statuses, before);
}

}  // namespace
