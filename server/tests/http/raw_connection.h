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
    explicit RawConnection(int port, const std::string& fromAddress = "127.0.0.1") {
        socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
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

    void close() { socket_.reset(); }

private:
    nerivo::platform::UniqueFd socket_;
};

}  // namespace corvane::testing
