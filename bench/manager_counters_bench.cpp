// One status tick of a device with configurable counters on the GUI thread,
// offscreen: the sixteen counter panels take the sample, each of the fifteen
// shown one replots its rate chart (a full 30-second window), and the shown
// page repaints. Synthetic records, no device library peer. Reports median,
// 99th percentile and maximum (milliseconds).
// Run: ./build/bench/manager_counters_bench

#include "core/manager_clock.h"
#include "device/statsthread.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "window/mainwindow.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kTicks = 600;
constexpr int kWarmUpTicks = 40;  // the charts fill their 30 seconds first
constexpr int64_t kHandle = 2;

std::time_t benchNow = 1800000000;

void BM_CountersStatusTick(benchmark::State& state) {
    ::setenv("NERIVO_CONTROL_DEVICE", QDir::temp().filePath("absent-bench.sock").toLocal8Bit().constData(), 1);
    ManagerClock::set([] { return benchNow; });
    {
        auto window = std::make_unique<MainWindow>();
        window->statisticsTimer()->stop();
        window->currentHandle = kHandle;
        window->resize(1400, 900);
        window->show();
        window->form()->tabWidget->setCurrentWidget(window->form()->countersTab_2);
        QCoreApplication::processEvents();

        StatsThreadInfo info = StatsThreadInfo::forDevice(kHandle);
        uint64_t tick = 0;
        auto feed = [&] {
            ++benchNow;
            tick += 1000;
            info.statistics.tickCount = tick;
            for (int n = 0; n < NERIVO_API_COUNTERS; ++n) {
                // Every count and rate changes at every tick.
                info.statistics.data.v2.counters[n] += 1000 * static_cast<uint64_t>(n + 1) + tick % 7919;
            }
            window->showCounterV2Values(info);
            QCoreApplication::processEvents();
        };
        for (int i = 0; i < kWarmUpTicks; ++i) {
            feed();
        }
        std::vector<double> ticks;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            feed();
            ticks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        manager_bench::reportLatencies(state, ticks);
    }
    ManagerClock::set({});
    ::unsetenv("NERIVO_CONTROL_DEVICE");
}
BENCHMARK(BM_CountersStatusTick)->Iterations(kTicks)->Unit(benchmark::kMillisecond);

}  // namespace
