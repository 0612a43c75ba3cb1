// Round trip of one control request against the emulator, from one and
// from eight threads, while another client blocks in the event wait.

#include "emulator_process.h"
#include "request_codes.h"
#include "transport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace nerivo::detail;

namespace {

// Members are destroyed in reverse order, after the destructor body has joined the waiter, so the
// thread never outlives the interrupt it uses or the emulator.
struct Rig {
    nerivo::testing::EmulatorProcess emulator;
    WaitInterrupt interrupt;
    std::thread waiter;

    Rig() {
        enumerateDeviceIds();
        waiter = std::thread([this] {
            uint8_t record[4108];
            // The wait's result is ignored: whatever ends it, only the trigger ends the loop.
            while (!interrupt.triggered()) {
                waitForDeviceEvent(record, &interrupt);
            }
        });
    }
    ~Rig() {
        // Must precede the join, which would otherwise wait on a loop that never ends.
        interrupt.trigger();
        waiter.join();
    }
};

// Eight threads may enter together: the static is built once, and the others wait for it.
Rig& rig() {
    static Rig instance;
    return instance;
}

void BM_SendControlRequest(benchmark::State& state) {
    rig();
    uint8_t reply[32];
    for (auto _ : state) {
        int32_t result = sendControlRequest(1, code::ReadSettings, nullptr, 0, reply, sizeof reply);
        if (result != 32) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendControlRequest)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
