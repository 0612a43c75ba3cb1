// The bound on filtered downloads counts the processors the server may run
// on, which a cpuset or taskset narrows, not all the machine has.

#include "download/filter_slots.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

namespace corvane::testing {
namespace {

// The processors this process may use now, in order.
std::vector<int> allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            processors.push_back(cpu);
        }
    }
    return processors;
}

// The default limit as a thread confined to the first count allowed
// processors sees it; 0 when the confinement failed.
unsigned limitConfinedTo(const std::vector<int>& allowed, size_t count) {
    unsigned limit = 0;
    std::thread confined([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (size_t i = 0; i < count; ++i) {
            CPU_SET(allowed[i], &set);
        }
        if (::sched_setaffinity(0, sizeof set, &set) == 0) {
            limit = defaultFilteredDownloadLimit();
        }
    });
    confined.join();
    return limit;
}

TEST(FilteredDownloadLimitTest, TwoPerProcessorTheServerMayRunOn) {
    const std::vector<int> allowed = allowedProcessors();
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(defaultFilteredDownloadLimit(), 2 * allowed.size());
    for (size_t count : {size_t{1}, size_t{2}, allowed.size()}) {
        if (count > allowed.size()) {
            continue;
        }
        SCOPED_TRACE(std::to_string(count) + " of " + std::to_string(allowed.size()) + " processors");
        EXPECT_EQ(limitConfinedTo(allowed, count), 2 * count);
    }
}

}  // namespace
}  // namespace corvane::testing
