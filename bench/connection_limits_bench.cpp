// A hostile client against the built server: 1,000 idle connections from
// 127.0.0.2 and 20 filtered downloads from 127.0.0.1 abandoned after their
// first bytes, then GET "/" from 127.0.0.1. Targets:
//   - GET "/" answers in under 100 ms, during the load and right after the
//     downloads were dropped (counter slowest_answer_ms);
//   - 5 s after the clients left, the server has no more threads and no
//     more tshark children than before the load (counters extra_threads,
//     extra_tshark).
// Also shown: how many of the idle connections the server kept
// (idle_kept), its threads and tshark children under the load
// (threads_loaded, tshark_loaded), and the slowest of 50 GET "/" on the
// idle server before (idle_server_slowest_ms): on a shared machine that
// runs other work, a slow answer there too is the machine's, not the load's.

#include "corvane_process.h"
#include "disk_dump_file.h"
#include "emulator_process.h"
#include "http_client.h"
#include "index/ambreldatabase.h"
#include "index/database_settings.h"
#include "platform/unique_fd.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvane::testing::CorvaneFolders;
using corvane::testing::CorvaneProcess;
using nerivo::platform::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr int kIdleConnections = 1000;
constexpr int kAbandonedDownloads = 20;
constexpr size_t kBytesReadPerDownload = 64 * 1024;
constexpr uint64_t kCaptureBytes = 256ull << 20;
constexpr uint64_t kFirstNs = 1700000000000000000ull;
constexpr auto kSettleTime = std::chrono::seconds(5);
constexpr int kIdleServerGets = 50;

// The bench holds over a thousand sockets.
void raiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < kIdleConnections + 200) {
        throw std::runtime_error("the descriptor limit is too low: " + std::to_string(limit.rlim_cur));
    }
}

UniqueFd connectFrom(const char* from, int port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        throw std::runtime_error(std::string("cannot connect from ") + from);
    }
    return socket;
}

// Still open on the server's side: nothing to read and no end.
bool keptOpen(const UniqueFd& socket) {
    char byte = 0;
    return ::recv(socket.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
}

// Reads until `bytes` arrived or the connection ended; what arrived.
size_t readSome(const UniqueFd& socket, size_t bytes) {
    const timeval wait{30, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::vector<char> buffer(16 * 1024);
    size_t received = 0;
    while (received < bytes) {
        const ssize_t got = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            break;
        }
        received += static_cast<size_t>(got);
    }
    return received;
}

size_t entriesOf(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.path().filename().string()[0] != '.';
    }
    return count;
}

size_t threadsOf(pid_t pid) { return entriesOf("/proc/" + std::to_string(pid) + "/task"); }

// Children of the process that run the named program.
size_t childrenNamed(pid_t parent, const std::string& name) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (!std::isdigit(static_cast<unsigned char>(pid[0]))) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent &&
            line.compare(open + 1, close - open - 1, name) == 0) {
            ++count;
        }
    }
    return count;
}

double millisecondsOfGet(const std::string& url) {
    const auto start = Clock::now();
    const nerivo::testing::HttpAnswer answer = nerivo::testing::httpGet(url);
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    if (answer.status != 200) {
        throw std::runtime_error("GET / failed: " + answer.error);
    }
    return elapsed.count();
}

struct Rig {
    nerivo::testing::EmulatorProcess emulator;
    CorvaneFolders folders;
    int port = corvane::testing::freePort();
    bench::CaptureFile capture;
    std::unique_ptr<CorvaneProcess> server;

    Rig() {
        const std::string captures = folders.path("Ambrel/captures");
        std::filesystem::create_directories(captures);
        std::filesystem::copy_file(CORVANE_RULES_FILE, folders.install() + "/grafana_to_tshark.yaml");
        const std::string database = folders.path("ambrel-cv.db");
        server = std::make_unique<CorvaneProcess>(
            folders, std::vector<std::string>{"--mode", "daemon", "--port", std::to_string(port), "--captures",
                                              folders.path("Ambrel"), "--database", database});
        if (!server->waitForLog("Server running")) {
            throw std::runtime_error("corvane did not start: " + server->output());
        }
        const nerivo::emulator::TrafficModel traffic(7, kFirstNs, 200000);
        capture = bench::writeDump(captures + "/dump.pcapng", traffic, kFirstNs, kCaptureBytes);
        setDatabasePath(database);
        AmbrelDatabase index;
        index.insertCapture(CaptureRecord(capture.path, "eth0", "ambrel-0", capture.firstNs, capture.lastNs, 1));
    }
    ~Rig() {
        server->signal(SIGTERM);
        server->waitExit();
    }

    std::string root() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::string filteredDownload() const {
        return "GET /getCapture?from=" + std::to_string(capture.firstNs / 1000000) +
               "&to=" + std::to_string(capture.lastNs / 1000000 + 1) +
               "&var-Filters=DISPLAY_FILTER%7C%3D%7Cframe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
};

void BM_HostileClientThenGetRoot(benchmark::State& state) {
    raiseDescriptorLimit();
    Rig rig;
    const pid_t server = rig.server->pid();
    const size_t threadsBefore = threadsOf(server);
    const size_t tsharkBefore = childrenNamed(server, "tshark");
    double duringLoad = 0;
    double slowest = 0;
    size_t kept = 0;
    size_t threadsLoaded = 0;
    size_t tsharkLoaded = 0;
    size_t threadsAfter = 0;
    size_t tsharkAfter = 0;
    size_t downloadBytes = 0;
    // The same requests on the idle server, for the machine's own noise.
    double idleSlowest = 0;
    for (int i = 0; i < kIdleServerGets; ++i) {
        idleSlowest = std::max(idleSlowest, millisecondsOfGet(rig.root()));
    }
    for (auto _ : state) {
        std::vector<UniqueFd> idle;
        for (int i = 0; i < kIdleConnections; ++i) {
            idle.push_back(connectFrom("127.0.0.2", rig.port));
        }
        std::vector<UniqueFd> downloads;
        for (int i = 0; i < kAbandonedDownloads; ++i) {
            downloads.push_back(connectFrom("127.0.0.1", rig.port));
            const std::string request = rig.filteredDownload();
            ::send(downloads.back().get(), request.data(), request.size(), MSG_NOSIGNAL);
        }
        for (const UniqueFd& download : downloads) {
            downloadBytes += readSome(download, kBytesReadPerDownload);
        }
        kept = static_cast<size_t>(std::count_if(idle.begin(), idle.end(), keptOpen));
        threadsLoaded = threadsOf(server);
        tsharkLoaded = childrenNamed(server, "tshark");
        duringLoad = millisecondsOfGet(rig.root());
        slowest = duringLoad;
        downloads.clear();
        for (int i = 0; i < 5; ++i) {
            slowest = std::max(slowest, millisecondsOfGet(rig.root()));
        }
        idle.clear();
        std::this_thread::sleep_for(kSettleTime);
        threadsAfter = threadsOf(server);
        tsharkAfter = childrenNamed(server, "tshark");
    }
    state.counters["slowest_answer_ms"] = slowest;
    state.counters["idle_server_slowest_ms"] = idleSlowest;
    state.counters["idle_kept"] = static_cast<double>(kept);
    state.counters["threads_loaded"] = static_cast<double>(threadsLoaded);
    state.counters["tshark_loaded"] = static_cast<double>(tsharkLoaded);
    state.counters["extra_threads"] = static_cast<double>(threadsAfter) - static_cast<double>(threadsBefore);
    state.counters["extra_tshark"] = static_cast<double>(tsharkAfter) - static_cast<double>(tsharkBefore);
    std::printf("idle connections kept by the server: %zu of %d\n", kept, kIdleConnections);
    std::printf("abandoned downloads: %d, %zu bytes read in all\n", kAbandonedDownloads, downloadBytes);
    std::printf("server threads: %zu before, %zu under load, %zu %lld s after the clients left\n", threadsBefore,
                threadsLoaded, threadsAfter, static_cast<long long>(kSettleTime.count()));
    std::printf("tshark children: %zu before, %zu under load, %zu after\n", tsharkBefore, tsharkLoaded, tsharkAfter);
    std::printf("GET / on the idle server: slowest of %d %.1f ms\n", kIdleServerGets, idleSlowest);
    std::printf("GET /: %.1f ms during the load, slowest %.1f ms with the downloads just dropped (target under "
                "100 ms)\n",
                duringLoad, slowest);
}

BENCHMARK(BM_HostileClientThenGetRoot)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
