// What the library costs while it waits for a device: with none present the
// event thread polls enumeration; its CPU use should stay near zero.

#include "NerivoAPI.h"
#include "emulator_process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

void BM_IdleLibraryTwoSeconds(benchmark::State& state) {
    const std::string devicesFile = "/tmp/nerivo-idle-bench-" + std::to_string(::getpid()) + ".json";
    std::ofstream(devicesFile) << R"({"devices": []})";
    nerivo::testing::EmulatorProcess emulator({"--devices", devicesFile});
    NerivoAPIInitialize();
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    NerivoAPIUninitialize();
    std::remove(devicesFile.c_str());
}
// Process CPU time over two idle seconds: the event thread's polling.
BENCHMARK(BM_IdleLibraryTwoSeconds)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
