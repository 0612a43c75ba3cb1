#include "core/manager_clock.h"

#include <utility>

namespace {

// Read and replaced on the GUI thread only, as the log panel is.
std::function<std::time_t()>& installed() {
    static std::function<std::time_t()> clock;
    return clock;
}

}  // namespace

namespace ManagerClock {

std::time_t now() { return installed() ? installed()() : std::time(nullptr); }

void set(std::function<std::time_t()> clock) { installed() = std::move(clock); }

}  // namespace ManagerClock
