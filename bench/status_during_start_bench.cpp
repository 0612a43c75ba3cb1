// The status queries GET /getAvailability, /getLastSession, /getCMStatus and
// POST /getNerivoFirmwareUpdateStatus while an analysis start is blocked on
// an analyser that never comes up, against the same queries on an idle
// server. Each should answer in under 100 ms while the start is blocked; the
// counter max_ms is the slowest answer of the run.
//
// corvane runs as a child with private folders on a private emulator, at its
// own waits; the analyser is the sentinel stand-in in its "crash" mode, so
// an upload's analysis start goes through five attempts of 2 s each. The
// blocked runs are measured inside that window (the run is discarded if the
// start ends first).

#include "corvane_process.h"
#include "curl_bench_main.h"
#include "emulator_process.h"
#include "eventually.h"
#include "http/multipart_upload.h"
#include "http_client.h"
#include "peers/standin_record.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using corvane::testing::CorvaneFolders;
using corvane::testing::CorvaneProcess;
using corvane::testing::freePort;
using Clock = std::chrono::steady_clock;

class Rig {
public:
    Rig() : port_(freePort()) {
        // Before the server starts: it passes them on to its analyser.
        ::setenv("CORVANE_SENTINEL", SENTINEL_STANDIN_PATH, 1);
        ::setenv("SENTINEL_STANDIN_MODE", "crash", 1);
        ::setenv("SENTINEL_STANDIN_RECORD", recordFile().c_str(), 1);
        process_ = std::make_unique<CorvaneProcess>(
            folders_, std::vector<std::string>{"--mode", "daemon", "--port", std::to_string(port_)});
        const std::string alive = url("/getStatus");
        if (!nerivo::testing::eventually([&] { return nerivo::testing::httpGet(alive).status == 200; },
                                         std::chrono::seconds(30))) {
            throw std::runtime_error("the server did not come up: " + process_->output());
        }
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string recordFile() const { return folders_.path("record"); }

private:
    CorvaneFolders folders_;
    int port_;
    nerivo::testing::EmulatorProcess emulator_;
    std::unique_ptr<CorvaneProcess> process_;
};

Rig& rig() {
    static Rig made;
    return made;
}

// An analysis upload whose start then blocks for about ten seconds; returns
// once the first launch has been made.
std::future<nerivo::testing::HttpAnswer> blockedStart() {
    const size_t before = corvane::testing::readStandinRuns(rig().recordFile()).size();
    std::future<nerivo::testing::HttpAnswer> start = std::async(std::launch::async, [] {
        return corvane::testing::postMultipart(
            rig().url("/analyzeCapture"),
            {{"json",
              R"({"analyzer": {"dns": true, "arp_stats": true, "pkt_stats": true, "es_host": "127.0.0.1",
                  "es_port": "9", "es_index": "ambrel", "es_type": "nerivo", "http_host": "localhost",
                  "http_port": "8081"}})",
              std::nullopt, ""},
             {"file", "a few packets", std::string("blocked.pcap"), ""}});
    });
    const bool launched = nerivo::testing::eventually(
        [&] {
            return corvane::testing::readStandinRuns(rig().recordFile()).size() > before ||
                   start.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        std::chrono::seconds(30));
    if (!launched || start.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        throw std::runtime_error("the analysis start never launched: " + (launched ? start.get().body : ""));
    }
    return start;
}

nerivo::testing::HttpAnswer query(const std::string& route) {
    if (route == "/getNerivoFirmwareUpdateStatus") {
        return nerivo::testing::httpPost(rig().url(route), R"({"device": {"mac": "00:1b:4e:00:00:01"}})");
    }
    return nerivo::testing::httpGet(rig().url(route));
}

const std::vector<std::string> kRoutes = {"/getAvailability", "/getLastSession", "/getCMStatus",
                                          "/getNerivoFirmwareUpdateStatus"};

void measure(benchmark::State& state, bool blocked) {
    const std::string& route = kRoutes[static_cast<size_t>(state.range(0))];
    state.SetLabel(route);
    std::future<nerivo::testing::HttpAnswer> start;
    if (blocked) {
        start = blockedStart();
    }
    double slowest = 0;
    for (auto _ : state) {
        const auto began = Clock::now();
        const nerivo::testing::HttpAnswer answer = query(route);
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        if (answer.status != 200) {
            state.SkipWithError(("query failed: " + answer.error + answer.body).c_str());
            break;
        }
    }
    if (blocked) {
        if (start.wait_for(std::chrono::seconds(0)) != std::future_status::timeout) {
            state.SkipWithError("the start ended during the measurement");
        }
        start.get();
    }
    state.counters["max_ms"] = slowest;
}

void BM_StatusWhileStartBlocked(benchmark::State& state) { measure(state, true); }
void BM_StatusIdle(benchmark::State& state) { measure(state, false); }

BENCHMARK(BM_StatusWhileStartBlocked)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_StatusIdle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    return runCurlBenchmarks(argc, argv, [] { rig(); });
}
