#pragma once

// The HTTP daemon: one internal polling thread and one thread per
// connection, each request taken through admission, body collection and
// dispatch to the route table. This is the one place that knows the HTTP
// library.

#include "http/route_table.h"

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

private:
    const RouteTable& routes_;
    MHD_Daemon* daemon_ = nullptr;
};
