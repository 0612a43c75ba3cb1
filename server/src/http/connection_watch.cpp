#include "http/connection_watch.h"

#include "core/configuration.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Bytes written and not yet taken by the client.
int unsentBytes(int socket) {
    int queued = 0;
    return ::ioctl(socket, TIOCOUTQ, &queued) == 0 ? queued : 0;
}

constexpr std::chrono::milliseconds kLongestTick{1000};

}  // namespace

std::optional<ConnectionWatch::SocketCounts> ConnectionWatch::countsOf(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) {
        return std::nullopt;
    }
    return SocketCounts{info.tcpi_bytes_received, info.tcpi_bytes_acked};
}

ConnectionWatch::ConnectionWatch(const Limits& limits)
    : limits_(limits),
      // Each deadline is checked a few times over, so it is overrun by a
      // quarter at most.
      tick_(std::max(std::chrono::milliseconds(1),
                     std::min({kLongestTick, limits.headerTimeout / 4, limits.bodyRateWindow / 4,
                               limits.replyRateWindow / 4, limits.idleTimeout / 4, limits.bodyIdleTimeout / 4}))),
      thread_(&ConnectionWatch::run, this) {}

ConnectionWatch::~ConnectionWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    thread_.join();
}

ConnectionWatch::Watched* ConnectionWatch::add(int socket) {
    std::unique_ptr<Watched> watched(new Watched(socket));
    Watched* handle = watched.get();
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace(handle, std::move(watched));
    return handle;
}

void ConnectionWatch::remove(Watched* watched) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(watched);
}

// Only the connection's own thread changes its phase.
void ConnectionWatch::Watched::enter(Phase phase) {
    const uint64_t changes = (state_.load(std::memory_order_relaxed) >> 2) + 1;
    state_.store(changes << 2 | static_cast<uint64_t>(phase), std::memory_order_relaxed);
}

// Told outside the lock: a log call may wait, and the daemon's threads take
// the lock for every connection they open or close.
void ConnectionWatch::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_.wait_for(lock, tick_, [this] { return stop_; })) {
        const std::vector<Phase> ended = checkAll(Clock::now());
        lock.unlock();
        for (const Phase phase : ended) {
            logEnded(phase);
        }
        lock.lock();
    }
}

void ConnectionWatch::logEnded(Phase phase) const {
    switch (phase) {
    case Phase::AwaitingRequest:
        CV_LOG(LogWarning, "Closed a connection whose request header took longer than %lld ms",
               static_cast<long long>(limits_.headerTimeout.count()));
        break;
    case Phase::ReceivingBody:
        CV_LOG(LogWarning, "Closed a request whose body came slower than %llu bytes in %lld ms",
               static_cast<unsigned long long>(limits_.bodyMinBytes),
               static_cast<long long>(limits_.bodyRateWindow.count()));
        break;
    case Phase::Answering:
        CV_LOG(LogWarning, "Closed a reply read slower than %llu bytes in %lld ms",
               static_cast<unsigned long long>(limits_.replyMinBytes),
               static_cast<long long>(limits_.replyRateWindow.count()));
        break;
    }
}

std::vector<ConnectionWatch::Phase> ConnectionWatch::checkAll(Clock::time_point now) {
    std::vector<Phase> ended;
    for (auto& [handle, entry] : connections_) {
        Watched& watched = *entry;
        if (watched.ended_) {
            continue;
        }
        const std::optional<SocketCounts> counts = countsOf(watched.socket_);
        if (!counts) {
            continue;
        }
        if (idleTooLong(watched, *counts, now)) {
            // Closed in order, unlogged, as an idle connection always was.
            ::shutdown(watched.socket_, SHUT_RDWR);
            watched.ended_ = true;
            continue;
        }
        if (!tooSlow(watched, *counts, now)) {
            continue;
        }
        // The socket stays open until the connection is removed, which
        // cannot happen while the lock is held. What the client has not
        // taken yet is dropped with it, not sent on at its pace.
        const linger dropUnsent{1, 0};
        ::setsockopt(watched.socket_, SOL_SOCKET, SO_LINGER, &dropUnsent, sizeof dropUnsent);
        ::shutdown(watched.socket_, SHUT_RDWR);
        watched.ended_ = true;
        ended.push_back(static_cast<Phase>(watched.seenState_ & 3));
    }
    return ended;
}

bool ConnectionWatch::idleTooLong(Watched& watched, const SocketCounts& counts, Clock::time_point now) const {
    const auto phase = static_cast<Phase>(watched.state_.load(std::memory_order_relaxed) & 3);
    const uint64_t moved = counts.received + counts.acknowledged;
    // With nothing waiting to be sent, a request being answered is the
    // server's time (a route working, a stream producing), not the client's.
    if (moved != watched.moved_ || (phase == Phase::Answering && unsentBytes(watched.socket_) == 0)) {
        watched.moved_ = moved;
        watched.lastMoved_ = now;
        return false;
    }
    return now - watched.lastMoved_ >= (phase == Phase::ReceivingBody ? limits_.bodyIdleTimeout : limits_.idleTimeout);
}

bool ConnectionWatch::tooSlow(Watched& watched, const SocketCounts& counts, Clock::time_point now) const {
    const uint64_t state = watched.state_.load(std::memory_order_relaxed);
    const auto phase = static_cast<Phase>(state & 3);
    if (state != watched.seenState_) {
        // A new phase: its count starts now (a byte of a next request that
        // came before is taken as already there).
        watched.seenState_ = state;
        watched.mark_ = phase == Phase::Answering ? counts.acknowledged : counts.received;
        watched.since_ = now;
        watched.headerClockRunning_ = false;
        return false;
    }
    switch (phase) {
    case Phase::AwaitingRequest:
        // An idle kept-alive connection is the idle time-out's; the next
        // header's deadline runs from its first byte.
        if (!watched.headerClockRunning_) {
            if (counts.received > watched.mark_) {
                watched.headerClockRunning_ = true;
                watched.since_ = now;
            }
            return false;
        }
        return now - watched.since_ >= limits_.headerTimeout;
    case Phase::ReceivingBody:
        return belowRate(watched, counts.received, now, limits_.bodyRateWindow, limits_.bodyMinBytes);
    case Phase::Answering:
        // While nothing waits to be sent the server is the slow one (a route
        // working, tshark filtering): the client's window starts again.
        if (unsentBytes(watched.socket_) > 0) {
            return belowRate(watched, counts.acknowledged, now, limits_.replyRateWindow, limits_.replyMinBytes);
        }
        watched.mark_ = counts.acknowledged;
        watched.since_ = now;
        return false;
    }
    return false;
}

bool ConnectionWatch::belowRate(Watched& watched, uint64_t count, Clock::time_point now, Clock::duration window,
                                uint64_t minimum) {
    if (now - watched.since_ < window) {
        return false;
    }
    if (count - watched.mark_ < minimum) {
        return true;
    }
    watched.mark_ = count;
    watched.since_ = now;
    return false;
}
