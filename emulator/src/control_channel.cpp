/*
 * Serves a line-based JSON protocol on a Unix socket: one thread accepts, and each connection gets
 * a detached thread that answers every non-empty line with one line. The flag stopping_ ends both
 * loops, and active_ counts the connection threads, which stop() must wait for because they use
 * this object. The client helper at the end shares the line reader.
 */
#include "control_channel.h"

#include "control_commands.h"

#include "platform/socket_io.h"

#include <sys/socket.h>

#include <cstdio>
#include <stdexcept>

namespace nerivo::emulator {

namespace {

constexpr size_t kMaxLine = 16 * 1024 * 1024;

// Reads one line (without its newline); false at end of stream or on error.
bool readLine(int fd, std::string& line, std::string& pending) {
    line.clear();
    while (true) {
        // Bytes after the newline stay in pending for the next call, so several commands may
        // arrive in one packet.
        size_t newline = pending.find('\n');
        if (newline != std::string::npos) {
            line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return true;
        }
        // Bounds the memory a peer can take by sending no newline.
        if (pending.size() > kMaxLine) {
            return false;
        }
        char buffer[4096];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        pending.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

ControlChannel::~ControlChannel() { stop(); }

void ControlChannel::start() {
    listener_ = platform::listenUnixSocket(state_.options().controlPath, 16);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void ControlChannel::stop() {
    // Only the first call does the work, so the destructor may follow an explicit stop().
    if (stopping_.exchange(true)) {
        return;
    }
    // Wakes the acceptor from its blocking accept; the descriptor stays open until that thread has
    // been joined.
    if (listener_) {
        ::shutdown(listener_.get(), SHUT_RDWR);
    }
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    // Detached threads cannot be joined, so their count is polled instead.
    while (active_.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (listener_) {
        ::unlink(state_.options().controlPath.c_str());
        listener_.reset();
    }
}

void ControlChannel::acceptLoop() {
    while (!stopping_) {
        int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (!stopping_ && errno != EINTR && errno != ECONNABORTED) {
                // Errors such as running out of descriptors persist for a while; the pause avoids
                // a busy loop.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            continue;
        }
        platform::UniqueFd connection(fd);
        if (!platform::peerIsSameUser(fd)) {
            std::fprintf(stderr, "nerivo-emulator: refused a control peer of another user\n");
            continue;
        }
        // Raised before the thread starts, so that stop() cannot miss a connection still starting
        // up.
        ++active_;
        std::thread([this, connection = std::move(connection)]() mutable {
            serve(std::move(connection));
            --active_;
        }).detach();
    }
}

void ControlChannel::serve(platform::UniqueFd connection) {
    // Lets stop() end an idle connection.
    timeval timeout{0, 200000};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string pending;
    std::string line;
    while (!stopping_) {
        if (!readLine(connection.get(), line, pending)) {
            // A receive timeout, not the end: a half-received line is kept in pending while
            // stopping_ is checked again.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                errno = 0;
                continue;
            }
            return;
        }
        if (line.empty()) {
            continue;
        }
        nlohmann::json answer;
        try {
            answer = runControlCommand(state_, nlohmann::json::parse(line));
        } catch (const nlohmann::json::parse_error& error) {
            answer = {{"ok", false}, {"error", std::string("bad JSON: ") + error.what()}};
        }
        std::string text = answer.dump() + "\n";
        if (!platform::writeAll(connection.get(), text.data(), text.size())) {
            return;
        }
    }
}

// Opens a connection for a single exchange and throws if any step fails. The line must contain no
// newline, or it would count as several commands.
std::string sendControlLine(const std::string& controlPath, const std::string& line) {
    platform::UniqueFd fd = platform::connectUnixSocket(controlPath);
    if (!fd) {
        throw std::runtime_error("cannot reach the emulator's control socket " + controlPath);
    }
    std::string text = line + "\n";
    if (!platform::writeAll(fd.get(), text.data(), text.size())) {
        throw std::runtime_error("cannot send to " + controlPath);
    }
    std::string pending;
    std::string answer;
    if (!readLine(fd.get(), answer, pending)) {
        throw std::runtime_error("no answer from " + controlPath);
    }
    return answer;
}

}  // namespace nerivo::emulator
