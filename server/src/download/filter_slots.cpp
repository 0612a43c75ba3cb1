#include "download/filter_slots.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace {

std::atomic<unsigned> running{0};
std::atomic<unsigned> limit{std::max(1u, std::thread::hardware_concurrency()) * 2};

}  // namespace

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
