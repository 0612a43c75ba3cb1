// GET /getStatus on the built corvane against a bare libmicrohttpd daemon
// with the same flags and reply text, in the same run, over loopback with
// keep-alive clients (1 and 16). The server's rate should stay at 0.8x the
// bare daemon's or better.
//
// corvane runs as a child with private folders on a private emulator, at
// log level "warning" unless CORVANE_BENCH_LOGLEVEL says otherwise: at
// "normal" every request writes two flushed lines to the log file and to
// standard output, which then costs more than the serving itself.
//
// Run with --benchmark_repetitions=3 --benchmark_enable_random_interleaving
// so that both servers see the same machine load.

#include "corvane_process.h"
#include "curl_bench_main.h"
#include "emulator_process.h"
#include "eventually.h"
#include "http_client.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <microhttpd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using corvane::testing::CorvaneFolders;
using corvane::testing::CorvaneProcess;
using corvane::testing::freePort;

constexpr const char* kAlive = "Corvane Alive";

// The same two calls per request as the server: state first, reply second.
MHD_Result bareHandler(void*, MHD_Connection* connection, const char*, const char*, const char*, const char*,
                       size_t*, void** state) {
    static int marker;
    if (*state == nullptr) {
        *state = &marker;
        return MHD_YES;
    }
    MHD_Response* response =
        MHD_create_response_from_buffer(std::strlen(kAlive), const_cast<char*>(kAlive), MHD_RESPMEM_MUST_COPY);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

class BareDaemon {
public:
    BareDaemon() : port_(freePort()) {
        daemon_ = MHD_start_daemon(MHD_USE_ERROR_LOG | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD,
                                   static_cast<uint16_t>(port_), nullptr, nullptr, &bareHandler, nullptr,
                                   MHD_OPTION_END);
        if (daemon_ == nullptr) {
            throw std::runtime_error("bare daemon did not start");
        }
    }
    ~BareDaemon() { MHD_stop_daemon(daemon_); }
    int port() const { return port_; }

private:
    int port_;
    MHD_Daemon* daemon_ = nullptr;
};

class CorvaneServer {
public:
    CorvaneServer() : port_(freePort()) {
        const char* level = std::getenv("CORVANE_BENCH_LOGLEVEL");
        process_ = std::make_unique<CorvaneProcess>(
            folders_, std::vector<std::string>{"--mode", "daemon", "--port", std::to_string(port_), "--loglevel",
                                               level != nullptr ? level : "warning"});
        // The running line is not logged at every level: wait for answers.
        const std::string alive = "http://127.0.0.1:" + std::to_string(port_) + "/";
        if (!nerivo::testing::eventually([&] { return nerivo::testing::httpGet(alive).status == 200; },
                                         std::chrono::seconds(30))) {
            throw std::runtime_error("corvane did not start: " + process_->output());
        }
    }
    int port() const { return port_; }

private:
    nerivo::testing::EmulatorProcess emulator_;
    CorvaneFolders folders_;
    int port_;
    std::unique_ptr<CorvaneProcess> process_;
};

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
    static BareDaemon daemon;
    return daemon;
}

CorvaneServer& corvaneServer() {
    static CorvaneServer server;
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
