// The suite monitor with its stand-ins: relaying 100,000 short lines of a
// child to the Logs page (lines per second, the process's peak memory and
// how late a 10 ms timer on the GUI thread fires meanwhile), and the time
// from a Stop of the whole suite to its Stopped with three cooperative
// children.
// Run: ./build/bench/manager_suite_bench

#include "form_host.h"
#include "log/tablogger.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "suite/ambrelmonitor.h"
#include "suite_standins.h"
#include "temp_folder.h"
#include "ui/resources.h"
#include "ui_mainwindow.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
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

void BM_RelayShortLines(benchmark::State& state) {
    SuiteBench bench;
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
BENCHMARK(BM_RelayShortLines)->Unit(benchmark::kMillisecond)->Iterations(3);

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

}  // namespace
