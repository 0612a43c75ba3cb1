#pragma once

// The two servers of the HTTP benchmarks: a bare libmicrohttpd daemon with
// the server's flags and the same two handler calls per request, and the
// built corvane as a child with private folders on a private emulator.

#include "corvane_process.h"
#include "emulator_process.h"
#include "eventually.h"
#include "http_client.h"

#include <microhttpd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

using corvane::testing::CorvaneFolders;
using corvane::testing::CorvaneProcess;
using corvane::testing::freePort;

// What the bare daemon answers to every request.
constexpr const char* kAlive = "Corvane Alive";

// The same two calls per request as the server: state first, reply second.
inline MHD_Result bareHandler(void*, MHD_Connection* connection, const char*, const char*, const char*, const char*,
                              size_t*, void** state) {
    static int marker;
    if (*state == nullptr) {
        *state = &marker;
        return MHD_YES;
    }
    MHD_Response* response =
        MHD_create_response_from_buffer(std::strlen(kAlive), const_cast<char*>(kAlive), MHD_RESPMEM_MUST_COPY);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

class BareDaemon {
public:
    // connectionMemory 0: the library's default.
    explicit BareDaemon(size_t connectionMemory = 0) : port_(freePort()) {
        constexpr unsigned kFlags =
            MHD_USE_ERROR_LOG | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;
        daemon_ = connectionMemory == 0
                      ? MHD_start_daemon(kFlags, static_cast<uint16_t>(port_), nullptr, nullptr, &bareHandler, nullptr,
                                         MHD_OPTION_END)
                      : MHD_start_daemon(kFlags, static_cast<uint16_t>(port_), nullptr, nullptr, &bareHandler, nullptr,
                                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemory, MHD_OPTION_END);
        if (daemon_ == nullptr) {
            throw std::runtime_error("bare daemon did not start");
        }
    }
    ~BareDaemon() { MHD_stop_daemon(daemon_); }
    BareDaemon(const BareDaemon&) = delete;
    BareDaemon& operator=(const BareDaemon&) = delete;
    int port() const { return port_; }

private:
    int port_;
    MHD_Daemon* daemon_ = nullptr;
};

class CorvaneServer {
public:
    explicit CorvaneServer(const std::string& logLevel) : port_(freePort()) {
        process_ = std::make_unique<CorvaneProcess>(
            folders_, std::vector<std::string>{"--mode", "daemon", "--port", std::to_string(port_), "--loglevel",
                                               logLevel});
        // The running line is not logged at every level: wait for answers.
        const std::string alive = "http://127.0.0.1:" + std::to_string(port_) + "/";
        if (!nerivo::testing::eventually([&] { return nerivo::testing::httpGet(alive).status == 200; },
                                         std::chrono::seconds(30))) {
            throw std::runtime_error("corvane did not start: " + process_->output());
        }
    }
    int port() const { return port_; }
    const CorvaneFolders& folders() const { return folders_; }
    std::string output() const { return process_->output(); }

private:
    nerivo::testing::EmulatorProcess emulator_;
    CorvaneFolders folders_;
    int port_;
    std::unique_ptr<CorvaneProcess> process_;
};

}  // namespace bench
