// GET /getNerivos with six emulated devices against the same server's GET /
// in the same run (1 and 4 keep-alive clients), and the six status reads
// that every /getNerivos makes, timed directly through the device layer.
// What /getNerivos costs beyond those reads (building, writing and sending
// the document) should stay within twice the time of one GET /:
//   GetNerivos - SixStatusReads <= 2 x GetRoot   (times per request)
// NerivosBeyondTheirReads times a request and the reads in turn and prints
// what the request costs beyond the reads as a share of the reads.
// DocumentOfSix times the building and writing alone, in this process, on
// records read once.
//
// corvane runs as a child with private folders on a private emulator, at log
// level "warning" (see http_bench.cpp). Run with
// --benchmark_repetitions=3 --benchmark_enable_random_interleaving.

#include "core/configuration.h"
#include "corvane_process.h"
#include "curl_bench_main.h"
#include "devices/statsthread.h"
#include "emulator_process.h"
#include "eventually.h"
#include "http_client.h"
#include "status/devicestatusdocument.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using corvane::testing::CorvaneFolders;
using corvane::testing::CorvaneProcess;
using corvane::testing::freePort;

// Six devices of every family on one emulator, the server on it, and this
// process's own device layer on it for the direct reads.
class Rig {
public:
    Rig() : port_(freePort()) {
        const std::string devicesFile = folders_.path("devices.json");
        std::ofstream(devicesFile) << R"({"devices": [
            {"id": 1, "model": "0x4D"}, {"id": 2, "model": "0x4F", "gps": true}, {"id": 3, "model": "0x4B"},
            {"id": 4, "model": "0x4F"}, {"id": 5, "model": "0x10"}, {"id": 6, "model": "0x50"}]})";
        emulator_ = std::make_unique<nerivo::testing::EmulatorProcess>(std::vector<std::string>{"--devices", devicesFile});
        ::setenv("CORVANE_LOG_FILE", folders_.path("bench.log").c_str(), 1);
        Configuration::instance().logger()->setLevel(LogError);
        StatsThread::api_initialize();

        server_ = std::make_unique<CorvaneProcess>(
            folders_, std::vector<std::string>{"--mode", "daemon", "--port", std::to_string(port_), "--loglevel",
                                               "warning"});
        const std::string list = url("/getNerivos");
        const bool ready = nerivo::testing::eventually(
            [&] {
                const nerivo::testing::HttpAnswer answer = nerivo::testing::httpGet(list);
                return answer.status == 200 && StatsThread::get_devices().size() == 6 &&
                       answer.body.find("00:1b:4e:00:00:06") != std::string::npos;
            },
            std::chrono::seconds(30));
        if (!ready) {
            throw std::runtime_error("the server or the six devices did not come up: " + server_->output());
        }
        devices_ = StatsThread::get_devices();
    }
    ~Rig() { StatsThread::api_uninitialize(); }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    const std::vector<StatsThreadInfo>& devices() const { return devices_; }

private:
    CorvaneFolders folders_;
    int port_;
    std::unique_ptr<nerivo::testing::EmulatorProcess> emulator_;
    std::unique_ptr<CorvaneProcess> server_;
    std::vector<StatsThreadInfo> devices_;
};

Rig& rig() {
    static Rig made;
    return made;
}

size_t countBytes(char*, size_t size, size_t count, void* total) {
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

void getLoop(benchmark::State& state, const std::string& path) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    const std::string url = rig().url(path);
    size_t bytes = 0;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &countBytes);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &bytes);
    for (auto _ : state) {
        long status = 0;
        if (curl_easy_perform(curl.get()) != CURLE_OK ||
            curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_GetRoot(benchmark::State& state) { getLoop(state, "/"); }
void BM_GetNerivos(benchmark::State& state) { getLoop(state, "/getNerivos"); }

// The device layer's part of one /getNerivos, with the same client count.
void BM_SixStatusReads(benchmark::State& state) {
    for (auto _ : state) {
        for (const StatsThreadInfo& device : rig().devices()) {
            StatsThreadInfo output;
            if (!StatsThread::get_iface_status(device, output)) {
                state.SkipWithError("status read failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Building and writing the document of six records read once.
void BM_DocumentOfSix(benchmark::State& state) {
    std::vector<StatsThreadInfo> records;
    for (const StatsThreadInfo& device : rig().devices()) {
        StatsThreadInfo record;
        StatsThread::get_iface_status(device, record);
        records.push_back(record);
    }
    size_t bytes = 0;
    for (auto _ : state) {
        bytes += devicesToJson(records).size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// One GET /getNerivos and the six status reads it makes, in turn in every
// iteration. Target: what the request costs beyond the reads at most 0.25x
// the reads ("beyond_ratio").
void BM_NerivosBeyondTheirReads(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    const std::string url = rig().url("/getNerivos");
    size_t bytes = 0;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &countBytes);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &bytes);
    double requests = 0;
    double reads = 0;
    for (auto _ : state) {
        const Clock::time_point begun = Clock::now();
        long status = 0;
        if (curl_easy_perform(curl.get()) != CURLE_OK ||
            curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            state.SkipWithError("request failed");
            break;
        }
        const Clock::time_point answered = Clock::now();
        for (const StatsThreadInfo& device : rig().devices()) {
            StatsThreadInfo output;
            if (!StatsThread::get_iface_status(device, output)) {
                state.SkipWithError("status read failed");
                return;
            }
        }
        requests += Ms(answered - begun).count();
        reads += Ms(Clock::now() - answered).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["request_ms"] = requests / n;
    state.counters["reads_ms"] = reads / n;
    state.counters["beyond_ratio"] = (requests - reads) / reads;
    state.counters["body_bytes"] = static_cast<double>(bytes) / n;
}

BENCHMARK(BM_DocumentOfSix)->UseRealTime();
BENCHMARK(BM_NerivosBeyondTheirReads)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_GetRoot)->Threads(1)->Threads(4)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_GetNerivos)->Threads(1)->Threads(4)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SixStatusReads)->Threads(1)->Threads(4)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    return runCurlBenchmarks(argc, argv, [] { rig(); });
}
