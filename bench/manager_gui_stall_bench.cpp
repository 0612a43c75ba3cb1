// GUI-stall probe: how late a 10 ms timer on the GUI thread fires during a
// minute of polling, with the emulator's first device selected as at a real
// arrival and its one-second status tick. Pages that do work on the GUI
// thread show up here; rerun it when they change.
// Run: ./build/bench/manager_gui_stall_bench

#include "emulator_process.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "window/mainwindow.h"

#include <QTimer>

#include <chrono>

namespace {

constexpr auto kProbeDuration = std::chrono::seconds(60);

void BM_GuiTimerLateness(benchmark::State& state) {
    nerivo::testing::EmulatorProcess emulator;
    MainWindow window;
    window.show();
    if (!manager_testing::processEventsUntil([&] { return window.currentHandle != -1; })) {
        state.SkipWithError("no device arrived");
        return;
    }
    manager_bench::GuiProbe probe;
    for (auto _ : state) {
        probe.start();
        manager_testing::processEventsFor(std::chrono::duration_cast<std::chrono::milliseconds>(kProbeDuration));
    }
    manager_bench::reportLatencies(state, probe.lateness);
}
BENCHMARK(BM_GuiTimerLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
