// Switching the selected device on the GUI thread: the page rebuild and the
// requests that changeDevice sends, 100 switches between an RJ45 and an SFP
// device of the emulator. Reports median and worst (milliseconds).
// Run: ./build/bench/manager_device_switch_bench

#include "emulator_process.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "widgets/devicecombobox.h"
#include "window/mainwindow.h"

#include <chrono>

namespace {

constexpr int kSwitches = 100;

void BM_ChangeDevice(benchmark::State& state) {
    nerivo::testing::EmulatorProcess emulator;
    MainWindow window;
    window.show();
    if (!manager_testing::processEventsUntil([&] { return window.deviceSelector->count() == 2; })) {
        state.SkipWithError("the emulator's devices did not arrive");
        return;
    }
    std::vector<double> switches;
    for (auto _ : state) {
        for (int round = 0; round < kSwitches; ++round) {
            const auto start = std::chrono::steady_clock::now();
            window.deviceSelector->setCurrentIndex((window.deviceSelector->currentIndex() + 1) % 2);
            switches.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // The worker's answers land between switches, as they would.
            QCoreApplication::processEvents();
        }
    }
    manager_bench::reportLatencies(state, switches);
}
BENCHMARK(BM_ChangeDevice)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
