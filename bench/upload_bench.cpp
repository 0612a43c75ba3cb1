// POST /analyzeCapture of a 1 GiB capture file over loopback against cp of
// the same file into the same folder, and against a plain loopback receiver
// that writes what one TCP connection brings into that folder, in the same
// run. The upload should keep at least half of cp's throughput and most of
// the plain receiver's:
//   Upload bytes/s >= 0.5 x Copy bytes/s
//   Upload bytes/s >= 0.8 x PlainReceiver bytes/s
// and the server's memory should stay flat: the counter rss_growth_MiB is
// the server's resident size after the uploads less the size before them.
//
// The upload carries no "json" part, so the server stores the file and
// answers at once without starting an analysis. corvane runs as a child with
// private folders on a private emulator, at log level "warning". Run with
// --benchmark_repetitions=3 --benchmark_enable_random_interleaving.

#include "capture_tools.h"
#include "corvane_process.h"
#include "curl_bench_main.h"
#include "emulator_process.h"
#include "eventually.h"
#include "http/multipart_upload.h"
#include "http_client.h"
#include "loopback_listener.h"
#include "platform/unique_fd.h"
#include "process_memory.h"

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvane::testing::CorvaneFolders;
using corvane::testing::CorvaneProcess;
using corvane::testing::freePort;
using nerivo::testing::residentKiB;

constexpr size_t kFileSize = size_t{1} << 30;

class Rig {
public:
    Rig() : port_(freePort()) {
        source_ = folders_.path("source.pcap");
        {
            std::ofstream out(source_, std::ios::binary);
            std::vector<char> block(1 << 20);
            for (size_t i = 0; i < block.size(); ++i) {
                block[i] = static_cast<char>(i * 31);
            }
            for (size_t written = 0; written < kFileSize; written += block.size()) {
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        process_ = std::make_unique<CorvaneProcess>(
            folders_, std::vector<std::string>{"--mode", "daemon", "--port", std::to_string(port_), "--loglevel",
                                               "warning"});
        const std::string alive = url("/getStatus");
        if (!nerivo::testing::eventually([&] { return nerivo::testing::httpGet(alive).status == 200; },
                                         std::chrono::seconds(30))) {
            throw std::runtime_error("the server did not come up: " + process_->output());
        }
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string& source() const { return source_; }
    std::string analyzedFolder() const { return folders_.home() + "/Documents/Ambrel/analyzed_captures"; }
    pid_t serverPid() const { return process_->pid(); }

private:
    CorvaneFolders folders_;
    int port_;
    std::string source_;
    nerivo::testing::EmulatorProcess emulator_;
    std::unique_ptr<CorvaneProcess> process_;
};

Rig& rig() {
    static Rig made;
    return made;
}

void BM_Upload(benchmark::State& state) {
    const std::string url = rig().url("/analyzeCapture");
    const long before = residentKiB(rig().serverPid());
    for (auto _ : state) {
        const nerivo::testing::HttpAnswer answer =
            corvane::testing::postMultipart(url, {{"file", "", std::string("upload.pcap"), rig().source()}});
        // Stored, then refused for want of analyser settings.
        if (answer.status != 400) {
            state.SkipWithError(("upload failed: " + answer.error + answer.body).c_str());
            break;
        }
    }
    state.counters["rss_growth_MiB"] = static_cast<double>(residentKiB(rig().serverPid()) - before) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_Copy(benchmark::State& state) {
    const std::string target = rig().analyzedFolder() + "/copy.pcap";
    for (auto _ : state) {
        if (nerivo::testing::runTool({"cp", rig().source(), target}).exitStatus != 0) {
            state.SkipWithError("cp failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The floor of an upload: the file's bytes sent whole over one loopback
// connection (sendfile) and written into the folder uploads go to, read in
// pieces of 1 MiB.
void BM_PlainReceiver(benchmark::State& state) {
    using nerivo::platform::UniqueFd;
    sockaddr_in address{};
    const UniqueFd listener = bench::loopbackListener(address);
    if (!listener) {
        state.SkipWithError("no loopback listener");
        return;
    }
    const std::string target = rig().analyzedFolder() + "/plain.pcap";
    for (auto _ : state) {
        std::thread receiver([&] {
            UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            std::vector<char> buffer(1 << 20);
            ssize_t got = 0;
            while (connection && out && (got = ::read(connection.get(), buffer.data(), buffer.size())) > 0) {
                if (::write(out.get(), buffer.data(), static_cast<size_t>(got)) != got) {
                    break;
                }
            }
        });
        UniqueFd sender(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        UniqueFd in(::open(rig().source().c_str(), O_RDONLY | O_CLOEXEC));
        size_t sent = 0;
        if (sender && in && ::connect(sender.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            ssize_t step = 0;
            while (sent < kFileSize && (step = ::sendfile(sender.get(), in.get(), nullptr, kFileSize - sent)) > 0) {
                sent += static_cast<size_t>(step);
            }
        }
        sender.reset();
        receiver.join();
        if (sent != kFileSize) {
            state.SkipWithError("plain send failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainReceiver)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return runCurlBenchmarks(argc, argv, [] { rig(); });
}
