#pragma once

// Ends connections whose client is too slow to be worth a slot: a request
// header still incomplete some time after its first byte, an upload body
// that arrives slower than a minimum rate, a reply its client reads slower
// than a minimum rate. The daemon's idle time-out restarts with every byte,
// so a client sending or reading a byte now and then would hold its
// connection (and thread) for ever without this.
//
// The figures come from the socket itself (the kernel's count of bytes
// received and acknowledged), checked a few times per deadline by a thread
// of its own; a connection is ended by shutting its socket down, which its
// own thread then sees as the client gone and cleans up after as usual.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        std::chrono::milliseconds headerTimeout;
        std::chrono::milliseconds uploadRateWindow;
        uint64_t uploadMinBytes;  // per window
        std::chrono::milliseconds replyRateWindow;
        uint64_t replyMinBytes;  // per window
    };

    explicit ConnectionWatch(const Limits& limits);
    // Stops the thread.
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // A new connection, waiting for its first request. The socket stays the
    // caller's; it must stay open until the connection is removed.
    void add(const void* connection, int socket);
    void remove(const void* connection);
    // The request's header is complete: from now on the reply is watched
    // (while the server has something waiting to be sent).
    void answering(const void* connection);
    // The request's body is an upload, held to the upload rate.
    void uploading(const void* connection);
    // The reply is done; the next request's header is awaited.
    void awaitingRequest(const void* connection);

private:
    enum class Phase { AwaitingRequest, Uploading, Answering };
    struct Watched {
        int socket;
        Phase phase = Phase::AwaitingRequest;
        // AwaitingRequest: bytes received when it began, and when the first
        // byte beyond was seen. Others: the current window's start and the
        // byte count then.
        uint64_t mark = 0;
        Clock::time_point since;
        bool firstByteSeen = false;
        bool ended = false;
    };

    void enter(const void* connection, Phase phase);
    void run();
    void checkAll(Clock::time_point now);
    // True when the connection is to be ended.
    bool tooSlow(Watched& watched, Clock::time_point now) const;

    const Limits limits_;
    const std::chrono::milliseconds tick_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::unordered_map<const void*, Watched> connections_;
    std::thread thread_;
};
