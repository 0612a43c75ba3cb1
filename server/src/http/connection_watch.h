#pragma once

// Ends connections whose client is too slow to be worth a slot: a request
// header still incomplete some time after the connection was opened (a
// kept-alive connection's next one: after its first byte), a request body
// that arrives slower than a minimum rate, a reply its client reads slower
// than a minimum rate. The idle time-out restarts with every byte, so a
// client sending or reading a byte now and then would hold its connection
// (and thread) for ever without these.
//
// The idle time-out is kept here too, not by the HTTP library: the library
// would arm a timer for every wait of every connection (a bare daemon with
// a 60 s time-out made 0.92x the GET "/" requests of one without, on one
// core), where this thread looks at each connection a few times per
// deadline. A connection on which no byte moved either way for that long is
// closed as the library closed it (the client reads its end); a reply the
// server is still producing does not count as idle.
//
// The figures come from the socket itself (the kernel's count of bytes
// received and acknowledged), checked a few times per deadline by a thread
// of its own; a connection is ended by shutting its socket down, which its
// own thread then sees as the client gone and cleans up after as usual.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        std::chrono::milliseconds headerTimeout;
        std::chrono::milliseconds bodyRateWindow;
        uint64_t bodyMinBytes;  // per window
        std::chrono::milliseconds replyRateWindow;
        uint64_t replyMinBytes;  // per window
        std::chrono::milliseconds idleTimeout;
        // Instead of idleTimeout while a request's body arrives.
        std::chrono::milliseconds bodyIdleTimeout;
    };
    enum class Phase : uint64_t { AwaitingRequest = 0, ReceivingBody = 1, Answering = 2 };

    // One watched connection. Its phase is set by the connection's own
    // thread, request after request, without a lock: the watch notices the
    // change at its next check and starts the phase's count from there.
    class Watched {
    public:
        // The request's header is complete: from now on the reply is
        // watched (while the server has something waiting to be sent).
        void answering() { enter(Phase::Answering); }
        // The request's body is being read, held to the body rate.
        void receivingBody() { enter(Phase::ReceivingBody); }
        // The reply is done; the next request's header is awaited.
        void awaitingRequest() { enter(Phase::AwaitingRequest); }

    private:
        friend class ConnectionWatch;
        explicit Watched(int socket) : socket_(socket) {}
        void enter(Phase phase);

        const int socket_;
        // The phase in the low two bits, above them the number of changes.
        std::atomic<uint64_t> state_{0};
        // The watch's own, under its lock: the state it last saw, and the
        // byte count and time its current count started from.
        uint64_t seenState_ = 0;
        uint64_t mark_ = 0;
        Clock::time_point since_ = Clock::now();
        // The first request's header deadline runs from the accept: a
        // connection that sends nothing holds its place no longer.
        bool headerClockRunning_ = true;
        bool ended_ = false;
        // The bytes moved either way as last seen, and when they last grew.
        uint64_t moved_ = 0;
        Clock::time_point lastMoved_ = Clock::now();
    };

    explicit ConnectionWatch(const Limits& limits);
    // Stops the thread.
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // A new connection, waiting for its first request. The socket stays the
    // caller's; it must stay open until the connection is removed.
    Watched* add(int socket);
    void remove(Watched* watched);

private:
    // The kernel's byte counts of a connection.
    struct SocketCounts {
        uint64_t received;
        uint64_t acknowledged;
    };
    static std::optional<SocketCounts> countsOf(int socket);

    void run();
    // Ends the connections that are too slow; the phases they were in.
    std::vector<Phase> checkAll(Clock::time_point now);
    void logEnded(Phase phase) const;
    // True when the connection is to be ended.
    bool tooSlow(Watched& watched, const SocketCounts& counts, Clock::time_point now) const;
    // True when nothing moved on the connection for its idle time-out.
    bool idleTooLong(Watched& watched, const SocketCounts& counts, Clock::time_point now) const;
    // Over each whole window the count must grow by the minimum; a window
    // that did starts the next one.
    static bool belowRate(Watched& watched, uint64_t count, Clock::time_point now, Clock::duration window,
                          uint64_t minimum);

    const Limits limits_;
    const std::chrono::milliseconds tick_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::unordered_map<const Watched*, std::unique_ptr<Watched>> connections_;
    std::thread thread_;
};
