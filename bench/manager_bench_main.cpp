// Main of the manager's benchmarks: the application exists before any
// benchmark runs, on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.

#include "manager_rig.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    auto application = manager_testing::makeHeadlessApplication(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The window's start-up asks about the suite's files: Ok to every box.
    manager_testing::ScriptedPrompts unscripted;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
