#pragma once

// The HTTP daemon: one internal polling thread and one thread per
// connection, each request taken through admission, body collection and
// dispatch to the route table. This is the one place that knows the HTTP
// library.

#include "http/route_table.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct MHD_Daemon;

// What the daemon lets clients hold. Every connection has a thread of its
// own, so the connection limit is also the bound on the daemon's threads.
struct DaemonLimits {
    // Far below the threads and descriptors the process may have, and
    // above what a few dashboards and a manager keep open.
    unsigned connections = 256;
    // A browser keeps about six connections to a host, but a dashboard
    // server relays every user's panels from its one address. One address
    // alone cannot take more than a quarter of the daemon.
    unsigned connectionsPerAddress = 64;
    // A connection on which nothing moved for this long is closed: a
    // request sent in part, a client that stopped reading, an idle
    // keep-alive. The time the server spends producing a streamed reply
    // (tshark working through a long window) does not count.
    std::chrono::seconds idleTimeout{60};
    // An admitted upload holds one of the two upload slots, so its body may
    // stall for less; on that time-out the slot is given back and the
    // partial file removed.
    std::chrono::seconds uploadIdleTimeout{30};
};

class HttpDaemon {
public:
    explicit HttpDaemon(const RouteTable& routes, const DaemonLimits& limits = DaemonLimits{});
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    // Listens on the IPv4 address, or on every address without one. False
    // when the daemon could not start (the library logs why).
    bool start(const std::optional<std::string>& ipv4Address, uint16_t port);
    // Ends the polling thread and every connection thread.
    void stop();
    bool isRunning() const { return daemon_ != nullptr; }

    const RouteTable& routes() const { return routes_; }
    const DaemonLimits& limits() const { return limits_; }

    // A connection's memory, the library's default. The library clears all
    // of it after every request, so a larger one (256 KiB) cost GET "/" a
    // quarter of its rate, while capture downloads, direct and filtered,
    // kept their speed at this size in the download benchmark.
    static constexpr size_t kConnectionMemory = 32 * 1024;

private:
    const RouteTable& routes_;
    const DaemonLimits limits_;
    MHD_Daemon* daemon_ = nullptr;
};
