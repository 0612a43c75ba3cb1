// Cutting a time window out of a 1 GiB capture file: the server's readers
// (header and every chunk written to a file) against editcap cutting the
// same window into a file, in the same run. Two files: 64-byte packets and
// 1,500-byte packets, nanosecond pcapng as the devices write them. Target:
// the readers at least 3 times faster.

#include "capture_files/byte_fixtures.h"
#include "capture_files/fileformatparser.h"
#include "capture_tools.h"
#include "core/configuration.h"
#include "temp_folder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using byte_fixtures::put32;
using nerivo::testing::editcapTime;

// Generates one synthetic capture per packet size on first use, then times two ways of copying its
// middle tenth into a new file. The Rig behind rig() keeps the generated files, so both benchmarks
// of one size read the same input, and the writing is done before their timed loops start. Every
// iteration replaces the output; after the loop packetsIn counts the packets of the last one, so
// that the two "packets" counters can be compared.
constexpr uint64_t kFileBytes = 1ull << 30;
constexpr uint64_t kFirstPacketNs = 1700000000000000000ull;
constexpr uint64_t kPacketGapNs = 1000;

struct CaptureFile {
    std::string path;
    uint64_t packets = 0;
    uint64_t windowStart = 0;  // the middle tenth of the file
    uint64_t windowEnd = 0;
};

CaptureFile writeCapture(const std::string& path, uint32_t packetBytes) {
    CaptureFile file{path};
    std::vector<uint8_t> out = FileFormatParser::outputHeader();
    // 32 bytes are the eight 32-bit fields of an enhanced packet block; pcapng pads the data to a
    // multiple of four. 64-byte packets give blocks of 96 bytes, 1,500-byte packets 1,532.
    const uint32_t blockBytes = 32 + ((packetBytes + 3u) & ~3u);
    file.packets = (kFileBytes - out.size()) / blockBytes;
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    for (uint64_t i = 0; i < file.packets; ++i) {
        const uint64_t time = kFirstPacketNs + i * kPacketGapNs;
        put32(out, 6);
        put32(out, blockBytes);
        put32(out, static_cast<uint32_t>(i & 1));
        put32(out, static_cast<uint32_t>(time >> 32));
        put32(out, static_cast<uint32_t>(time));
        put32(out, packetBytes);
        put32(out, packetBytes);
        out.resize(out.size() + blockBytes - 32, static_cast<uint8_t>(i));
        put32(out, blockBytes);
        // The file header is still in the buffer on the first pass and leaves with the first 4
        // MiB; the rest is written after the loop.
        if (out.size() >= (4u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stream);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stream);
    std::fclose(stream);
    // Dividing before multiplying by the gap makes each bound the exact time of a packet. With
    // 1,000 packets these are packets 450 and 550, so 101 packets lie in the window with both ends
    // included.
    file.windowStart = kFirstPacketNs + file.packets * 45 / 100 * kPacketGapNs;
    file.windowEnd = kFirstPacketNs + file.packets * 55 / 100 * kPacketGapNs;
    return file;
}

struct Rig {
    TempFolder folder;
    std::map<int, CaptureFile> files;

    Rig() {
        ::setenv("CORVANE_LOG_FILE", (folder / "server.log").c_str(), 1);
        Configuration::instance().logger()->setLevel(LogError);
    }

    const CaptureFile& file(int packetBytes) {
        // writeCapture is an argument of emplace and would run even for a size already present,
        // hence the search first. The returned reference stays valid when another size is added,
        // as std::map does not move its elements.
        auto found = files.find(packetBytes);
        if (found == files.end()) {
            found = files.emplace(packetBytes, writeCapture(folder / ("capture" + std::to_string(packetBytes) + ".pcapng"),
                                                            static_cast<uint32_t>(packetBytes)))
                        .first;
        }
        return found->second;
    }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

uint64_t packetsIn(const std::string& path) {
    const auto info = nerivo::testing::runTool({"capinfos", "-c", "-M", "-T", "-r", path});
    // The count follows the last tab, and strtoull stops at the line's end. Output without a tab
    // gives 0.
    const size_t tab = info.out.rfind('\t');
    return tab == std::string::npos ? 0 : std::strtoull(info.out.c_str() + tab + 1, nullptr, 10);
}

void BM_ReadersExtractWindow(benchmark::State& state) {
    const CaptureFile& file = rig().file(static_cast<int>(state.range(0)));
    const std::string outPath = rig().folder / "readers.pcapng";
    for (auto _ : state) {
        ::unlink(outPath.c_str());  // as for editcap: no old output to truncate
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const CaptureBytes header = FileFormatParser::outputHeader();
        benchmark::DoNotOptimize(::write(out, header.data(), header.size()));
        auto reader = FileFormatParser::create(file.path);
        // The reader hands out the window piece by piece until it returns null, so each iteration
        // needs a new one.
        while (auto chunk = reader->extract(file.windowStart, file.windowEnd, 1 << 20)) {
            benchmark::DoNotOptimize(::write(out, chunk->data(), chunk->size()));
        }
        ::close(out);
    }
    state.counters["packets"] = static_cast<double>(packetsIn(outPath));
}

void BM_EditcapCutsWindow(benchmark::State& state) {
    const CaptureFile& file = rig().file(static_cast<int>(state.range(0)));
    const std::string outPath = rig().folder / "editcap.pcapng";
    // editcap's end bound is exclusive; the readers' is inclusive.
    const std::vector<std::string> command = {"editcap", "-A", editcapTime(file.windowStart), "-B",
                                              editcapTime(file.windowEnd + 1), file.path, outPath};
    for (auto _ : state) {
        ::unlink(outPath.c_str());
        const auto result = nerivo::testing::runTool(command);
        if (result.exitStatus != 0) {
            state.SkipWithError(result.err.c_str());
            break;
        }
    }
    state.counters["packets"] = static_cast<double>(packetsIn(outPath));
}

// Wall-clock time is compared because editcap works in a child process, whose CPU time is not
// counted in this one's.
BENCHMARK(BM_ReadersExtractWindow)->Arg(64)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_EditcapCutsWindow)->Arg(64)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
