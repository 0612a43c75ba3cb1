#pragma once

// Waits for something another process or thread brings about.

#include <chrono>
#include <thread>

namespace nerivo::testing {

// Polls `condition` every 5 ms for up to `timeout` (a guard against a hang,
// long enough for a loaded two-core machine); its last answer.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace nerivo::testing
