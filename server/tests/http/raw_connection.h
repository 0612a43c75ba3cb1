#pragma once

// A bare TCP connection to a server on 127.0.0.1, from any loopback
// address, that sends exactly what a test gives it: for requests no HTTP
// client would send, such as half a header or a body that stops.

#include "platform/unique_fd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvane::testing {

class RawConnection {
public:
    // A receiveBuffer above 0 makes the client's socket buffer that small,
    // so that the server sees the client's own pace of reading.
    explicit RawConnection(int port, const std::string& fromAddress = "127.0.0.1", int receiveBuffer = 0) {
        socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (socket_ && receiveBuffer > 0) {
            ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!socket_ || ::inet_pton(AF_INET, fromAddress.c_str(), &local.sin_addr) != 1 ||
            ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
            throw std::runtime_error("cannot reach the server from " + fromAddress);
        }
    }

    bool send(const std::string& bytes) const {
        return ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // What arrived until the server closed the connection (an end or a
    // reset); nothing when it was still open after the wait.
    std::optional<std::string> readUntilClosed(std::chrono::seconds wait = std::chrono::seconds(30)) const {
        const timeval slice{1, 0};
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        std::string received;
        char buffer[4096];
        while (true) {
            const ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
            if (got > 0) {
                received.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno == ECONNRESET) {
                return received;
            } else if (errno != EINTR && std::chrono::steady_clock::now() > deadline) {
                return std::nullopt;
            }
        }
    }

    // Waits for up to size bytes; what arrived, empty once the server closed
    // the connection (or after 30 s without a byte, as a hang guard).
    std::string receive(size_t size) const {
        const timeval guard{30, 0};
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        std::string received(size, '\0');
        ssize_t got = -1;
        do {
            got = ::recv(socket_.get(), received.data(), size, 0);
        } while (got < 0 && errno == EINTR);
        received.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return received;
    }

    // Reads until the text arrived; false when the connection ended first.
    bool readUntilContains(const std::string& text) const {
        std::string received;
        while (received.find(text) == std::string::npos) {
            const std::string piece = receive(4096);
            if (piece.empty()) {
                return false;
            }
            received += piece;
        }
        return true;
    }

    void close() { socket_.reset(); }

private:
    nerivo::platform::UniqueFd socket_;
};

}  // namespace corvane::testing
