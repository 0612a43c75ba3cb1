// Sustained write rate of the emulator's disk dump to a tmpfs folder, at the
// frame rates of fully loaded 1 Gb/s and 10 Gb/s links (both directions), and
// of a 40 Gb/s link, more than the writer can take, for its top rate.
// Each run captures for two seconds; what the writer cannot keep up with is
// dropped by its cache, as on a real device. In the same run dd writes as
// many bytes to the same folder, so the writer's rate is also given as a
// share of what the file system takes from a plain copy loop.

#include "device_clock.h"
#include "disk_dump_session.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace nerivo::emulator;

namespace {

constexpr auto kCaptureTime = std::chrono::seconds(2);
constexpr uint64_t kDdBlock = 4u << 20;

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

// Seconds dd takes to write `bytes` (whole 4 MiB blocks) to a new file in
// the folder; 0 when dd cannot run.
double ddSeconds(const std::filesystem::path& folder, uint64_t bytes) {
    const std::filesystem::path target = folder / "dd.bin";
    std::vector<std::string> argv = {"dd", "if=/dev/zero", "of=" + target.string(), "bs=" + std::to_string(kDdBlock),
                                     "count=" + std::to_string(std::max<uint64_t>(1, bytes / kDdBlock)),
                                     "status=none"};
    std::vector<char*> raw;
    for (auto& argument : argv) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (::posix_spawnp(&pid, "dd", nullptr, nullptr, raw.data(), environ) != 0) {
        return 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(target);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : 0;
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
        const double written = static_cast<double>(status.bytesWritten) / seconds / 1e6;
        const double dd = static_cast<double>(status.bytesWritten / kDdBlock * kDdBlock) /
                          std::max(1e-9, ddSeconds(folder, status.bytesWritten)) / 1e6;
        state.counters["written_MBps"] = written;
        state.counters["dd_MBps"] = dd;
        state.counters["written_to_dd"] = written / dd;
        state.counters["offered_MBps"] =
            static_cast<double>(status.bytesWritten + status.bytesDropped) / seconds / 1e6;
        state.counters["dropped_pct"] =
            100.0 * static_cast<double>(status.bytesDropped) /
            static_cast<double>(std::max<uint64_t>(1, status.bytesWritten + status.bytesDropped));
    }
    state.counters["frames_per_s_per_port"] = framesPerSecond;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DiskDumpWriteRate)->Arg(1)->Arg(10)->Arg(40)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
