#pragma once

// The control channel: a second Unix socket that takes one JSON command per
// line and answers each with one JSON line.

#include "emulator_state.h"

#include "platform/unique_fd.h"

#include <atomic>
#include <string>
#include <thread>

namespace nerivo::emulator {

class ControlChannel {
public:
    explicit ControlChannel(EmulatorState& state) : state_(state) {}
    ~ControlChannel();

    void start();  // throws std::runtime_error
    void stop();

private:
    void acceptLoop();
    void serve(platform::UniqueFd connection);

    EmulatorState& state_;
    platform::UniqueFd listener_;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> active_{0};
};

// Sends one command line to a running emulator and returns its answer line.
// Throws std::runtime_error when the emulator cannot be reached.
std::string sendControlLine(const std::string& controlPath, const std::string& line);

}  // namespace nerivo::emulator
