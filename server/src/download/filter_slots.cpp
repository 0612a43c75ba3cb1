#include "download/filter_slots.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace {

// The processors this thread may run on (its affinity, which a cpuset or
// taskset narrows), not all the machine has: tshark children inherit it.
unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::atomic<unsigned> running{0};
std::atomic<unsigned> limit{defaultFilteredDownloadLimit()};

}  // namespace

unsigned defaultFilteredDownloadLimit() { return usableProcessors() * 2; }

std::optional<FilterSlot> FilterSlot::take() {
    unsigned current = running.load();
    do {
        if (current >= limit.load()) {
            return std::nullopt;
        }
    } while (!running.compare_exchange_weak(current, current + 1));
    return FilterSlot();
}

FilterSlot::FilterSlot(FilterSlot&& other) noexcept : held_(std::exchange(other.held_, false)) {}

FilterSlot::~FilterSlot() {
    if (held_) {
        running.fetch_sub(1);
    }
}

unsigned filteredDownloadLimit() { return limit.load(); }

void setFilteredDownloadLimit(unsigned newLimit) { limit.store(newLimit); }
