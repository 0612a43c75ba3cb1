// Start to first window: the main window's constructor (form, worker thread,
// log panel, library start) until the shown window has been painted once,
// twenty times, with the emulator's two default devices connected.
// Run: ./build/bench/manager_startup_bench

#include "emulator_process.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "window/mainwindow.h"

#include <QEvent>

#include <chrono>

namespace {

constexpr int kStarts = 20;

// Notes the window's first paint.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void BM_StartToFirstWindow(benchmark::State& state) {
    nerivo::testing::EmulatorProcess emulator;
    std::vector<double> starts;
    for (auto _ : state) {
        for (int i = 0; i < kStarts; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            {
                MainWindow window;
                FirstPaint paint;
                window.installEventFilter(&paint);
                window.show();
                if (!manager_testing::processEventsUntil([&] { return paint.painted; })) {
                    state.SkipWithError("the window was never painted");
                    return;
                }
                starts.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
            }
        }
    }
    manager_bench::reportLatencies(state, starts);
}
BENCHMARK(BM_StartToFirstWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
