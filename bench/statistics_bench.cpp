// One NerivoAPIGetStatistics through the whole library against the
// emulator: both layouts, as the manager and the server poll them every
// second per device.

#include "NerivoAPI.h"
#include "emulator_process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

struct Rig {
    nerivo::testing::EmulatorProcess emulator;

    Rig() {
        NerivoAPIInitialize();
        // The two default devices: 1 per-port statistics, 2 configurable counters.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((NerivoAPIGetDeviceCapabilitiesEx(1) == 0 || NerivoAPIGetDeviceCapabilitiesEx(2) == 0) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~Rig() { NerivoAPIUninitialize(); }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

void BM_GetStatistics(benchmark::State& state) {
    rig();
    const auto device = static_cast<uint32_t>(state.range(0));
    NerivoAPIStatistics statistics{};
    for (auto _ : state) {
        if (NerivoAPIGetStatistics(device, &statistics) != 0) {
            state.SkipWithError("statistics failed");
            break;
        }
        benchmark::DoNotOptimize(statistics);
    }
    state.SetLabel(device == 1 ? "per-port layout" : "counter layout");
}
BENCHMARK(BM_GetStatistics)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
