// GET "/getCapture" on the built server, against the programs a user would
// otherwise run on the same page-cached files, all in one run. The files are
// written by the emulator's own disk-dump code (its traffic model, frame
// builder and pcapng writer), five of 1 GiB in a row.
// Targets:
//   - a direct download of a window (curl to /dev/null) at least the
//     throughput of a plain loopback server that sendfile()s the same
//     window, saved once as a file, to the same client (the floor), at
//     least 0.7 times that of
//     cat of the same files through a pipe, and at least 3 times faster than
//     editcap -A -B with mergecap across the files (throughput: the bytes of
//     the window's files per second; the counter sent_MB is what the client
//     received);
//   - a filtered download at most 1.1 times the time of
//     tshark -r <window file> -Y <filter> -w - alone;
//   - the server's resident memory at most 32 MB above idle during a 5 GB
//     window, direct and filtered (counter rss_above_idle_MB).

#include "capture_tools.h"
#include "core/timetext.h"
#include "corvane_process.h"
#include "disk_dump_file.h"
#include "emulator_process.h"
#include "index/ambreldatabase.h"
#include "index/database_settings.h"
#include "loopback_listener.h"
#include "platform/unique_fd.h"
#include "process_memory.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

extern char** environ;

namespace {

using corvane::testing::CorvaneFolders;
using corvane::testing::CorvaneProcess;
using nerivo::testing::runTool;
using nerivo::testing::editcapTime;
using bench::CaptureFile;

constexpr uint64_t kFileBytes = 1ull << 30;
constexpr int kFiles = 5;
constexpr uint64_t kFirstNs = 1700000000000000000ull;
constexpr uint32_t kFramesPerSecond = 200000;
const std::string kUserFilter = "ip.proto==17";

// Resident kilobytes of a process ("VmRSS"); 0 when unknown.
uint64_t residentKb(pid_t pid) { return static_cast<uint64_t>(std::max(0L, nerivo::testing::residentKiB(pid))); }

// The largest resident size of the process while work runs.
class ResidentPeak {
public:
    explicit ResidentPeak(pid_t pid) : pid_(pid), peak_(residentKb(pid)) {
        watcher_ = std::thread([this] {
            while (!done_) {
                peak_ = std::max<uint64_t>(peak_, residentKb(pid_));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    uint64_t stop() {
        done_ = true;
        watcher_.join();
        return peak_;
    }

private:
    pid_t pid_;
    std::atomic<bool> done_{false};
    std::atomic<uint64_t> peak_;
    std::thread watcher_;
};

struct Rig {
    nerivo::testing::EmulatorProcess emulator;
    CorvaneFolders folders;
    std::string captures = folders.path("Ambrel/captures");
    std::string port = std::to_string(corvane::testing::freePort());
    std::vector<CaptureFile> files;
    std::unique_ptr<CorvaneProcess> server;

    Rig() {
        std::filesystem::create_directories(captures);
        std::filesystem::copy_file(CORVANE_RULES_FILE, folders.install() + "/grafana_to_tshark.yaml");
        const std::string database = folders.path("ambrel-cv.db");
        server = std::make_unique<CorvaneProcess>(
            folders, std::vector<std::string>{"--mode", "daemon", "--port", port, "--captures",
                                              folders.path("Ambrel"), "--database", database});
        if (!server->waitForLog("Server running")) {
            std::fprintf(stderr, "corvane did not start:\n%s\n", server->output().c_str());
            std::exit(1);
        }
        const nerivo::emulator::TrafficModel traffic(7, kFirstNs, kFramesPerSecond);
        uint64_t from = kFirstNs;
        setDatabasePath(database);
        AmbrelDatabase index;
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = captures + "/dump_" + std::to_string(i) + ".pcapng";
            files.push_back(bench::writeDump(path, traffic, from, kFileBytes));
            from = files.back().lastNs + 1;
            index.insertCapture(CaptureRecord(files.back().path, "eth0", "ambrel-0", files.back().firstNs,
                                              files.back().lastNs, 1));
        }
        // Page-cache every file, and have it on disk, before anything is
        // timed: writing 5 GiB back while a download runs slows it by
        // seconds.
        for (const CaptureFile& file : files) {
            runTool({"sync", file.path});
            runTool({"sh", "-c", "cat \"$0\" > /dev/null", file.path});
        }
    }
    ~Rig() {
        server->signal(SIGTERM);
        server->waitExit();
    }

    // A window across the middle of files first and last (millisecond
    // bounds, as the dashboard gives them).
    std::pair<uint64_t, uint64_t> window(int first, int last) const {
        const uint64_t start = (files[first].firstNs + files[first].lastNs) / 2 / 1000000 * 1000000;
        const uint64_t end = (files[last].firstNs + files[last].lastNs) / 2 / 1000000 * 1000000;
        return {start, end};
    }
    std::string url(std::pair<uint64_t, uint64_t> window, const std::string& filterArgument = "") const {
        return "http://127.0.0.1:" + port + "/getCapture?from=" + std::to_string(window.first / 1000000) +
               "&to=" + std::to_string(window.second / 1000000) + filterArgument;
    }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

const std::string kFilterArgument = "&var-Filters=PROTOCOL%7C%3D%7C17";

void runOrSkip(benchmark::State& state, const std::vector<std::string>& command) {
    const auto result = runTool(command);
    if (result.exitStatus != 0) {
        state.SkipWithError((command.front() + ": " + result.err).c_str());
    }
}

uint64_t bytesOf(int first, int last) {
    uint64_t total = 0;
    for (int i = first; i <= last; ++i) {
        total += std::filesystem::file_size(rig().files[i].path);
    }
    return total;
}

// Files 1 to 3: the window runs from the middle of 1 to the middle of 3.
constexpr int kFirst = 1;
constexpr int kLast = 3;

void BM_CatThroughPipe(benchmark::State& state) {
    std::string command = "cat";
    for (int i = kFirst; i <= kLast; ++i) {
        command += " '" + rig().files[i].path + "'";
    }
    for (auto _ : state) {
        runOrSkip(state, {"sh", "-c", command + " | cat > /dev/null"});
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesOf(kFirst, kLast)));
}

// The download clients' fetch of url into /dev/null; the bytes received.
double downloadOrSkip(benchmark::State& state, const std::string& url) {
    const auto result = runTool({"curl", "-sf", "-o", "/dev/null", "-w", "%{size_download}", url});
    if (result.exitStatus != 0) {
        state.SkipWithError(("curl: " + result.err).c_str());
    }
    return std::strtod(result.out.c_str(), nullptr);
}

void BM_DirectDownload(benchmark::State& state) {
    const std::string url = rig().url(rig().window(kFirst, kLast));
    double received = 0;
    for (auto _ : state) {
        received = downloadOrSkip(state, url);
    }
    state.counters["sent_MB"] = received / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesOf(kFirst, kLast)));
}

// The window as the server delivers it, saved once and page-cached: what a
// plain file server would send for it.
const std::string& savedWindow(benchmark::State& state) {
    static const std::string path = [&] {
        const std::string saved = rig().folders.path("direct_window.pcapng");
        runOrSkip(state, {"curl", "-sf", "-o", saved, rig().url(rig().window(kFirst, kLast))});
        runTool({"sync", saved});
        runTool({"sh", "-c", "cat \"$0\" > /dev/null", saved});
        return saved;
    }();
    return path;
}

// The floor of a direct download: a plain HTTP server on loopback that
// answers one request with the same window, saved as a file, by sendfile()
// under a Content-Length, read by the same client as the download.
void BM_SendfileFloor(benchmark::State& state) {
    using nerivo::platform::UniqueFd;
    const std::string& saved = savedWindow(state);
    sockaddr_in address{};
    const UniqueFd listener = bench::loopbackListener(address);
    if (!listener) {
        state.SkipWithError("no loopback listener");
        return;
    }
    const uint64_t size = std::filesystem::file_size(saved);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/x-pcapng\r\nContent-Length: " +
                             std::to_string(size) + "\r\nConnection: close\r\n\r\n";
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/window.pcapng";
    double received = 0;
    for (auto _ : state) {
        std::thread server([&] {
            UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            std::string request;
            char piece[4096];
            ssize_t got = 0;
            while (connection && request.find("\r\n\r\n") == std::string::npos &&
                   (got = ::read(connection.get(), piece, sizeof piece)) > 0) {
                request.append(piece, static_cast<size_t>(got));
            }
            if (!connection || ::write(connection.get(), head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
                return;
            }
            UniqueFd in(::open(saved.c_str(), O_RDONLY | O_CLOEXEC));
            uint64_t sent = 0;
            ssize_t step = 0;
            while (in && sent < size && (step = ::sendfile(connection.get(), in.get(), nullptr, size - sent)) > 0) {
                sent += static_cast<uint64_t>(step);
            }
        });
        received = downloadOrSkip(state, url);
        server.join();
    }
    state.counters["sent_MB"] = received / 1e6;
    // The same measure as the download's, so the times compare as they are.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesOf(kFirst, kLast)));
}

void BM_EditcapAndMergecap(benchmark::State& state) {
    const auto [start, end] = rig().window(kFirst, kLast);
    const std::string folder = rig().folders.path("editcap");
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        std::vector<std::string> merge = {"mergecap", "-a", "-w", folder + "/merged.pcapng"};
        for (int i = kFirst; i <= kLast; ++i) {
            const std::string part = folder + "/part" + std::to_string(i) + ".pcapng";
            ::unlink(part.c_str());
            // editcap's end bound is exclusive; the download's inclusive.
            runOrSkip(state, {"editcap", "-A", editcapTime(start), "-B", editcapTime(end + 1),
                              rig().files[i].path, part});
            merge.push_back(part);
        }
        runOrSkip(state, merge);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesOf(kFirst, kLast)));
}

// A window of about a fiftieth of one file (some 20 MB: tshark dissects
// every packet at some 20 MB/s), saved once as the window file.
std::pair<uint64_t, uint64_t> filterWindow() {
    const CaptureFile& file = rig().files[0];
    const uint64_t part = (file.lastNs - file.firstNs) / 50;
    return {(file.firstNs + part) / 1000000 * 1000000, (file.firstNs + 2 * part) / 1000000 * 1000000};
}

void BM_TsharkAloneOnWindowFile(benchmark::State& state) {
    const std::string windowFile = rig().folders.path("window.pcapng");
    if (!std::filesystem::exists(windowFile)) {
        runOrSkip(state, {"curl", "-sf", "-o", windowFile, rig().url(filterWindow())});
    }
    for (auto _ : state) {
        runOrSkip(state, {"sh", "-c", "tshark -r \"$0\" -Y \"$1\" -w - > /dev/null", windowFile, kUserFilter});
    }
}

void BM_FilteredDownload(benchmark::State& state) {
    const std::string url = rig().url(filterWindow(), kFilterArgument);
    for (auto _ : state) {
        runOrSkip(state, {"curl", "-sf", "-o", "/dev/null", url});
    }
}

// The whole five files, about 5 GB, direct (0) or filtered (1). tshark
// would need minutes for all of it: the filtered client takes what comes
// in its first 40 seconds and hangs up.
void BM_ServerMemoryDuring5GBWindow(benchmark::State& state) {
    const std::pair<uint64_t, uint64_t> all = {rig().files.front().firstNs / 1000000 * 1000000,
                                               (rig().files.back().lastNs / 1000000 + 1) * 1000000};
    const std::string url = rig().url(all, state.range(0) == 1 ? kFilterArgument : "");
    const pid_t server = rig().server->pid();
    uint64_t idle = 0;
    uint64_t peak = 0;
    for (auto _ : state) {
        idle = residentKb(server);
        ResidentPeak watch(server);
        const auto result = runTool({"curl", "-sf", "--max-time", "40", "-o", "/dev/null", "-w", "%{size_download}",
                                     url});
        peak = watch.stop();
        state.counters["received_MB"] = std::strtod(result.out.c_str(), nullptr) / 1e6;
    }
    state.counters["idle_MB"] = static_cast<double>(idle) / 1024;
    state.counters["rss_above_idle_MB"] = static_cast<double>(peak - std::min(peak, idle)) / 1024;
    if (state.range(0) == 0) {
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesOf(0, kFiles - 1)));
    }
}

BENCHMARK(BM_CatThroughPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DirectDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SendfileFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EditcapAndMergecap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TsharkAloneOnWindowFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FilteredDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ServerMemoryDuring5GBWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
