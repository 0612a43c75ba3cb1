// The suite monitor with its stand-ins: relaying 100,000 short lines of a
// child to the Logs page, off and on screen (lines per second, the process's
// peak memory and how late a 10 ms timer on the GUI thread fires meanwhile),
// and the time from a Stop of the whole suite to its Stopped with three
// cooperative children; and the checks the suite page runs before a start in
// "Full Ambrel" (folders, Redis installed and running in this machine's
// process table, tshark on the path, the three configuration files, the
// capture server's port from its YAML and a listen on it), when all pass and
// so show no box.
// Run: ./build/bench/manager_suite_bench

#include "form_host.h"
#include "log/tablogger.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "suite/ambrelmonitor.h"
#include "corvane_process.h"
#include "suite_standins.h"
#include "temp_folder.h"
#include "ui/resources.h"
#include "ui_mainwindow.h"
#include "window/mainwindow.h"

#include <QProcess>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kLines = 100000;

using manager_testing::processEventsUntil;
using Role = manager_testing::SuiteStandins::Role;

// A private home, a form with its log panel and a monitor over the
// stand-ins.
struct SuiteBench {
    SuiteBench() {
        ::setenv("HOME", home.path().c_str(), 1);
        standins = std::make_unique<manager_testing::SuiteStandins>();
        standins->writeServerConfig();
        loadManagerResources();
        ui.setupUi(&window);
        logger = manager_testing::makeLogPanel(&window, ui);
        monitor = std::make_unique<AmbrelMonitor>(&window, logger.get());
        monitor->ui = &ui;
        QObject::connect(monitor.get(), &AmbrelMonitor::StatusChanged, &window,
                         [this](AmbrelMonitor::ambrelmonitor_target target, AmbrelMonitor::ambrelmonitor_status status) {
                             if (target == AmbrelMonitor::Target_Monitor && status == AmbrelMonitor::Status_Stopped) {
                                 ++suiteStops;
                             }
                         });
    }
    ~SuiteBench() {
        monitor.reset();
        logger.reset();
        standins.reset();
    }

    TempFolder home;
    std::unique_ptr<manager_testing::SuiteStandins> standins;
    manager_testing::FormHost window;
    Ui_MainWindow ui;
    std::unique_ptr<TabLogger> logger;
    std::unique_ptr<AmbrelMonitor> monitor;
    int suiteStops = 0;
};

double peakMemoryMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Argument 1: with the Logs page on screen, so that the view also paints.
void BM_RelayShortLines(benchmark::State& state) {
    SuiteBench bench;
    if (state.range(0) == 1) {
        bench.window.resize(1000, 700);
        bench.window.show();
        bench.ui.tabWidget->setCurrentWidget(bench.ui.tab_log_ambrel);
    }
    std::string lines;
    for (int i = 0; i < kLines; ++i) {
        lines += "line " + std::to_string(i) + " of the capture server\r\n";
    }
    bench.standins->setMode(Role::Server, "exit-at-once");
    bench.standins->setOutput(Role::Server, lines);
    manager_bench::GuiProbe probe;
    double seconds = 0;
    for (auto _ : state) {
        const int stops = bench.suiteStops;
        const auto start = std::chrono::steady_clock::now();
        probe.start();
        bench.monitor->Command(AmbrelMonitor::Target_Corvane, AmbrelMonitor::Command_Start);
        if (!processEventsUntil([&] { return bench.suiteStops > stops; }, std::chrono::minutes(5))) {
            state.SkipWithError("the child did not end");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        probe.stop();
    }
    state.counters["lines_per_s"] = static_cast<double>(kLines) * static_cast<double>(state.iterations()) / seconds;
    state.counters["peak_rss_MB"] = peakMemoryMegabytes();
    manager_bench::reportLatencies(state, probe.lateness, "gui_late_");
}
BENCHMARK(BM_RelayShortLines)->ArgName("page_shown")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StopToSuiteStopped(benchmark::State& state) {
    SuiteBench bench;
    for (auto _ : state) {
        bench.standins->clearRecord();
        bench.monitor->Command(AmbrelMonitor::Target_Monitor, AmbrelMonitor::Command_StartLocalFull);
        if (!processEventsUntil([&] {
                return bench.standins->events("elasticsearch", "serving").size() == 1 &&
                       bench.standins->events("grafana-server", "serving").size() == 1 &&
                       !bench.standins->events("corvane", "ready").empty();
            })) {
            state.SkipWithError("the suite did not start");
            return;
        }
        const int stops = bench.suiteStops;
        const auto start = std::chrono::steady_clock::now();
        bench.monitor->Command(AmbrelMonitor::Target_Monitor, AmbrelMonitor::Command_Stop);
        processEventsUntil([&] { return bench.suiteStops > stops; });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_StopToSuiteStopped)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_StartChecksWithoutBoxes(benchmark::State& state) {
    TempFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("NERIVO_CONTROL_DEVICE", (home / "absent.sock").c_str(), 1);
    {
        manager_testing::SuiteStandins standins;
        standins.writeServerConfig("server:\n  port: " + std::to_string(corvane::testing::freePort()) + "\n");
        writeWholeFile(standins.root() + "/dashboard/grafana/conf/grafana.ini", "[server]\nprotocol = http\n");
        std::filesystem::create_directories(standins.path("captures"));
        std::filesystem::create_directories(standins.path("analysed"));
        // Redis as this machine's process table shows it.
        const std::string redis = standins.path("redis-server");
        std::filesystem::create_symlink(std::filesystem::read_symlink(standins.root() + "/corvane/corvane"), redis);
        standins.setVariable("AMBREL_REDIS_SERVER", redis);
        QProcess redisServer;
        redisServer.start(QString::fromStdString(redis), QStringList());
        redisServer.waitForStarted();
        {
            MainWindow window;
            Ui_MainWindow* ui = window.form();
            ui->AmbrelCapturePath->setText(QString::fromStdString(standins.path("captures")));
            ui->AmbrelAnalyzePath->setText(QString::fromStdString(standins.path("analysed")));
            ui->AmbrelModeComboBox->setCurrentIndex(0);
            manager_testing::ScriptedPrompts boxes;
            std::vector<double> milliseconds;
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                const bool passed = window.suiteStartCommand().has_value();
                milliseconds.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                if (!passed || !boxes.asked.empty()) {
                    static std::string reason;
                    reason = boxes.asked.empty() ? "a check failed" : boxes.asked.front().text.toStdString();
                    state.SkipWithError(reason.c_str());
                    break;
                }
            }
            manager_bench::reportLatencies(state, milliseconds);
        }
        redisServer.kill();
        redisServer.waitForFinished();
    }
    ::unsetenv("NERIVO_CONTROL_DEVICE");
}
BENCHMARK(BM_StartChecksWithoutBoxes)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
