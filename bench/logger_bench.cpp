// Cost of a log call: a dropped line, and a written line (file and standard
// output both on /dev/null). "allocs" counts heap allocations per call; a
// call is meant to allocate nothing.

#include "logger.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

// Counting replacement of the global allocation functions; the compiler
// cannot see that operator delete below pairs with this malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

void reportAllocations(benchmark::State& state, long before) {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_DroppedLine(benchmark::State& state) {
    Logger logger;
    long before = allocations.load();
    for (auto _ : state) {
        logger.log(LogTrace, __FILE__, __LINE__, "dropped %d", 1);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_DroppedLine);

void BM_WrittenLine(benchmark::State& state) {
    // Standard output goes to /dev/null while the loop runs, and back for
    // the report.
    std::fflush(stdout);
    int savedOutput = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    Logger logger(std::fopen("/dev/null", "w"));
    long before = allocations.load();
    for (auto _ : state) {
        logger.log(LogNormal, __FILE__, __LINE__, "Device %s: %d packets, %.2f %%", "00:11:22:33:44:55", 1234,
                   56.78);
    }
    reportAllocations(state, before);
    std::fflush(stdout);
    ::dup2(savedOutput, 1);
    ::close(savedOutput);
    ::close(null);
}
BENCHMARK(BM_WrittenLine);

}  // namespace

BENCHMARK_MAIN();
