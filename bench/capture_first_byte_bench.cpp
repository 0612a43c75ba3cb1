// The first byte of GET "/getCapture" of a window across three files in a
// capture index of ten million rows (about three years of six devices'
// one-minute files), beside the index look-up alone on the same file and
// the first byte of GET "/" from the same server, alternated in every
// iteration. Target: the download's first byte within 5 ms.
//
// The index is built once and kept in the build folder (several minutes and
// some 2 GB at ten million rows); CAPTURE_INDEX_ROWS sets another size. The
// three files, written by the emulator's disk-dump code, follow the last
// minute of the index, so that the look-up ranges over a day of full index
// before them as it would in the middle of the year.

#include "capture_index_file.h"
#include "capture_tools.h"
#include "core/configuration.h"
#include "corvane_process.h"
#include "disk_dump_file.h"
#include "index/ambreldatabase.h"
#include "index/database_settings.h"
#include "platform/unique_fd.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using corvane::testing::CorvaneFolders;
using corvane::testing::CorvaneProcess;
using nerivo::platform::UniqueFd;
using Ms = std::chrono::duration<double, std::milli>;

constexpr uint64_t kFileBytes = 16ull << 20;
constexpr int kFiles = 3;
constexpr uint32_t kFramesPerSecond = 20000;

int64_t indexRows() {
    const char* rows = std::getenv("CAPTURE_INDEX_ROWS");
    return rows != nullptr ? std::atoll(rows) : 10'000'000;
}

// The index of rows rows with the server's indexes, built when it is not
// in the build folder yet: under another name first, so that a build cut
// short is never taken for a whole one.
std::string cachedIndex(int64_t rows) {
    const std::string file = std::string(CAPTURE_INDEX_CACHE_DIR) + "/capture_index_" + std::to_string(rows) + ".db";
    if (std::filesystem::exists(file)) {
        return file;
    }
    const std::string building = file + ".building";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(building + suffix);
    }
    const auto begun = std::chrono::steady_clock::now();
    bench::fillCaptureTable(building, rows);
    setDatabasePath(building);
    {
        AmbrelDatabase database;
        bench::checkIndexStep(database.init() == AmbrelDatabase::Success, "lay-out");
    }
    std::filesystem::rename(building, file);
    std::fprintf(stderr, "%lld rows built into %s in %.0f s\n", static_cast<long long>(rows), file.c_str(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    return file;
}

struct Rig {
    CorvaneFolders folders;
    std::string captures = folders.path("Ambrel/captures");
    std::string port = std::to_string(corvane::testing::freePort());
    int64_t rows = indexRows();
    std::string database = cachedIndex(rows);
    std::vector<bench::CaptureFile> files;
    std::unique_ptr<CorvaneProcess> server;

    Rig() {
        std::filesystem::create_directories(captures);
        const auto first = static_cast<uint64_t>(bench::indexEnd(rows));
        const nerivo::emulator::TrafficModel traffic(7, first, kFramesPerSecond);
        setDatabasePath(database);
        {
            // The files of an earlier run are gone with its folder.
            AmbrelDatabase index;
            index.deleteRows("NerivoCapture", "start_ts >= ?", {static_cast<int64_t>(first)});
            uint64_t from = first;
            for (int i = 0; i < kFiles; ++i) {
                const std::string path = captures + "/dump_" + std::to_string(i) + ".pcapng";
                files.push_back(bench::writeDump(path, traffic, from, kFileBytes));
                from = files.back().lastNs + 1;
                index.insertCapture(CaptureRecord(files.back().path, "eth0", "ambrel-0", files.back().firstNs,
                                                  files.back().lastNs, 1));
            }
        }
        // Everything read once, so that no iteration waits for the disk.
        nerivo::testing::runTool({"sh", "-c", "cat \"$0\" \"$1\"/* > /dev/null", database, captures});
        server = std::make_unique<CorvaneProcess>(
            folders, std::vector<std::string>{"--mode", "daemon", "--port", port, "--captures",
                                              folders.path("Ambrel"), "--database", database});
        if (!server->waitForLog("Server running", std::chrono::minutes(10))) {
            std::fprintf(stderr, "corvane did not start:\n%s\n", server->output().c_str());
            std::exit(1);
        }
    }
    ~Rig() {
        server->signal(SIGTERM);
        server->waitExit();
    }

    // From the middle of the first file to the middle of the last, in
    // milliseconds as the dashboard gives them.
    std::pair<uint64_t, uint64_t> windowMs() const {
        return {(files.front().firstNs + files.front().lastNs) / 2 / 1000000,
                (files.back().firstNs + files.back().lastNs) / 2 / 1000000};
    }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

// The time from connecting until the first byte of the answer to a GET of
// target arrives; the rest of the answer is read to its end. Negative when
// the request failed.
double firstByteMs(const std::string& target) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(rig().port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const auto begun = std::chrono::steady_clock::now();
    const UniqueFd connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection || ::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
        return -1;
    }
    static std::vector<char> buffer(1 << 20);
    ssize_t got = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
    const auto first = std::chrono::steady_clock::now();
    if (got <= 0) {
        return -1;
    }
    while (got > 0) {
        got = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
    }
    return Ms(first - begun).count();
}

// The look-up the download makes, on its own: the database opened, the
// window selected, the database closed.
double lookUpMs(uint64_t startNs, uint64_t endNs, size_t& selected) {
    CaptureQuery query;
    query.setStartTs(startNs);
    query.setEndTs(endNs);
    const auto begun = std::chrono::steady_clock::now();
    {
        AmbrelDatabase database;
        selected = database.selectCaptures(query, CapturePurpose::Download).records.size();
    }
    return Ms(std::chrono::steady_clock::now() - begun).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_FirstByteOfAThreeFileWindow(benchmark::State& state) {
    const auto [fromMs, toMs] = rig().windowMs();
    const std::string download = "/getCapture?from=" + std::to_string(fromMs) + "&to=" + std::to_string(toMs);
    setDatabasePath(rig().database);
    std::vector<double> lookUps;
    std::vector<double> roots;
    std::vector<double> downloads;
    size_t selected = 0;
    for (auto _ : state) {
        lookUps.push_back(lookUpMs(fromMs * 1000000, toMs * 1000000 + 999999, selected));
        roots.push_back(firstByteMs("/"));
        downloads.push_back(firstByteMs(download));
        if (roots.back() < 0 || downloads.back() < 0 || selected != kFiles) {
            state.SkipWithError("a request failed or the look-up did not find the three files");
            break;
        }
        state.SetIterationTime(downloads.back() / 1000);
    }
    state.counters["rows"] = static_cast<double>(rig().rows);
    state.counters["look_up_ms"] = median(lookUps);
    state.counters["root_first_byte_ms"] = median(roots);
    state.counters["download_first_byte_ms"] = median(downloads);
    state.counters["download_worst_ms"] = downloads.empty() ? 0 : *std::max_element(downloads.begin(), downloads.end());
}

BENCHMARK(BM_FirstByteOfAThreeFileWindow)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("CORVANE_LOG_FILE", "/dev/null", 1);
    Configuration::instance().logger()->setLevel(LogError);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
