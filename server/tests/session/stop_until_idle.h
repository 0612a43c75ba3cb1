#pragma once

// Stopping a capture as a user would, until its session is idle. The wait
// between the devices' stop and the analyser's can end before a busy
// machine's device has finished its file: that stop answers that devices
// still capture and leaves the session active for another stop.

#include "session/ambrelsession.h"

#include <chrono>

namespace corvane::testing {

// Stops until active() says no (a minute at most); the last stop's reply.
template <class Stop, class Active>
auto stopWhileActive(Stop stop, Active active) {
    auto reply = stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (active() && std::chrono::steady_clock::now() < deadline) {
        reply = stop();
    }
    return reply;
}

template <class Stop>
auto stopUntilIdle(const AmbrelSession& session, Stop stop) {
    return stopWhileActive(stop, [&] { return session.isActive(); });
}

}  // namespace corvane::testing
