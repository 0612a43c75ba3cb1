// Sustained write rate of the emulator's disk dump to a tmpfs folder, at the
// frame rates of fully loaded 1 Gb/s and 10 Gb/s links (both directions).
// Each run captures for two seconds; what the writer cannot keep up with is
// dropped by its cache, as on a real device.

#include "device_clock.h"
#include "disk_dump_session.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using namespace nerivo::emulator;

namespace {

constexpr auto kCaptureTime = std::chrono::seconds(2);

// The model's mean wire length, for the frame rate that fills a link.
double meanFrameLength() {
    const TrafficModel model(1, 0, 1);
    constexpr uint64_t kSample = 200000;
    uint64_t total = 0;
    for (uint64_t i = 0; i < kSample; ++i) {
        total += model.frame(0, i).length;
    }
    return static_cast<double>(total) / kSample;
}

void BM_DiskDumpWriteRate(benchmark::State& state) {
    const double linkBitsPerSecond = static_cast<double>(state.range(0)) * 1e9;
    const auto framesPerSecond = static_cast<uint32_t>(linkBitsPerSecond / 8 / meanFrameLength());
    const std::filesystem::path folder = "/dev/shm/nerivo-dd-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);

    EventHub events;
    for (auto _ : state) {
        DiskDumpSettings settings;
        settings.path = (folder / "bench.pcapng").string();
        settings.cacheSize = 100ull << 20;  // what the server asks for
        settings.fileSizeLimit = 256ull << 20;
        settings.fileCount = 4;
        settings.loop = true;  // bounded on tmpfs
        DiskDumpSession session(1, settings, TrafficModel(7, hostRealTimeNs(), framesPerSecond), 0, events);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kCaptureTime);
        session.stop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const DiskDumpStatusWords status = session.status();
        state.SetIterationTime(seconds);
        state.counters["written_MBps"] = static_cast<double>(status.bytesWritten) / seconds / 1e6;
        state.counters["offered_MBps"] =
            static_cast<double>(status.bytesWritten + status.bytesDropped) / seconds / 1e6;
        state.counters["dropped_pct"] =
            100.0 * static_cast<double>(status.bytesDropped) /
            static_cast<double>(std::max<uint64_t>(1, status.bytesWritten + status.bytesDropped));
    }
    state.counters["frames_per_s_per_port"] = framesPerSecond;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DiskDumpWriteRate)->Arg(1)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
