// GET /getStatus on the built corvane against a bare libmicrohttpd daemon
// with the same flags, connection memory and reply text, in the same run,
// over loopback with keep-alive clients (1 and 16). The server's rate should
// stay at 0.8x the bare daemon's or better.
//
// corvane runs as a child with private folders on a private emulator, at
// log level "warning" unless CORVANE_BENCH_LOGLEVEL says otherwise: at
// "normal" every request writes two lines to the log file and to standard
// output (request_log_bench.cpp measures that level).
//
// Run with --benchmark_repetitions=3 --benchmark_enable_random_interleaving
// so that both servers see the same machine load.

#include "curl_bench_main.h"
#include "http/http_daemon.h"
#include "http_servers.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using bench::BareDaemon;
using bench::CorvaneServer;

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void getStatusLoop(benchmark::State& state, int port) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/getStatus";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &discard);
    for (auto _ : state) {
        if (curl_easy_perform(curl.get()) != CURLE_OK) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BareDaemon& bareDaemon() {
    static BareDaemon daemon(HttpDaemon::kConnectionMemory);
    return daemon;
}

CorvaneServer& corvaneServer() {
    const char* level = std::getenv("CORVANE_BENCH_LOGLEVEL");
    static CorvaneServer server(level != nullptr ? level : "warning");
    return server;
}

void BM_BareDaemonGetStatus(benchmark::State& state) { getStatusLoop(state, bareDaemon().port()); }
void BM_CorvaneGetStatus(benchmark::State& state) { getStatusLoop(state, corvaneServer().port()); }

BENCHMARK(BM_BareDaemonGetStatus)->Threads(1)->Threads(16)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CorvaneGetStatus)->Threads(1)->Threads(16)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    // Both servers come up before any client thread runs.
    return runCurlBenchmarks(argc, argv, [] {
        bareDaemon();
        corvaneServer();
    });
}
