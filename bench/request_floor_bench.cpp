// One request through the library against the least a request can cost: a
// bare Unix-socket round trip (connect, 40-byte request, 48-byte reply,
// close) to a server in another process. Both run from one and from eight
// threads, alternately, round after round, so that a busy machine weighs on
// both alike; the end prints library / floor per thread count (medians of
// the rounds).

#include "child_process.h"
#include "library_rig.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kThreadCounts[] = {1, 8};

// The floor's server: the test peer in its bare mode, with as many workers
// as the emulator has by default.
struct FloorRig {
    std::string folder;
    std::string path;
    std::unique_ptr<nerivo::testing::ChildProcess> server;
    sockaddr_un address{};

    FloorRig() {
        char pattern[] = "/tmp/nerivo-floor-XXXXXX";
        folder = ::mkdtemp(pattern);
        path = folder + "/floor";
        server = std::make_unique<nerivo::testing::ChildProcess>(
            std::vector<std::string>{NERIVO_SOCKET_PEER_PATH, "floor", path, "2"});
        while (!std::filesystem::exists(path)) {
            ::usleep(1000);
        }
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    }
    ~FloorRig() {
        server.reset();
        std::filesystem::remove_all(folder);
    }
};

FloorRig& floorRig() {
    static FloorRig instance;
    return instance;
}

bool floorRoundTrip(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    char request[40] = {};
    char reply[48];
    const bool done = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                      ::send(fd, request, sizeof request, MSG_NOSIGNAL) == sizeof request &&
                      ::recv(fd, reply, sizeof reply, MSG_WAITALL) == sizeof reply;
    if (fd >= 0) {
        ::close(fd);
    }
    return done;
}

void floorRequests(benchmark::State& state) {
    const sockaddr_un& address = floorRig().address;
    for (auto _ : state) {
        if (!floorRoundTrip(address)) {
            state.SkipWithError("floor round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// A one-request export: the device lookup, one open, one request, one close.
void libraryRequests(benchmark::State& state) {
    nerivo::bench::libraryRig();
    uint8_t mac[6];
    for (auto _ : state) {
        if (NerivoAPIGetDeviceMAC(1, mac) != 0) {
            state.SkipWithError("library request failed");
            break;
        }
        benchmark::DoNotOptimize(mac);
    }
    state.SetItemsProcessed(state.iterations());
}

// Collects the request rate of every run and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto rate = run.counters.find("items_per_second");
            if (!run.error_occurred && rate != run.counters.end() && rate->second.value > 0) {
                const std::string kind = run.run_name.function_name.substr(0, run.run_name.function_name.find('/'));
                nanosecondsPerRequest_[{kind, static_cast<int>(run.threads)}].push_back(1e9 / rate->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (int threads : kThreadCounts) {
            const double floor = median(nanosecondsPerRequest_[{"floor", threads}]);
            const double library = median(nanosecondsPerRequest_[{"library", threads}]);
            std::printf("%d thread(s): floor %.0f ns, library %.0f ns per request (medians of %d rounds): "
                        "ratio %.2f\n",
                        threads, floor, library, kRounds, floor > 0 ? library / floor : 0.0);
        }
    }

private:
    static double median(std::vector<double> values) {
        if (values.empty()) {
            return 0;
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::map<std::pair<std::string, int>, std::vector<double>> nanosecondsPerRequest_;
};

}  // namespace

int main(int argc, char** argv) {
    for (int round = 1; round <= kRounds; ++round) {
        for (int threads : kThreadCounts) {
            const std::string suffix = "/round:" + std::to_string(round);
            benchmark::RegisterBenchmark(("floor" + suffix).c_str(), floorRequests)->Threads(threads)->UseRealTime();
            benchmark::RegisterBenchmark(("library" + suffix).c_str(), libraryRequests)->Threads(threads)->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    floorRig();
    nerivo::bench::libraryRig();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
