#pragma once

// The HTTP daemon: one internal polling thread and one thread per
// connection, each request taken through admission, body collection and
// dispatch to the route table. This is the one place that knows the HTTP
// library.

#include "http/access_rule.h"
#include "http/route_table.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct MHD_Daemon;

// What the daemon lets clients hold. Every connection has a thread of its
// own, so the connection limits are also the bound on the daemon's threads.
struct DaemonLimits {
    // Slots: far below the threads and descriptors the process may have,
    // and above what a few dashboards and a manager keep open.
    unsigned connections = 256;
    // Clients that are not allowed reach only "/", "/getStatus" and the
    // images: a browser's few connections per address, and a small share
    // in all, so that no number of them locks anyone else out. Beyond these
    // their connections are closed unanswered.
    unsigned connectionsPerOtherAddress = 6;
    unsigned otherConnections = 32;
    // Slots only the machine itself may take: a dashboard server relays all
    // its users from one allowed address and may use every other slot.
    unsigned localReserve = 8;
    // An allowed client or the machine itself that finds every slot taken
    // waits this long for one, then gets 503 with a Retry-After; this many
    // may wait at once, and at most this many of them from one allowed
    // address, so that another allowed client still gets its answer; beyond
    // that a connection is closed unanswered. Every open connection holds a
    // slot or a waiting place, whether it sent anything or not.
    unsigned waitingConnections = 64;
    unsigned waitingPerAllowedAddress = 32;
    std::chrono::milliseconds slotWait{10000};
    // A connection's first request header must be complete this long after
    // its accept, a kept-alive connection's next one this long after its
    // first byte: each byte would restart the idle time-out, and a
    // connection that sends nothing would hold its place until it.
    std::chrono::milliseconds headerTimeout{10000};
    // A connection on which nothing moved for this long is closed: a
    // request sent in part, a client that stopped reading, an idle
    // keep-alive. The time the server spends producing a streamed reply
    // (tshark working through a long window) does not count.
    std::chrono::seconds idleTimeout{60};
    // A request body may stall for less: an upload holds one of the two
    // upload slots, which its time-out gives back, removing the partial
    // file.
    std::chrono::seconds bodyIdleTimeout{30};
    // Every request body, on every route, has to arrive at a minimum rate:
    // each byte would restart the idle time-out. A body smaller than the
    // minimum has to be complete within the window.
    std::chrono::milliseconds bodyRateWindow{30000};
    uint64_t bodyMinBytes = 64 * 1024;
    // A reply its client reads slower than this is ended (a slow reader of
    // a filtered download keeps a tshark running); the time the server
    // itself takes to produce the reply does not count.
    std::chrono::milliseconds replyRateWindow{60000};
    uint64_t replyMinBytes = 60 * 4 * 1024;
};

// The daemon's bookkeeping of its connections: who holds a slot, and the
// watch on slow clients.
struct DaemonConnections;

class HttpDaemon {
public:
    explicit HttpDaemon(const RouteTable& routes, const DaemonLimits& limits = DaemonLimits{});
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    // Its socket is an IPv4 one, whatever address it is bound to.
    static constexpr ListeningFamilies kListeningFamilies{true, false};

    // Listens on the IPv4 address, or on every address without one. False
    // when the daemon could not start (the library logs why).
    bool start(const std::optional<std::string>& ipv4Address, uint16_t port);
    // Ends the polling thread and every connection thread.
    void stop();
    bool isRunning() const { return daemon_ != nullptr; }

    const RouteTable& routes() const { return routes_; }
    const DaemonLimits& limits() const { return limits_; }
    DaemonConnections& connections() const { return *connections_; }

    // A connection's memory. The library reads a request body in pieces of
    // half of it, sends a streamed reply of unknown size in chunks as large
    // as its free part, and clears all of it after every kept-alive request.
    // On two cores, with 32, 64, 128 and 256 KiB: a 1 GiB upload reached
    // 0.72, 0.97, 1.15 and 1.41 times a plain loopback receiver; GET "/"
    // from 16 clients made 50k, 48k, 42k and 41k requests/s (one client:
    // 22k, 25k, 19k, 18k); a direct download of 2.1 GB took 1.0, 1.0, 1.16
    // and 1.29 s, as packets are copied straight into the chunk. 64 KiB is
    // the largest that small requests do not pay for.
    static constexpr size_t kConnectionMemory = 64 * 1024;

private:
    const RouteTable& routes_;
    const DaemonLimits limits_;
    std::unique_ptr<DaemonConnections> connections_;
    MHD_Daemon* daemon_ = nullptr;
};
