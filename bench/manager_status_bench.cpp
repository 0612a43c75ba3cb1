// Status round trip through the manager's device worker with six emulated
// devices: request on the GUI thread, every read on the worker's thread, the
// answer back on the GUI thread. Target: well under 20 ms at the 99th
// percentile. Run: ./build/bench/manager_status_bench

#include "device/statsthread.h"
#include "emulator_process.h"
#include "manager_bench.h"
#include "manager_rig.h"

#include <QDir>

#include <chrono>
#include <fstream>
#include <memory>

namespace {

constexpr int kDevices = 6;
constexpr int kRoundTrips = 200;

void BM_StatusRoundTripSixDevices(benchmark::State& state) {
    const std::string devices = QDir::temp().filePath("manager_bench_devices.json").toStdString();
    std::ofstream(devices) << R"({"devices": [
        {"id": 1, "model": "0x4D"}, {"id": 2, "model": "0x4F", "gps": true}, {"id": 3, "model": "0x4B"},
        {"id": 4, "model": "0x4D"}, {"id": 5, "model": "0x4F", "gps": true}, {"id": 6, "model": "0x4C"}]})";
    nerivo::testing::EmulatorProcess emulator({"--devices", devices});
    StatsThread worker;
    manager_testing::DeviceRequester requester(worker);
    worker.initialize();
    if (!manager_testing::processEventsUntil([&] { return requester.added.size() == kDevices; })) {
        state.SkipWithError("the devices did not arrive");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        latencies.clear();
        for (int i = 0; i < kRoundTrips; ++i) {
            const size_t before = requester.statuses.size();
            const auto start = std::chrono::steady_clock::now();
            emit requester.signal_get_iface_status(StatsThreadInfo::forDevice(1 + i % kDevices));
            if (!manager_testing::processEventsUntil([&] { return requester.statuses.size() > before; })) {
                state.SkipWithError("no answer");
                return;
            }
            latencies.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    manager_bench::reportLatencies(state, latencies);
}
BENCHMARK(BM_StatusRoundTripSixDevices)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
