#pragma once

// Serves the control device socket: one request per connection, answered
// from the request table; event waits get a thread of their own so that they
// never hold up other requests.

#include "emulator_state.h"
#include "request_table.h"

#include "platform/unique_fd.h"

#include <atomic>
#include <thread>
#include <vector>

namespace nerivo::emulator {

class DeviceServer {
public:
    DeviceServer(EmulatorState& state, RequestTable table);
    ~DeviceServer();

    // Binds the socket and starts the workers; throws std::runtime_error.
    void start();
    // Stops accepting, wakes the waits and joins every thread.
    void stop();

private:
    void acceptLoop();
    void serve(platform::UniqueFd connection);
    void serveWait(platform::UniqueFd connection, uint64_t token, uint32_t capacity);
    void dispatch(int fd, const struct RequestFrame& frame);

    EmulatorState& state_;
    RequestTable table_;
    platform::UniqueFd listener_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
    std::atomic<int> activeWaits_{0};
};

}  // namespace nerivo::emulator
