// What a waiting corvane costs: the process's CPU time over 30 s in the
// daemon wait (control socket) and in the debug wait (no terminal), as a
// share of one core. Both should stay under 1%.

#include "corvane_process.h"
#include "emulator_process.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using corvane::testing::CorvaneFolders;
using corvane::testing::CorvaneProcess;
using corvane::testing::freePort;

// User and system time of the process in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            user = std::stoull(field);
        } else if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void waitingServer(benchmark::State& state, const std::string& mode) {
    nerivo::testing::EmulatorProcess emulator;
    CorvaneFolders folders;
    CorvaneProcess server(folders, {"--mode", mode, "--port", std::to_string(freePort())});
    if (!server.waitForLog("Server running")) {
        state.SkipWithError("corvane did not start");
        return;
    }
    double share = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(server.pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        share = (cpuSeconds(server.pid()) - before) / elapsed.count();
    }
    state.counters["core_percent"] = share * 100.0;
}

void BM_DaemonWait30s(benchmark::State& state) { waitingServer(state, "daemon"); }
void BM_DebugWait30s(benchmark::State& state) { waitingServer(state, "debug"); }

BENCHMARK(BM_DaemonWait30s)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_DebugWait30s)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
