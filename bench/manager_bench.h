#pragma once

// What the manager's benchmarks share: their main makes the headless
// application; each benchmark reports the median and the 99th percentile of
// its own samples as counters (milliseconds).

#include <benchmark/benchmark.h>

#include <algorithm>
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

}  // namespace manager_bench
