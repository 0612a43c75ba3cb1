#pragma once

// The HTTP daemon: one internal polling thread and one thread per
// connection, each request taken through admission, body collection and
// dispatch to the route table. This is the one place that knows the HTTP
// library.

#include "http/route_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct MHD_Daemon;

class HttpDaemon {
public:
    explicit HttpDaemon(const RouteTable& routes);
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    // Listens on the IPv4 address, or on every address without one. False
    // when the daemon could not start (the library logs why).
    bool start(const std::optional<std::string>& ipv4Address, uint16_t port);
    // Ends the polling thread and every connection thread.
    void stop();
    bool isRunning() const { return daemon_ != nullptr; }

    // A connection's memory. A streamed body of unknown size goes out in
    // pieces bounded by it: with the library's default of 32 KiB a capture
    // download took about 1.5 times as long in the download benchmark. The
    // library clears all of it after every request, which a small request
    // pays for.
    static constexpr size_t kConnectionMemory = 256 * 1024;

private:
    const RouteTable& routes_;
    MHD_Daemon* daemon_ = nullptr;
};
