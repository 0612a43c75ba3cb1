#include "http/connection_watch.h"

#include "core/configuration.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>

namespace {

struct SocketCounts {
    uint64_t received;
    uint64_t acknowledged;
};

std::optional<SocketCounts> countsOf(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) {
        return std::nullopt;
    }
    return SocketCounts{info.tcpi_bytes_received, info.tcpi_bytes_acked};
}

// Bytes written and not yet taken by the client.
int unsentBytes(int socket) {
    int queued = 0;
    return ::ioctl(socket, TIOCOUTQ, &queued) == 0 ? queued : 0;
}

constexpr std::chrono::milliseconds kLongestTick{1000};

}  // namespace

ConnectionWatch::ConnectionWatch(const Limits& limits)
    : limits_(limits),
      // Each deadline is checked a few times over, so it is overrun by a
      // quarter at most.
      tick_(std::max(std::chrono::milliseconds(1),
                     std::min({kLongestTick, limits.headerTimeout / 4, limits.uploadRateWindow / 4,
                               limits.replyRateWindow / 4}))),
      thread_(&ConnectionWatch::run, this) {}

ConnectionWatch::~ConnectionWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    thread_.join();
}

void ConnectionWatch::add(const void* connection, int socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    Watched& watched = connections_[connection];
    watched = Watched{};
    watched.socket = socket;
    watched.since = Clock::now();
}

void ConnectionWatch::remove(const void* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(connection);
}

void ConnectionWatch::answering(const void* connection) { enter(connection, Phase::Answering); }

void ConnectionWatch::uploading(const void* connection) { enter(connection, Phase::Uploading); }

void ConnectionWatch::awaitingRequest(const void* connection) { enter(connection, Phase::AwaitingRequest); }

void ConnectionWatch::enter(const void* connection, Phase phase) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(connection);
    if (found == connections_.end()) {
        return;
    }
    Watched& watched = found->second;
    const std::optional<SocketCounts> counts = countsOf(watched.socket);
    watched.phase = phase;
    watched.since = Clock::now();
    watched.firstByteSeen = false;
    watched.mark = !counts ? 0 : phase == Phase::Answering ? counts->acknowledged : counts->received;
}

void ConnectionWatch::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_.wait_for(lock, tick_, [this] { return stop_; })) {
        checkAll(Clock::now());
    }
}

void ConnectionWatch::checkAll(Clock::time_point now) {
    for (auto& [connection, watched] : connections_) {
        if (watched.ended || !tooSlow(watched, now)) {
            continue;
        }
        // The socket stays open until the connection is removed, which
        // cannot happen while the lock is held. What the client has not
        // taken yet is dropped with it, not sent on at its pace.
        const linger dropUnsent{1, 0};
        ::setsockopt(watched.socket, SOL_SOCKET, SO_LINGER, &dropUnsent, sizeof dropUnsent);
        ::shutdown(watched.socket, SHUT_RDWR);
        watched.ended = true;
    }
}

bool ConnectionWatch::tooSlow(Watched& watched, Clock::time_point now) const {
    const std::optional<SocketCounts> counts = countsOf(watched.socket);
    if (!counts) {
        return false;
    }
    switch (watched.phase) {
    case Phase::AwaitingRequest:
        // An idle kept-alive connection is the idle time-out's; the header's
        // deadline runs from its first byte.
        if (!watched.firstByteSeen) {
            if (counts->received > watched.mark) {
                watched.firstByteSeen = true;
                watched.since = now;
            }
            return false;
        }
        if (now - watched.since < limits_.headerTimeout) {
            return false;
        }
        CV_LOG(LogWarning, "Closed a connection whose request header took longer than %lld ms",
               static_cast<long long>(limits_.headerTimeout.count()));
        return true;
    case Phase::Uploading:
        if (now - watched.since < limits_.uploadRateWindow) {
            return false;
        }
        if (counts->received - watched.mark < limits_.uploadMinBytes) {
            CV_LOG(LogWarning, "Closed an upload slower than %llu bytes in %lld ms",
                   static_cast<unsigned long long>(limits_.uploadMinBytes),
                   static_cast<long long>(limits_.uploadRateWindow.count()));
            return true;
        }
        break;
    case Phase::Answering:
        // While nothing waits to be sent the server is the slow one (a route
        // working, tshark filtering): the client's window starts again.
        if (unsentBytes(watched.socket) > 0) {
            if (now - watched.since < limits_.replyRateWindow) {
                return false;
            }
            if (counts->acknowledged - watched.mark < limits_.replyMinBytes) {
                CV_LOG(LogWarning, "Closed a reply read slower than %llu bytes in %lld ms",
                       static_cast<unsigned long long>(limits_.replyMinBytes),
                       static_cast<long long>(limits_.replyRateWindow.count()));
                return true;
            }
        }
        watched.mark = counts->acknowledged;
        watched.since = now;
        return false;
    }
    watched.mark = counts->received;
    watched.since = now;
    return false;
}
