// One update of the SFP panel, both ports, on the GUI thread: the emulator's
// 10GBASE-SR and externally calibrated long-reach modules as the library
// decodes them, swapped between the ports at every update so that every
// text changes, and the shown panel repainted. Reports median and 99th
// percentile (milliseconds).
// Run: ./build/bench/manager_sfp_panel_bench

#include "library_rig.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "widgets/sfpdisplay.h"

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <utility>

namespace {

constexpr int kUpdates = 1000;
constexpr uint32_t kSfpDevice = 2;

void BM_SfpPanelUpdate(benchmark::State& state) {
    auto status = std::make_unique<NerivoAPILinkStatus>();
    {
        nerivo::bench::LibraryRig library;
        if (NerivoAPIGetLinkStatus(kSfpDevice, status.get()) != 0 || status->sfpValid == 0) {
            state.SkipWithError("no SFP data from the emulator");
            return;
        }
    }
    SfpInfo readings[2] = {SfpInfo::fromLinkStatus(*status), SfpInfo::fromLinkStatus(*status)};
    std::swap(readings[1].modules[0], readings[1].modules[1]);

    SFPDisplay panel;
    panel.show();
    QCoreApplication::processEvents();
    std::vector<double> updates;
    int next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        panel.showModuleInfo(&readings[next]);
        QCoreApplication::processEvents();
        updates.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        next = 1 - next;
    }
    manager_bench::reportLatencies(state, updates);
}
BENCHMARK(BM_SfpPanelUpdate)->Iterations(kUpdates)->Unit(benchmark::kMicrosecond);

}  // namespace
