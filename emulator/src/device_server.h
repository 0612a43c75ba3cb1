#pragma once

// Serves the control device socket: one request at a time per connection,
// for as long as the client keeps the connection. A fixed set
// of workers shares one poll set: a worker that finds a whole frame answers
// it at once; a connection that must wait (a frame still arriving, a reply
// the client does not read yet, an event wait) is parked in the poll set and
// costs no thread, so slow or stalled clients hold up nobody.

#include "emulator_state.h"
#include "frame_connection.h"
#include "request_dispatcher.h"

#include "platform/unique_fd.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nerivo::emulator {

class DeviceServer {
public:
    DeviceServer(EmulatorState& state, RequestTable table);
    ~DeviceServer();

    // Binds the socket and starts the workers; throws std::runtime_error.
    void start();
    // Stops accepting, fails the open waits and joins every thread.
    void stop();

private:
    using ConnectionPtr = std::unique_ptr<FrameConnection>;

    void workerLoop();
    void acceptOne();
    // Registers (EPOLL_CTL_ADD) or re-arms (EPOLL_CTL_MOD) the listener.
    bool watchListener(int operation);
    void resume(uint64_t parking);
    void advance(ConnectionPtr connection);
    void answerFrame(ConnectionPtr connection);
    void startWait(ConnectionPtr connection);
    void deliverEvents();
    void park(ConnectionPtr connection, uint32_t readiness);
    void closeExpired();
    void wake();

    EmulatorState& state_;
    RequestDispatcher dispatcher_;
    platform::UniqueFd listener_;
    platform::UniqueFd poll_;
    platform::UniqueFd wakeup_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;

    // Parked connections by the key of their parking (the poll set's data);
    // a worker that takes one out owns it.
    std::mutex parkedMutex_;
    std::map<uint64_t, ConnectionPtr> parked_;
    std::atomic<uint64_t> nextParking_;
    std::atomic<int64_t> nextSweep_{0};
};

}  // namespace nerivo::emulator
