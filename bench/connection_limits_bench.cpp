// A hostile client against the built server: 1,000 idle connections from
// 127.0.0.2 and 20 filtered downloads from 127.0.0.1 abandoned after their
// first bytes (those beyond the cap on filtered downloads are refused at
// once), then GET "/" from 127.0.0.1. Targets:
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
//
// Slow clients against the same server (BM_SlowClientsThenServedRequests):
// 64 connections from each of four hosts that are not allowed (127.0.0.2,
// .4, .6, .7) sending their header a byte a second, and five filtered
// downloads read at 2 KB/s from the allowed 127.0.0.9. Meanwhile, targets:
//   - GET "/" from 127.0.0.1 and GET "/getNerivos" from 127.0.0.9 each
//     answer within 1 s (counters root_ms, nerivos_ms);
//   - 2,000 requests over 150 kept-alive connections from 127.0.0.9 all get
//     200 (counter keptalive_ok; keptalive_s their time).
// Also shown: how many slow-header connections the server kept
// (slow_headers_kept) and after how long it had closed them all
// (slow_headers_closed_s), its tshark children under the load
// (tshark_loaded), and after how long the slow readers' replies were ended
// (slow_readers_cut_s).
//
// Connections that send nothing or trickle a body
// (BM_SilentAndTricklingClientsThenServedRequests): from six hosts that are
// not allowed, 36 connections sending a whole header and then a body byte a
// second (POST "/" with a length, GET "/getStatus" with a body, chunked
// POST "/"), 32 silent connections from six more such hosts, and 330 silent
// connections from the allowed 127.0.0.9. Meanwhile, targets:
//   - GET "/" from 127.0.0.1 answers within 1 s (counter root_ms);
//   - GET "/getNerivos" from 127.0.0.10, also allowed, gets 200, or 503
//     with a Retry-After while allowed clients hold every slot, never an
//     empty reply (counters nerivos_status, nerivos_ms).
// Also shown: how many of each the server kept (trickling_kept,
// silent_other_kept, silent_allowed_kept) and after how long it had closed
// them all (trickling_closed_s, silent_closed_s).
//
// Bodies sent at full speed (BM_BodiesSentAtFullSpeedThenServedRequests):
// for 10 s, 24 connections from four hosts that are not allowed send
// GET "/" with a declared body of 2,000,000,000 bytes or a chunked
// POST "/getStatus" (routes that take no body), and 8 from the allowed
// 127.0.0.9 send GET "/getNerivos" with such a body or a chunked POST
// "/startCapture" past the 1 MiB bound; each sends its body as fast as the
// server takes it until the server answers and closes, then connects
// again. Meanwhile, targets:
//   - every such request is answered (200 or 400 on the routes without a
//     body, 413 past the bound), none left without a reply (counters
//     bodies_answered, bodies_unanswered; slowest_body_answer_ms from the
//     header to the reply);
//   - GET "/" from 127.0.0.1 and GET "/getNerivos" from 127.0.0.10, also
//     allowed, answer as on the idle server (counters root_ms, nerivos_ms:
//     the slowest of those made during the load; root_idle_ms,
//     nerivos_idle_ms: the slowest on the idle server before).
// Also shown: the megabytes of body the clients got out before the server
// closed (body_mb_sent), and the request lines the server logged for them
// (request_log_lines, for logged_requests answered on the routes it logs at
// its usual level: one line each, not one per piece of body).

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
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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
constexpr const char* kAllowedClient = "127.0.0.9";
constexpr const char* kOtherAllowedClient = "127.0.0.10";
constexpr int kSlowHeadersPerHost = 64;
constexpr int kSlowReaders = 5;
constexpr int kKeptAliveConnections = 150;
constexpr size_t kKeptAliveRequests = 2000;
constexpr auto kLongestWait = std::chrono::seconds(200);
constexpr int kTricklingBodies = 36;
constexpr int kSilentOthers = 32;
constexpr int kSilentAllowed = 330;
constexpr int kConnectionsPerOtherHost = 6;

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

UniqueFd connectFrom(const char* from, int port, int receiveBuffer = 0) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket && receiveBuffer > 0) {
        ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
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

struct TimedAnswer {
    long status;
    bool retryAfter;
    double milliseconds;
};

TimedAnswer timedGet(const std::string& url, const std::string& from = "") {
    const auto start = Clock::now();
    nerivo::testing::HttpRequest request;
    request.url = url;
    request.fromAddress = from;
    const nerivo::testing::HttpAnswer answer = nerivo::testing::httpRequest(request);
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    return {answer.status, answer.headers.count("retry-after") > 0, elapsed.count()};
}

double millisecondsOfGet(const std::string& url, const std::string& from = "") {
    const TimedAnswer answer = timedGet(url, from);
    if (answer.status != 200) {
        throw std::runtime_error("GET " + url + " failed with status " + std::to_string(answer.status));
    }
    return answer.milliseconds;
}

// Sends `whole` at once on each connection, then a byte a second: those of
// `prefix`, then those of `cycle` over and over, until the server closed
// them all or the wait ran out; the seconds that took.
class Trickle {
public:
    Trickle(std::vector<UniqueFd> connections, const std::string& whole, std::string prefix, std::string cycle)
        : connections_(std::move(connections)) {
        for (const UniqueFd& connection : connections_) {
            ::send(connection.get(), whole.data(), whole.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        thread_ = std::thread([this, prefix = std::move(prefix), cycle = std::move(cycle)] {
            const auto start = Clock::now();
            for (size_t i = 0; !stop_; ++i) {
                size_t open = 0;
                for (const UniqueFd& connection : connections_) {
                    const char byte = i < prefix.size() ? prefix[i] : cycle[(i - prefix.size()) % cycle.size()];
                    open += ::send(connection.get(), &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
                }
                if (open == 0) {
                    closedAfter_ = std::chrono::duration<double>(Clock::now() - start).count();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
    }
    ~Trickle() {
        stop_ = true;
        thread_.join();
    }
    size_t kept() const {
        return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(), keptOpen));
    }
    // -1 while some are open.
    double closedAfter() const { return closedAfter_; }

private:
    std::vector<UniqueFd> connections_;
    std::atomic<bool> stop_{false};
    std::atomic<double> closedAfter_{-1};
    std::thread thread_;
};

// A filtered download read at 2 KB/s until the server ends it.
class SlowReader {
public:
    SlowReader(const std::string& request, const char* from, int port) {
        socket_ = connectFrom(from, port, 4096);
        ::send(socket_.get(), request.data(), request.size(), MSG_NOSIGNAL);
        thread_ = std::thread([this] {
            const auto start = Clock::now();
            char buffer[2048];
            while (!stop_ && ::recv(socket_.get(), buffer, sizeof buffer, 0) > 0) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            endedAfter_ = std::chrono::duration<double>(Clock::now() - start).count();
        });
    }
    ~SlowReader() {
        stop_ = true;
        ::shutdown(socket_.get(), SHUT_RDWR);
        thread_.join();
    }
    double endedAfter() const { return endedAfter_; }

private:
    UniqueFd socket_;
    std::atomic<bool> stop_{false};
    std::atomic<double> endedAfter_{-1};
    std::thread thread_;
};

// One kept-alive connection asking for "/" again and again; the number of
// 200 answers.
size_t keptAliveRequests(const char* from, int port, size_t requests) {
    UniqueFd socket = connectFrom(from, port);
    const timeval wait{30, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    size_t ok = 0;
    std::string received;
    char buffer[4096];
    for (size_t i = 0; i < requests; ++i) {
        if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            break;
        }
        // A whole answer: its header, then as many bytes as it announces.
        size_t end = std::string::npos;
        size_t length = 0;
        while (true) {
            end = received.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t field = received.find("Content-Length: ");
                length = field < end ? std::stoul(received.substr(field + 16)) : 0;
                if (received.size() >= end + 4 + length) {
                    break;
                }
            }
            const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
            if (got <= 0) {
                return ok;
            }
            received.append(buffer, static_cast<size_t>(got));
        }
        ok += received.rfind("HTTP/1.1 200", 0) == 0;
        received.erase(0, end + 4 + length);
    }
    return ok;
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
        const std::string configuration = folders.path("corvane.yml");
        std::ofstream(configuration) << "server:\n  allowed_clients: [\"" << kAllowedClient << "\", \""
                                     << kOtherAllowedClient << "\"]\n";
        server = std::make_unique<CorvaneProcess>(
            folders, std::vector<std::string>{"--config", configuration, "--mode", "daemon", "--port",
                                              std::to_string(port), "--captures", folders.path("Ambrel"),
                                              "--database", database});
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
               "&var-Filters=DISPLAY_FILTER%7C%3D%7Cframe HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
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

void BM_SlowClientsThenServedRequests(benchmark::State& state) {
    raiseDescriptorLimit();
    Rig rig;
    const pid_t server = rig.server->pid();
    const std::string port = std::to_string(rig.port);
    double rootMs = 0;
    double nerivosMs = 0;
    size_t keptAliveOk = 0;
    double keptAliveSeconds = 0;
    size_t slowHeadersKept = 0;
    double slowHeadersClosed = -1;
    size_t tsharkLoaded = 0;
    double slowReadersCut = -1;
    for (auto _ : state) {
        std::vector<UniqueFd> connections;
        for (const char* host : {"127.0.0.2", "127.0.0.4", "127.0.0.6", "127.0.0.7"}) {
            for (int i = 0; i < kSlowHeadersPerHost; ++i) {
                connections.push_back(connectFrom(host, rig.port));
            }
        }
        const Trickle slowHeaders(std::move(connections), "", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ", "a");
        std::vector<std::unique_ptr<SlowReader>> readers;
        for (int i = 0; i < kSlowReaders; ++i) {
            readers.push_back(std::make_unique<SlowReader>(rig.filteredDownload(), kAllowedClient, rig.port));
        }
        // The server has taken them all in: the readers' tshark runs.
        const auto loaded = Clock::now() + std::chrono::seconds(30);
        while (childrenNamed(server, "tshark") < kSlowReaders && Clock::now() < loaded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        tsharkLoaded = childrenNamed(server, "tshark");
        slowHeadersKept = slowHeaders.kept();
        rootMs = millisecondsOfGet(rig.root());
        nerivosMs = millisecondsOfGet("http://127.0.0.1:" + port + "/getNerivos", kAllowedClient);

        const auto start = Clock::now();
        std::vector<std::thread> clients;
        std::atomic<size_t> ok{0};
        for (int i = 0; i < kKeptAliveConnections; ++i) {
            const size_t share = kKeptAliveRequests / kKeptAliveConnections +
                                 (static_cast<size_t>(i) < kKeptAliveRequests % kKeptAliveConnections ? 1 : 0);
            clients.emplace_back([&, share] { ok += keptAliveRequests(kAllowedClient, rig.port, share); });
        }
        for (std::thread& client : clients) {
            client.join();
        }
        keptAliveSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        keptAliveOk = ok;

        const auto deadline = Clock::now() + kLongestWait;
        const auto allReadersCut = [&] {
            return std::all_of(readers.begin(), readers.end(), [](const auto& r) { return r->endedAfter() >= 0; });
        };
        while ((slowHeaders.closedAfter() < 0 || !allReadersCut()) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        slowHeadersClosed = slowHeaders.closedAfter();
        for (const auto& reader : readers) {
            slowReadersCut = std::max(slowReadersCut, reader->endedAfter());
        }
        if (!allReadersCut()) {
            slowReadersCut = -1;
        }
    }
    state.counters["root_ms"] = rootMs;
    state.counters["nerivos_ms"] = nerivosMs;
    state.counters["keptalive_ok"] = static_cast<double>(keptAliveOk);
    state.counters["keptalive_s"] = keptAliveSeconds;
    state.counters["slow_headers_kept"] = static_cast<double>(slowHeadersKept);
    state.counters["slow_headers_closed_s"] = slowHeadersClosed;
    state.counters["tshark_loaded"] = static_cast<double>(tsharkLoaded);
    state.counters["slow_readers_cut_s"] = slowReadersCut;
    std::printf("slow-header connections kept by the server: %zu of %d, all closed after %.1f s\n", slowHeadersKept,
                4 * kSlowHeadersPerHost, slowHeadersClosed);
    std::printf("slow readers: %zu tshark children, all replies ended after %.1f s (-1: not within %lld s)\n",
                tsharkLoaded, slowReadersCut, static_cast<long long>(kLongestWait.count()));
    std::printf("GET / from 127.0.0.1: %.1f ms; GET /getNerivos from %s: %.1f ms (target under 1 s)\n", rootMs,
                kAllowedClient, nerivosMs);
    std::printf("%zu of %zu requests over %d kept-alive connections got 200, in %.2f s\n", keptAliveOk,
                kKeptAliveRequests, kKeptAliveConnections, keptAliveSeconds);
}

BENCHMARK(BM_SlowClientsThenServedRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Six connections from each host counting from `firstHost` (127.0.0.firstHost
// and up), `count` in all.
std::vector<UniqueFd> fromOtherHosts(int firstHost, int count, int port) {
    std::vector<UniqueFd> connections;
    for (int i = 0; i < count; ++i) {
        const std::string host = "127.0.0." + std::to_string(firstHost + i / kConnectionsPerOtherHost);
        connections.push_back(connectFrom(host.c_str(), port));
    }
    return connections;
}

size_t stillOpen(const std::vector<UniqueFd>& connections) {
    return static_cast<size_t>(std::count_if(connections.begin(), connections.end(), keptOpen));
}

void BM_SilentAndTricklingClientsThenServedRequests(benchmark::State& state) {
    raiseDescriptorLimit();
    Rig rig;
    TimedAnswer root{};
    TimedAnswer nerivos{};
    size_t tricklingKept = 0;
    size_t silentOtherKept = 0;
    size_t silentAllowedKept = 0;
    double tricklingClosed = -1;
    double silentClosed = -1;
    for (auto _ : state) {
        // Six connections from each of six hosts, two hosts per form of body.
        constexpr int kPerForm = kTricklingBodies / 3;
        const std::string host = "Host: 127.0.0.1\r\n";
        const Trickle lengthBodies(fromOtherHosts(20, kPerForm, rig.port),
                                   "POST / HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n", "", "a");
        const Trickle getBodies(fromOtherHosts(22, kPerForm, rig.port),
                                "GET /getStatus HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n", "", "a");
        const Trickle chunkedBodies(fromOtherHosts(24, kPerForm, rig.port),
                                    "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", "",
                                    "1\r\na\r\n");
        const auto silentOpened = Clock::now();
        const std::vector<UniqueFd> silentOthers = fromOtherHosts(30, kSilentOthers, rig.port);
        std::vector<UniqueFd> silentAllowed;
        for (int i = 0; i < kSilentAllowed; ++i) {
            silentAllowed.push_back(connectFrom(kAllowedClient, rig.port));
        }
        // A second for the server to refuse those it does not keep, well
        // within the header deadline.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        tricklingKept = lengthBodies.kept() + getBodies.kept() + chunkedBodies.kept();
        silentOtherKept = stillOpen(silentOthers);
        silentAllowedKept = stillOpen(silentAllowed);
        root = timedGet(rig.root());
        nerivos = timedGet("http://127.0.0.1:" + std::to_string(rig.port) + "/getNerivos", kOtherAllowedClient);

        const auto deadline = Clock::now() + kLongestWait;
        while (silentClosed < 0 && Clock::now() < deadline) {
            if (stillOpen(silentOthers) + stillOpen(silentAllowed) == 0) {
                silentClosed = std::chrono::duration<double>(Clock::now() - silentOpened).count();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const auto allTricklesClosed = [&] {
            return lengthBodies.closedAfter() >= 0 && getBodies.closedAfter() >= 0 && chunkedBodies.closedAfter() >= 0;
        };
        while (!allTricklesClosed() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (allTricklesClosed()) {
            tricklingClosed =
                std::max({lengthBodies.closedAfter(), getBodies.closedAfter(), chunkedBodies.closedAfter()});
        }
    }
    state.counters["root_ms"] = root.status == 200 ? root.milliseconds : -1;
    state.counters["nerivos_status"] = static_cast<double>(nerivos.status);
    state.counters["nerivos_ms"] = nerivos.milliseconds;
    state.counters["trickling_kept"] = static_cast<double>(tricklingKept);
    state.counters["silent_other_kept"] = static_cast<double>(silentOtherKept);
    state.counters["silent_allowed_kept"] = static_cast<double>(silentAllowedKept);
    state.counters["trickling_closed_s"] = tricklingClosed;
    state.counters["silent_closed_s"] = silentClosed;
    std::printf("kept by the server: %zu of %d trickling bodies, %zu of %d silent from other hosts, %zu of %d "
                "silent from %s\n",
                tricklingKept, kTricklingBodies, silentOtherKept, kSilentOthers, silentAllowedKept, kSilentAllowed,
                kAllowedClient);
    std::printf("all closed: trickling bodies after %.1f s, silent connections %.1f s after they were opened "
                "(-1: not within %lld s)\n",
                tricklingClosed, silentClosed, static_cast<long long>(kLongestWait.count()));
    std::printf("GET / from 127.0.0.1: status %ld in %.1f ms (target 200 within 1 s)\n", root.status,
                root.milliseconds);
    std::printf("GET /getNerivos from %s: status %ld%s in %.1f ms (target 200, or 503 with Retry-After)\n",
                kOtherAllowedClient, nerivos.status, nerivos.retryAfter ? " with Retry-After" : "",
                nerivos.milliseconds);
}

BENCHMARK(BM_SilentAndTricklingClientsThenServedRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// One client of the bodies load: sends its request's header, then its body
// as fast as the server takes it, and reads until the server closes; then
// the same again on a new connection.
struct BodyClient {
    BodyClient(const char* from, std::string header, bool chunked)
        : from(from), header(std::move(header)), chunked(chunked) {}

    const char* from;
    std::string header;
    bool chunked;
    UniqueFd socket;
    Clock::time_point sentAt;
    std::optional<Clock::time_point> firstReplyAt;
    std::string reply;
    uint64_t bodySent = 0;
    bool stopSending = false;
};

struct BodyLoadFigures {
    size_t answered = 0;
    // Of them, those the server logs at its usual level.
    size_t answeredLogged = 0;
    size_t unanswered = 0;
    double slowestAnswerMs = 0;
    uint64_t bodyBytes = 0;
    std::map<std::string, size_t> statuses;
};

class BodyLoad {
public:
    static constexpr uint64_t kDeclaredLength = 2000000000ull;

    BodyLoad(std::vector<BodyClient> clients, int port, std::chrono::seconds length)
        : clients_(std::move(clients)), port_(port) {
        thread_ = std::thread([this, length] { run(Clock::now() + length); });
    }
    ~BodyLoad() { thread_.join(); }
    BodyLoad(const BodyLoad&) = delete;
    BodyLoad& operator=(const BodyLoad&) = delete;

    bool done() const { return done_; }
    // Once done.
    const BodyLoadFigures& figures() const { return figures_; }

private:
    void open(BodyClient& client) {
        client.socket = connectFrom(client.from, port_);
        ::fcntl(client.socket.get(), F_SETFL, ::fcntl(client.socket.get(), F_GETFL) | O_NONBLOCK);
        client.reply.clear();
        client.firstReplyAt.reset();
        client.stopSending = false;
        client.bodySent = 0;
        client.sentAt = Clock::now();
        ::send(client.socket.get(), client.header.data(), client.header.size(), MSG_NOSIGNAL);
    }

    void close(BodyClient& client) {
        if (client.reply.rfind("HTTP/1.1 ", 0) == 0) {
            ++figures_.answered;
            figures_.answeredLogged += client.header.rfind("GET /getNerivos", 0) != 0;
            ++figures_.statuses[client.reply.substr(9, 3)];
            const std::chrono::duration<double, std::milli> took = *client.firstReplyAt - client.sentAt;
            figures_.slowestAnswerMs = std::max(figures_.slowestAnswerMs, took.count());
        } else {
            ++figures_.unanswered;
        }
        client.socket.reset();
    }

    void run(Clock::time_point end) {
        const std::string piece(64 * 1024, 'a');
        const std::string chunk = "10000\r\n" + piece + "\r\n";
        for (BodyClient& client : clients_) {
            open(client);
        }
        char buffer[4096];
        std::vector<pollfd> ready(clients_.size());
        while (true) {
            const bool over = Clock::now() >= end;
            size_t open = 0;
            for (size_t i = 0; i < clients_.size(); ++i) {
                BodyClient& client = clients_[i];
                if (!client.socket && !over) {
                    this->open(client);
                }
                // A body whose end the server awaits ends there: the
                // connection is left to the server's time-outs.
                client.stopSending = client.stopSending || over || (!client.chunked && client.bodySent >= kDeclaredLength);
                open += static_cast<bool>(client.socket);
                ready[i] = {client.socket ? client.socket.get() : -1,
                            static_cast<short>(POLLIN | (client.stopSending ? 0 : POLLOUT)), 0};
            }
            if (open == 0) {
                break;
            }
            ::poll(ready.data(), ready.size(), 100);
            for (size_t i = 0; i < clients_.size(); ++i) {
                BodyClient& client = clients_[i];
                if (!client.socket) {
                    continue;
                }
                if ((ready[i].revents & POLLOUT) != 0) {
                    const std::string& bytes = client.chunked ? chunk : piece;
                    const ssize_t sent = ::send(client.socket.get(), bytes.data(), bytes.size(),
                                                MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (sent > 0) {
                        figures_.bodyBytes += static_cast<uint64_t>(sent);
                        client.bodySent += static_cast<uint64_t>(sent);
                    } else if (errno != EAGAIN) {
                        client.stopSending = true;
                    }
                }
                if ((ready[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    const ssize_t got = ::recv(client.socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
                    if (got > 0) {
                        if (!client.firstReplyAt) {
                            client.firstReplyAt = Clock::now();
                        }
                        client.reply.append(buffer, static_cast<size_t>(got));
                    } else if (got == 0 || errno != EAGAIN) {
                        close(client);
                    }
                }
            }
        }
        done_ = true;
    }

    std::vector<BodyClient> clients_;
    const int port_;
    BodyLoadFigures figures_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

void BM_BodiesSentAtFullSpeedThenServedRequests(benchmark::State& state) {
    raiseDescriptorLimit();
    Rig rig;
    const std::string nerivosUrl = "http://127.0.0.1:" + std::to_string(rig.port) + "/getNerivos";
    double rootIdle = 0;
    double nerivosIdle = 0;
    for (int i = 0; i < kIdleServerGets; ++i) {
        rootIdle = std::max(rootIdle, millisecondsOfGet(rig.root()));
        nerivosIdle = std::max(nerivosIdle, millisecondsOfGet(nerivosUrl, kOtherAllowedClient));
    }
    double rootLoaded = 0;
    double nerivosLoaded = 0;
    size_t gets = 0;
    BodyLoadFigures figures;
    size_t logLines = 0;
    for (auto _ : state) {
        const std::string host = "Host: 127.0.0.1\r\n";
        const std::string declared = "Content-Length: " + std::to_string(BodyLoad::kDeclaredLength) + "\r\n\r\n";
        const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
        std::vector<BodyClient> clients;
        for (int i = 0; i < 24; ++i) {
            static const char* const kHosts[] = {"127.0.0.40", "127.0.0.41", "127.0.0.42", "127.0.0.43"};
            const bool withLength = i % 2 == 0;
            clients.emplace_back(kHosts[i % 4],
                                 withLength ? "GET / HTTP/1.1\r\n" + host + declared
                                            : "POST /getStatus HTTP/1.1\r\n" + host + chunked,
                                 !withLength);
        }
        for (int i = 0; i < 8; ++i) {
            const bool withLength = i % 2 == 0;
            clients.emplace_back(kAllowedClient,
                                 withLength ? "GET /getNerivos HTTP/1.1\r\n" + host + declared
                                            : "POST /startCapture HTTP/1.1\r\n" + host + chunked,
                                 !withLength);
        }
        const size_t logBefore = rig.server->log().size();
        {
            const BodyLoad load(std::move(clients), rig.port, std::chrono::seconds(10));
            while (!load.done()) {
                rootLoaded = std::max(rootLoaded, millisecondsOfGet(rig.root()));
                nerivosLoaded = std::max(nerivosLoaded, millisecondsOfGet(nerivosUrl, kOtherAllowedClient));
                ++gets;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            figures = load.figures();
        }
        const std::string log = rig.server->log().substr(logBefore);
        logLines = countOf(log, "Request for url: '/'") + countOf(log, "Request for url: '/getStatus'") +
                   countOf(log, "Request for url: '/startCapture'");
    }
    state.counters["bodies_answered"] = static_cast<double>(figures.answered);
    state.counters["bodies_unanswered"] = static_cast<double>(figures.unanswered);
    state.counters["slowest_body_answer_ms"] = figures.slowestAnswerMs;
    state.counters["body_mb_sent"] = static_cast<double>(figures.bodyBytes) / 1e6;
    state.counters["request_log_lines"] = static_cast<double>(logLines);
    state.counters["logged_requests"] = static_cast<double>(figures.answeredLogged);
    state.counters["root_ms"] = rootLoaded;
    state.counters["nerivos_ms"] = nerivosLoaded;
    state.counters["root_idle_ms"] = rootIdle;
    state.counters["nerivos_idle_ms"] = nerivosIdle;
    std::printf("bodies: %zu requests answered, %zu closed unanswered; slowest answer %.1f ms from the header;\n"
                "  %.1f MB of body sent before the closes; %zu request lines logged for the %zu of them not "
                "logged at debug level only\n",
                figures.answered, figures.unanswered, figures.slowestAnswerMs,
                static_cast<double>(figures.bodyBytes) / 1e6, logLines, figures.answeredLogged);
    for (const auto& [status, count] : figures.statuses) {
        std::printf("  status %s: %zu\n", status.c_str(), count);
    }
    std::printf("GET / from 127.0.0.1: slowest %.1f ms of %zu during the load (idle: %.1f ms)\n", rootLoaded, gets,
                rootIdle);
    std::printf("GET /getNerivos from %s: slowest %.1f ms of %zu during the load (idle: %.1f ms)\n",
                kOtherAllowedClient, nerivosLoaded, gets, nerivosIdle);
}

BENCHMARK(BM_BodiesSentAtFullSpeedThenServedRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
