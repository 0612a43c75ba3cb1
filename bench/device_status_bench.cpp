// What one device-list request of the dashboard costs the device layer: the
// whole status of six devices, read one after the other.

#include "core/configuration.h"
#include "emulator_process.h"
#include "devices/statsthread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Six devices of every family, set up once for all runs of the benchmark.
struct Rig {
    // The process id in the name keeps benchmark processes running at the same time from
    // overwriting each other's list.
    std::string devicesFile = "/tmp/nerivo-status-bench-" + std::to_string(::getpid()) + ".json";
    std::unique_ptr<nerivo::testing::EmulatorProcess> emulator;
    std::vector<StatsThreadInfo> devices;

    Rig() {
        // The temporary stream closes at the end of this statement, so the list is completely
        // written before the emulator is given its path.
        std::ofstream(devicesFile) << R"({"devices": [
            {"id": 1, "model": "0x4D"}, {"id": 2, "model": "0x4F", "gps": true}, {"id": 3, "model": "0x4B"},
            {"id": 4, "model": "0x4F"}, {"id": 5, "model": "0x10"}, {"id": 6, "model": "0x50"}]})";
        // Comes before the log setting, which takes its path from the emulator's folder.
        emulator = std::make_unique<nerivo::testing::EmulatorProcess>(std::vector<std::string>{"--devices", devicesFile});
        ::setenv("CORVANE_LOG_FILE", (emulator->folder() + "/server.log").c_str(), 1);
        Configuration::instance().logger()->setLevel(LogError);
        StatsThread::api_initialize();
        // Polls every 10 ms for up to 10 s. Running out of time raises no error here; the
        // benchmark checks the count instead.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (StatsThread::get_devices().size() < 6 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        devices = StatsThread::get_devices();
    }
    ~Rig() {
        // Runs while the emulator still exists, since members are destroyed only after this body.
        StatsThread::api_uninitialize();
        std::remove(devicesFile.c_str());
    }
};

void BM_InterfaceStatusOfSixDevices(benchmark::State& state) {
    // Built on the first call and kept until exit, because the library may call this function
    // several times while settling the iteration count.
    static Rig rig;
    if (rig.devices.size() != 6) {
        state.SkipWithError("the six devices did not come up");
        return;
    }
    for (auto _ : state) {
        for (const auto& device : rig.devices) {
            StatsThreadInfo output;
            if (!StatsThread::get_iface_status(device, output)) {
                state.SkipWithError("status read failed");
                break;
            }
        }
    }
}
// An iteration covers six reads, so 12 ms reported means 2 ms a device on average.
BENCHMARK(BM_InterfaceStatusOfSixDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
