#pragma once

// A scripted NTP server on a loopback address: answers every request in
// server mode, echoing its transmit time as the originate time, with a
// transmit time of the chosen seconds and nanoseconds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace corvane::testing {

class SntpResponder {
public:
    SntpResponder(uint32_t unixSeconds, uint32_t nanoseconds) : seconds_(unixSeconds), nanoseconds_(nanoseconds) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SntpResponder() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    // "127.0.0.1:<port>", the form of the server's NTP setting.
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }

private:
    void serve() {
        while (!stop_) {
            pollfd watch{fd_, POLLIN, 0};
            if (::poll(&watch, 1, 50) <= 0) {
                continue;
            }
            uint8_t request[48];
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            if (::recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&peer), &length) < 48) {
                continue;
            }
            ++requests_;
            uint8_t reply[48] = {};
            reply[0] = 0x24;  // version 4, server mode
            reply[1] = 2;
            std::memcpy(reply + 24, request + 40, 8);  // originate = the request's transmit time
            const uint32_t ntpSeconds = htonl(seconds_ + 2208988800u);
            const uint32_t fraction = htonl(static_cast<uint32_t>((static_cast<uint64_t>(nanoseconds_) << 32) / 1000000000u));
            std::memcpy(reply + 32, &ntpSeconds, 4);  // receive time
            std::memcpy(reply + 36, &fraction, 4);
            std::memcpy(reply + 40, &ntpSeconds, 4);  // transmit time
            std::memcpy(reply + 44, &fraction, 4);
            ::sendto(fd_, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&peer), length);
        }
    }

    uint32_t seconds_;
    uint32_t nanoseconds_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace corvane::testing
