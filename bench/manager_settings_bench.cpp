// A settings change as the user sees it: a capture-format box clicked on the
// emulator's RJ45 device, until the device's read-back has been shown in the
// widgets (the worker sets the features and port speeds, reads both back,
// and the window shows the answer). The status timer keeps running, as in
// use. Reports median and 99th percentile (milliseconds).
// Run: ./build/bench/manager_settings_bench

#include "device/statsthread.h"
#include "emulator_process.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"
#include "window/mainwindow.h"

#include <chrono>

namespace {

constexpr int kClicks = 200;

void BM_ClickToReadBackShown(benchmark::State& state) {
    nerivo::testing::EmulatorProcess emulator;
    manager_testing::ScriptedPrompts prompts;
    MainWindow window;
    window.show();
    if (!manager_testing::processEventsUntil([&] { return window.deviceSelector->count() == 2; })) {
        state.SkipWithError("the emulator's devices did not arrive");
        return;
    }
    int shown = 0;
    // Connected after the window's own handler: counts answers already shown.
    QObject::connect(window.deviceWorker(), &StatsThread::signal_features, &window, [&](StatsThreadInfo info) {
        if (info.handle == window.currentHandle) {
            ++shown;
        }
    });
    // The selection's own read-back first.
    manager_testing::processEventsFor(std::chrono::milliseconds(500));
    QCheckBox* box = window.form()->features_keep_crc_check;
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int click = 0; click < kClicks; ++click) {
            window.enableByCapabilities(true);
            const int before = shown;
            const bool checked = !box->isChecked();
            const auto start = std::chrono::steady_clock::now();
            box->click();
            if (!manager_testing::processEventsUntil([&] { return shown > before; })) {
                state.SkipWithError("no read-back");
                return;
            }
            latencies.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (box->isChecked() != checked) {
                state.SkipWithError("the read-back does not show the change");
                return;
            }
        }
    }
    manager_bench::reportLatencies(state, latencies);
}
BENCHMARK(BM_ClickToReadBackShown)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
