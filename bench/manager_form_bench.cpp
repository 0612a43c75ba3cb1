// The main window's form offscreen: setupUi alone on a bare window, and the
// whole window's construction (form, worker thread, log panel, library start
// with the emulator's two default devices), twenty times each; median, 99th
// percentile and maximum in milliseconds.
// Run: ./build/bench/manager_form_bench

#include "emulator_process.h"
#include "form_host.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "ui/resources.h"
#include "ui_mainwindow.h"
#include "window/mainwindow.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kBuilds = 20;

double millisecondsOf(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// Runs build kBuilds times; each run times only its own part and returns it.
void timeBuilds(benchmark::State& state, const std::function<double()>& build) {
    std::vector<double> builds;
    for (auto _ : state) {
        for (int i = 0; i < kBuilds; ++i) {
            builds.push_back(build());
            // Deferred deletions and posted events of one build do not land in the next.
            manager_testing::processEventsFor(std::chrono::milliseconds(5));
        }
    }
    manager_bench::reportLatencies(state, builds);
}

void BM_FormSetupUi(benchmark::State& state) {
    loadManagerResources();
    timeBuilds(state, [] {
        manager_testing::FormHost host;
        Ui_MainWindow ui;
        return millisecondsOf([&] { ui.setupUi(&host); });
    });
}
BENCHMARK(BM_FormSetupUi)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MainWindowConstruction(benchmark::State& state) {
    nerivo::testing::EmulatorProcess emulator;
    timeBuilds(state, [] {
        std::unique_ptr<MainWindow> window;
        return millisecondsOf([&] { window = std::make_unique<MainWindow>(); });
    });
}
BENCHMARK(BM_MainWindowConstruction)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
