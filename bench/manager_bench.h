#pragma once

// What the manager's benchmarks share: their main makes the headless
// application; each benchmark reports the median and the 99th percentile of
// its own samples as counters (milliseconds).

#include <benchmark/benchmark.h>

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace manager_bench {

inline void reportLatencies(benchmark::State& state, std::vector<double> milliseconds, const char* prefix = "") {
    if (milliseconds.empty()) {
        state.SkipWithError("no samples");
        return;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    auto at = [&](double fraction) {
        size_t index = static_cast<size_t>(fraction * static_cast<double>(milliseconds.size() - 1) + 0.5);
        return milliseconds[std::min(index, milliseconds.size() - 1)];
    };
    state.counters[std::string(prefix) + "median_ms"] = at(0.5);
    state.counters[std::string(prefix) + "p99_ms"] = at(0.99);
    state.counters[std::string(prefix) + "max_ms"] = milliseconds.back();
}

// The GUI-stall probe: a 10 ms timer on the GUI thread that keeps, from
// start() on while events run, how late each of its ticks fires.
class GuiProbe {
public:
    static constexpr int kIntervalMs = 10;

    GuiProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            lateness.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - due_).count()));
            due_ = now + std::chrono::milliseconds(kIntervalMs);
        });
    }
    void start() {
        due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIntervalMs);
        timer_.start();
    }
    void stop() { timer_.stop(); }

    std::vector<double> lateness;

private:
    QTimer timer_;
    std::chrono::steady_clock::time_point due_;
};

}  // namespace manager_bench
