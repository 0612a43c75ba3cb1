// GET / with 16 keep-alive clients on the built corvane at the default log
// level ("normal": two lines per request, to the log file and to standard
// output) against a bare libmicrohttpd daemon with the same flags and reply.
// Every iteration serves each for the same time, in turn (the order changes
// from one iteration to the next), so all see the same machine load.
// Target: corvane at 0.8x the bare daemon's rate or better ("ratio").
//
// A second bare daemon has the server's connection memory as well
// ("ratio_same_memory"): the library clears a connection's memory after
// every request: the server keeps the library's default of 32 KiB, as 256
// KiB took about a quarter off the bare daemon's rate for GET / on an
// 8-core machine.
//
// Afterwards the log file must hold both lines of every request, whole.

#include "curl_bench_main.h"
#include "http_servers.h"
#include "http/http_daemon.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::BareDaemon;
using bench::CorvaneServer;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 16;
constexpr auto kTurn = std::chrono::milliseconds(1500);

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

BareDaemon& bareDaemon() {
    static BareDaemon daemon;
    return daemon;
}

BareDaemon& bareDaemonWithServerMemory() {
    static BareDaemon daemon(HttpDaemon::kConnectionMemory);
    return daemon;
}

// CORVANE_BENCH_LOGLEVEL=warning shows what the two lines cost.
CorvaneServer& corvaneServer() {
    const char* level = std::getenv("CORVANE_BENCH_LOGLEVEL");
    static CorvaneServer server(level != nullptr ? level : "normal");
    return server;
}

struct Turn {
    long requests = 0;
    long failures = 0;
    double seconds = 0;
};

// kClients clients asking GET / as fast as they can for one turn.
Turn serve(int port) {
    std::atomic<long> requests{0};
    std::atomic<long> failures{0};
    std::atomic<bool> stop{false};
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::vector<std::thread> clients;
    const Clock::time_point begun = Clock::now();
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
            curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &discard);
            while (!stop.load(std::memory_order_relaxed)) {
                (curl_easy_perform(curl.get()) == CURLE_OK ? requests : failures).fetch_add(1);
            }
        });
    }
    std::this_thread::sleep_for(kTurn);
    stop = true;
    for (std::thread& client : clients) {
        client.join();
    }
    return {requests.load(), failures.load(), std::chrono::duration<double>(Clock::now() - begun).count()};
}

size_t countLines(const std::string& file, const std::string& line) {
    std::ifstream in(file);
    size_t found = 0;
    for (std::string text; std::getline(in, text);) {
        if (text.size() >= line.size() && text.compare(text.size() - line.size(), line.size(), line) == 0) {
            ++found;
        }
    }
    return found;
}

void BM_GetRootAtNormalLevel(benchmark::State& state) {
    CorvaneServer& corvane = corvaneServer();
    // Served in turn, from a different one each iteration.
    const int ports[] = {bareDaemon().port(), bareDaemonWithServerMemory().port(), corvane.port()};
    constexpr int kSides = 3;
    const std::string requestLine = "] Request for url: '/'";
    const size_t linesBefore = countLines(corvane.folders().logFile(), requestLine);
    double rates[kSides] = {};
    double worst = 1e9;
    long corvaneRequests = 0;
    long failures = 0;
    int iteration = 0;
    for (auto _ : state) {
        Turn turns[kSides];
        for (int i = 0; i < kSides; ++i) {
            const int side = (iteration + i) % kSides;
            turns[side] = serve(ports[side]);
        }
        ++iteration;
        const Turn& bare = turns[0];
        const Turn& ours = turns[2];
        state.SetIterationTime(ours.seconds);
        for (int side = 0; side < kSides; ++side) {
            rates[side] += turns[side].requests / turns[side].seconds;
            failures += turns[side].failures;
        }
        worst = std::min(worst, (ours.requests / ours.seconds) / (bare.requests / bare.seconds));
        corvaneRequests += ours.requests;
    }
    const size_t lines = countLines(corvane.folders().logFile(), requestLine) - linesBefore;
    if (failures != 0) {
        state.SkipWithError("requests failed");
    }
    state.counters["bare_rps"] = rates[0] / iteration;
    state.counters["bare_same_memory_rps"] = rates[1] / iteration;
    state.counters["corvane_rps"] = rates[2] / iteration;
    state.counters["ratio"] = rates[2] / rates[0];
    state.counters["ratio_same_memory"] = rates[2] / rates[1];
    state.counters["worst_ratio"] = worst;
    // Two per request; a torn or lost line would not be counted.
    state.counters["log_lines_per_request"] = static_cast<double>(lines) / static_cast<double>(corvaneRequests);
}
BENCHMARK(BM_GetRootAtNormalLevel)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runCurlBenchmarks(argc, argv, [] {
        bareDaemon();
        bareDaemonWithServerMemory();
        corvaneServer();
    });
}
