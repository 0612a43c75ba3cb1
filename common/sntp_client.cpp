/*
 * Asks a time server for the current time with one UDP datagram and turns the answer into Unix
 * seconds and nanoseconds. The entry points that take fewer parameters funnel into
 * sntpGetTimeFrom, which stamps a request, sends a byte-swapped copy and passes the socket to
 * sntpReceive. Request and answer are both held with their timestamps in host order, so they can
 * be compared word by word. The outputs are written only after the answer has passed isAnswerTo.
 */
#include "sntp_client.h"

#include "platform/unique_fd.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

constexpr int kWaitMilliseconds = 200;
constexpr uint32_t kNtpToUnixSeconds = 2208988800u;  // 1900-01-01 to 1970-01-01
// Indexes of 32-bit words in the packet, not byte offsets: word 6 starts at byte 24, word 10 at
// byte 40.
constexpr int kOriginateSeconds = 6;
constexpr int kOriginateFraction = 7;
constexpr int kTransmitSeconds = 10;
constexpr int kTransmitFraction = 11;
constexpr uint8_t kModeServer = 4;

// The last IPv4 address among the host's addresses, as resolution lists them.
bool resolveIpv4(const std::string& host, const std::string& service, sockaddr_in& destination) {
    addrinfo* results = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), nullptr, &results) != 0) {
        return false;
    }
    bool found = false;
    for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
        // The lookup has no hints, so other address families are skipped here. There is no break:
        // a later match overwrites an earlier one.
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof destination) {
            std::memcpy(&destination, entry->ai_addr, sizeof destination);
            found = true;
        }
    }
    ::freeaddrinfo(results);
    return found;
}

// A random transmit time makes the request recognisable: a genuine answer
// carries it back as its originate time.
void stampRequest(uint32_t (&request)[kSntpPacketWords]) {
    std::random_device random;
    // Drawn again if both words are zero, since an answer with an empty originate time would then
    // match.
    do {
        request[kTransmitSeconds] = random();
        request[kTransmitFraction] = random();
    } while (request[kTransmitSeconds] == 0 && request[kTransmitFraction] == 0);
}

bool isAnswerTo(const uint32_t (&request)[kSntpPacketWords], const uint32_t (&answer)[kSntpPacketWords]) {
    // Word 0 is never swapped, so its first byte in memory is the first on the wire; the low three
    // bits hold the mode.
    uint8_t mode = reinterpret_cast<const uint8_t*>(answer)[0] & 0x07;
    return mode == kModeServer && answer[kOriginateSeconds] == request[kTransmitSeconds] &&
           answer[kOriginateFraction] == request[kTransmitFraction] &&
           (answer[kTransmitSeconds] != 0 || answer[kTransmitFraction] != 0);
}

}  // namespace

// ntohl undoes itself, so the same call prepares a request for sending and decodes an answer.
void sntpSwapWords(uint32_t (&packet)[kSntpPacketWords]) {
    for (int word = 4; word < kSntpPacketWords; ++word) {
        packet[word] = ntohl(packet[word]);
    }
}

int32_t sntpReceive(uint32_t (&packet)[kSntpPacketWords], int socket) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
    pollfd waiting{socket, POLLIN, 0};
    int ready;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The time left is worked out anew after each interrupting signal, so signals can't
        // stretch the wait. It is clamped at 0 because a negative timeout makes poll wait forever.
        ready = ::poll(&waiting, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready >= 0 || errno != EINTR) {
            break;
        }
    }
    if (ready == 0) {
        std::printf("Timeout..\n");
        std::fflush(stdout);
        return -1;
    }
    if (ready < 0) {
        std::printf("Error..\n");
        std::fflush(stdout);
        return -2;
    }
    ssize_t received = ::recv(socket, packet, kSntpPacketBytes, 0);
    sntpSwapWords(packet);
    return received < 0 ? -1 : static_cast<int32_t>(received);
}

int32_t sntpGetTimeFrom(const std::string& host, const std::string& service, uint32_t& seconds,
                        uint32_t& nanoseconds) {
    uint32_t request[kSntpPacketWords] = {};
    reinterpret_cast<uint8_t*>(request)[0] = 0xDB;  // leap indicator 3, version 3, client mode
    reinterpret_cast<uint8_t*>(request)[2] = 10;    // poll interval 2^10 s
    stampRequest(request);
    uint32_t answer[kSntpPacketWords] = {};

    nerivo::platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket) {
        return -1;
    }
    // Connected, so the kernel drops datagrams from anyone but the server.
    // A host that does not resolve ends like a lost answer: a time-out.
    sockaddr_in destination{};
    if (resolveIpv4(host, service, destination) &&
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&destination), sizeof destination) == 0) {
        // The swap works on a copy: request must stay in host order for isAnswerTo.
        uint32_t wire[kSntpPacketWords];
        std::memcpy(wire, request, sizeof wire);
        sntpSwapWords(wire);
        (void)::send(socket.get(), wire, sizeof wire, 0);
    }

    int32_t received = sntpReceive(answer, socket.get());
    if (received < 0) {
        return received;
    }
    // One short or unmatched datagram ends the exchange; no second one is awaited.
    if (received < kSntpPacketBytes || !isAnswerTo(request, answer)) {
        return -1;
    }
    // Unsigned wrap-around keeps this right when the NTP seconds restart at 0 in 2036: 0 -
    // 2208988800 gives 2085978496.
    seconds = answer[kTransmitSeconds] - kNtpToUnixSeconds;
    // The fraction counts units of 2^-32 s: 0x80000000 gives 500000000. The product needs 64 bits.
    nanoseconds = static_cast<uint32_t>((uint64_t{answer[kTransmitFraction]} * 1000000000u) >> 32);
    return 0;
}

int32_t sntpGetTime(const std::string& host, uint32_t& seconds, uint32_t& nanoseconds) {
    return sntpGetTimeFrom(host, "ntp", seconds, nanoseconds);
}

int32_t sntpGetTimeAt(const std::string& server, uint32_t& seconds, uint32_t& nanoseconds) {
    // One colon only: an IPv6 address has several and no port.
    size_t colon = server.rfind(':');
    // First and last colon coincide only when there is exactly one: "host:123" splits into "host"
    // and "123".
    if (colon != std::string::npos && server.find(':') == colon) {
        return sntpGetTimeFrom(server.substr(0, colon), server.substr(colon + 1), seconds, nanoseconds);
    }
    return sntpGetTime(server, seconds, nanoseconds);
}
