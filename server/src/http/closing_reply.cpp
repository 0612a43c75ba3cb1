/*
 * Writes one complete HTTP/1.1 reply to a raw socket, ends the sending side, then reads and
 * discards input. Sending and discarding share one deadline, so time spent on a slow send is taken
 * from the discarding. Each send and recv is non-blocking; waiting happens only in poll, and
 * failures end the work without being reported.
 */
#include "http/closing_reply.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a client to read the reply and close, short enough that
// a client that goes on sending holds the connection's thread no longer.
constexpr std::chrono::milliseconds kLingerTime{2000};
constexpr size_t kMostBytesDropped = 1024 * 1024;

// False once the deadline passed before the socket was ready.
bool waitFor(int socket, short events, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so 0.9 ms left counts as 0 and ends the wait. A negative timeout
    // must not reach poll, which would wait without limit.
    if (left.count() <= 0) {
        return false;
    }
    pollfd ready{socket, events, 0};
    int result = 0;
    do {
        result = ::poll(&ready, 1, static_cast<int>(left.count()));
    } while (result < 0 && errno == EINTR);
    // Also true on an error or hang-up; the caller's next send or recv then meets it and ends its
    // loop.
    return result > 0;
}

void sendAll(int socket, const std::string& bytes, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            sent += static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket, POLLOUT, deadline)) {
            continue;
        } else {
            return;
        }
    }
}

void dropUntilClosed(int socket, Clock::time_point deadline) {
    char buffer[16 * 1024];
    size_t dropped = 0;
    // Checked before each read, so the total can pass the bound by almost one buffer: 1048575 +
    // 16384 bytes at most.
    while (dropped < kMostBytesDropped) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            dropped += static_cast<size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket, POLLIN, deadline)) {
            continue;
        } else {
            return;
        }
    }
}

}  // namespace

void sendClosingReply(int socket, unsigned status, const char* reason, const std::string& text) {
    const Clock::time_point deadline = Clock::now() + kLingerTime;
    sendAll(socket,
            "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\nContent-Length: " +
                std::to_string(text.size()) + "\r\n\r\n" + text,
            deadline);
    ::shutdown(socket, SHUT_WR);
    dropUntilClosed(socket, deadline);
}
