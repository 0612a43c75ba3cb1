// One NerivoAPIGetStatistics through the whole library against the
// emulator: both layouts, as the manager and the server poll them every
// second per device.

#include "NerivoAPI.h"
#include "library_rig.h"

#include <benchmark/benchmark.h>


namespace {

void BM_GetStatistics(benchmark::State& state) {
    nerivo::bench::libraryRig();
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
