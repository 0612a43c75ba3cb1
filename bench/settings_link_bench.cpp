// Link status and settings through the whole library against the emulator,
// as the manager and the server poll them per device, and the SFP decoding
// alone.

#include "NerivoAPI.h"
#include "library_rig.h"
#include "request_codes.h"
#include "sfp_decoder.h"
#include "transport.h"

#include <benchmark/benchmark.h>


using namespace nerivo::detail;

namespace {

// The device number comes from the benchmark's argument, 1 or 2, and picks the path the label
// names. The rig is set up before the loop, so its start-up is not timed.
void BM_GetLinkStatus(benchmark::State& state) {
    nerivo::bench::libraryRig();
    const auto device = static_cast<uint32_t>(state.range(0));
    NerivoAPILinkStatus status{};
    for (auto _ : state) {
        if (NerivoAPIGetLinkStatus(device, &status) != 0) {
            state.SkipWithError("link status failed");
            break;
        }
        benchmark::DoNotOptimize(status);
    }
    state.SetLabel(device == 1 ? "RJ45: status byte, settings, PHY words" : "SFP pages");
}
// Wall-clock time also counts what the calling thread spends blocked, which its CPU time would
// leave out.
BENCHMARK(BM_GetLinkStatus)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SetDeviceFeatures(benchmark::State& state) {
    nerivo::bench::libraryRig();
    NerivoAPIDeviceFeatures features{};
    if (NerivoAPIGetDeviceFeatures(1, &features) != 0) {
        state.SkipWithError("features read failed");
        return;
    }
    for (auto _ : state) {
        // Starts from the features read above and flips one flag per pass, so consecutive writes
        // ask for opposite values: from 0 they go 1, 0, 1.
        features.Loopback = !features.Loopback;
        if (NerivoAPISetDeviceFeatures(1, &features) != 0) {
            state.SkipWithError("features write failed");
            break;
        }
    }
}
BENCHMARK(BM_SetDeviceFeatures)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DecodeSfpPages(benchmark::State& state) {
    nerivo::bench::libraryRig();
    uint8_t reply[kSfpReplySize] = {};
    // Device 2 is read once, outside the timing. Anything but a full reply ends the run here, so
    // the decoders never see a partly filled buffer.
    if (sendControlRequest(2, code::ReadSfpPages, nullptr, 0, reply, kSfpReplySize) != kSfpReplySize) {
        state.SkipWithError("SFP pages read failed");
        return;
    }
    for (auto _ : state) {
        const auto ports = splitSfpReply(reply);
        SfpModuleRecord a = decodeSfpModule(ports[0]);
        SfpModuleRecord b = decodeSfpModule(ports[1]);
        // The results are not used otherwise; this keeps the compiler from dropping the decoding.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.SetLabel("both ports, internal and external calibration");
}
BENCHMARK(BM_DecodeSfpPages);

}  // namespace

BENCHMARK_MAIN();
