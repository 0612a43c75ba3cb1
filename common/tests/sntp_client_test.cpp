// The SNTP client against a real NTP server (a private chronyd on loopback)
// and against a scripted responder that gives exact, and faulty, answers.

#include "chrony_server.h"
#include "sntp_client.h"
#include "temp_folder.h"

#include "platform/unique_fd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using nerivo::platform::UniqueFd;
using nerivo::testing::ChronyServer;
using Bytes = std::vector<uint8_t>;

namespace {

// Preset in the output arguments before a call, so a test can tell a value left alone from a
// written one, 0 included.
constexpr uint32_t kUntouched = 77;

// Gives an empty descriptor when the socket cannot be made or bound, so callers check the result.
// Port 0 lets the kernel pick a free port, which portOf reads back.
UniqueFd boundUdpSocket(const char* address, uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (!socket || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        return UniqueFd();
    }
    return socket;
}

uint16_t portOf(int socket) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
}

// Writes big-endian, as NTP sends its fields: 3786825600 is 0xE1B65F80 and becomes E1 B6 5F 80.
// The packet must already hold offset + 4 bytes, since operator[] neither grows nor checks it.
void putWord(Bytes& packet, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        packet[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

// A well-formed server answer to request with the given transmit time.
Bytes answerTo(const Bytes& request, uint32_t seconds, uint32_t fraction) {
    Bytes answer(48, 0);
    answer[0] = 0x24;  // no leap warning, version 4, server mode
    answer[1] = 2;
    // The request's transmit time (bytes 40-47) goes back as the originate time (bytes 24-31);
    // this echo ties an answer to one request. A request shorter than 48 bytes would be read past
    // its end, so serve() filters by size first.
    std::copy(request.begin() + 40, request.begin() + 48, answer.begin() + 24);
    // Receive time, whole seconds only. The transmit time at bytes 40-47 is the one that also
    // carries the fraction.
    putWord(answer, 32, seconds);
    putWord(answer, 40, seconds);
    putWord(answer, 44, fraction);
    return answer;
}

// Answers each request on 127.0.0.2 with what script makes of it (nothing:
// silence). With answerFromElsewhere the answer comes from another address.
class ScriptedResponder {
public:
    using Script = std::function<Bytes(const Bytes& request)>;

    // The thread starts in the body, once all members exist, and only if the main socket was
    // bound. After a failed bind the object is idle, so tests check listening() before they ask.
    explicit ScriptedResponder(Script script, bool answerFromElsewhere = false, uint16_t port = 0)
        : script_(std::move(script)),
          socket_(boundUdpSocket("127.0.0.2", port)),
          elsewhere_(answerFromElsewhere ? boundUdpSocket("127.0.0.3", 0) : UniqueFd()) {
        if (socket_) {
            thread_ = std::thread([this] { serve(); });
        }
    }
    // The join must come before the members go, because serve() uses the sockets, the script and
    // the list. It ends soon after stop_ is set, as poll wakes at least every 20 ms.
    ~ScriptedResponder() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    bool listening() const { return socket_.valid(); }
    std::string service() const { return std::to_string(portOf(socket_.get())); }
    // Returns a copy made under the lock, since the serving thread may append at the same time.
    std::vector<Bytes> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd waiting{socket_.get(), POLLIN, 0};
            // The short timeout lets the loop look at stop_ again when no request arrives.
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            // Larger than the 48 bytes expected, so that an overlong request is recorded with more
            // than 48 bytes instead of being cut to a size that looks right.
            Bytes request(512);
            sockaddr_in client{};
            socklen_t size = sizeof client;
            ssize_t n = ::recvfrom(socket_.get(), request.data(), request.size(), 0,
                                   reinterpret_cast<sockaddr*>(&client), &size);
            if (n < 0) {
                continue;
            }
            request.resize(static_cast<size_t>(n));
            {
                // Recorded before the answer is sent, so a client that has its answer will find
                // its request in requests(). The lock is released before the script runs.
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            // Requests of another size are recorded but not answered; the scripts may therefore
            // index up to byte 47.
            Bytes answer = request.size() == 48 ? script_(request) : Bytes();
            if (!answer.empty()) {
                int from = elsewhere_ ? elsewhere_.get() : socket_.get();
                ::sendto(from, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&client), size);
            }
        }
    }

    Script script_;
    UniqueFd socket_;
    UniqueFd elsewhere_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

struct Outcome {
    int32_t result;
    uint32_t seconds = kUntouched;
    uint32_t nanoseconds = kUntouched;
    std::string standardOutput;
    std::chrono::milliseconds waited;
};

// Makes one blocking call to the client and gathers all its visible effects. Standard output is
// captured because the client reports a timeout there, and the steady clock keeps the measured
// wait free of system time changes.
Outcome askResponder(const ScriptedResponder& responder) {
    Outcome outcome{};
    outcome.seconds = outcome.nanoseconds = kUntouched;
    ::testing::internal::CaptureStdout();
    auto begin = std::chrono::steady_clock::now();
    outcome.result = sntpGetTimeFrom("127.0.0.2", responder.service(), outcome.seconds, outcome.nanoseconds);
    outcome.waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    outcome.standardOutput = ::testing::internal::GetCapturedStdout();
    return outcome;
}

// Unix seconds are NTP seconds minus 2208988800, modulo 2^32: 3786825600 gives 1577836800, and 1
// wraps to 2085978497. Nanoseconds are fraction * 10^9 / 2^32, rounded down: 5 gives 1.16, so 1,
// while 4 would give 0.93, so 0. Rounding up would turn 0xFFFFFFFF into a full second.
TEST(SntpScripted, AnswersAreConvertedExactly) {
    struct Case {
        const char* what;
        uint32_t seconds;
        uint32_t fraction;
        uint32_t expectedSeconds;
        uint32_t expectedNanoseconds;
    };
    const Case cases[] = {
        {"1 January 2020, half a second", 3786825600u, 0x80000000u, 1577836800u, 500000000u},
        {"fraction 0", 3786825600u, 0, 1577836800u, 0},
        {"largest fraction stays below a second", 3786825600u, 0xFFFFFFFFu, 1577836800u, 999999999u},
        {"smallest fraction that reaches a nanosecond", 3786825600u, 5, 1577836800u, 1},
        {"the epoch itself", 2208988800u, 0x40000000u, 0, 250000000u},
        {"NTP era wrap: 32-bit Unix seconds", 0x00000001u, 0, 2085978497u, 0},
    };
    for (const Case& c : cases) {
        // A fresh responder for each case; the script may hold c by reference because the
        // responder is joined before the iteration ends.
        ScriptedResponder responder([&](const Bytes& request) { return answerTo(request, c.seconds, c.fraction); });
        ASSERT_TRUE(responder.listening());
        Outcome outcome = askResponder(responder);
        EXPECT_EQ(outcome.result, 0) << c.what;
        EXPECT_EQ(outcome.seconds, c.expectedSeconds) << c.what;
        EXPECT_EQ(outcome.nanoseconds, c.expectedNanoseconds) << c.what;
        EXPECT_EQ(outcome.standardOutput, "") << c.what;
    }
}

TEST(SntpScripted, RequestOnTheWire) {
    ScriptedResponder responder([](const Bytes& request) { return answerTo(request, 3786825600u, 0); });
    ASSERT_TRUE(responder.listening());
    ASSERT_EQ(askResponder(responder).result, 0);
    ASSERT_EQ(askResponder(responder).result, 0);
    std::vector<Bytes> requests = responder.requests();
    // Must stop the test on failure, as both elements are indexed below.
    ASSERT_EQ(requests.size(), 2u);
    for (const Bytes& request : requests) {
        ASSERT_EQ(request.size(), 48u);
        // 0xDB is 11 011 011 in bits: leap indicator 3 (clock not synchronised), version 3, mode 3
        // (client). Stratum 0, poll exponent 10 and precision 0 follow. The extra parentheses keep
        // the commas in braces from splitting the macro's arguments.
        EXPECT_EQ((Bytes{request.begin(), request.begin() + 4}), (Bytes{0xDB, 0x00, 0x0A, 0x00}));
        EXPECT_EQ(Bytes(request.begin() + 4, request.begin() + 40), Bytes(36, 0));
    }
    // Each request carries its own transmit time, for the answer to echo.
    EXPECT_NE(Bytes(requests[0].begin() + 40, requests[0].end()), Bytes(requests[1].begin() + 40, requests[1].end()));
    // An all-zero transmit time would give the echo check nothing to recognise.
    EXPECT_NE(Bytes(requests[0].begin() + 40, requests[0].end()), Bytes(8, 0));
}

// Every script answers from the right address and spoils one thing, so each case tests one check.
// The client must return -1 and leave both outputs as they were.
TEST(SntpScripted, AnswersThatAreNotForUsGiveMinusOne) {
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes&)> script;
    };
    auto good = [](const Bytes& request) { return answerTo(request, 3786825600u, 0x80000000u); };
    const Case cases[] = {
        {"short datagram",
         [&](const Bytes& request) {
             Bytes answer = good(request);
             // One byte less than the 48-byte header.
             answer.resize(47);
             return answer;
         }},
        {"wrong originate",
         [&](const Bytes& request) {
             Bytes answer = good(request);
             // Flips the lowest bit in the last byte of the echoed time, the smallest possible
             // mismatch.
             answer[31] ^= 1;
             return answer;
         }},
        {"client mode",
         [&](const Bytes& request) {
             Bytes answer = good(request);
             // Still version 4, but the low three bits now say mode 3, client, instead of mode 4,
             // server.
             answer[0] = 0x23;
             return answer;
         }},
        {"zero transmit time", [](const Bytes& request) { return answerTo(request, 0, 0); }},
    };
    for (const Case& c : cases) {
        ScriptedResponder responder(c.script);
        ASSERT_TRUE(responder.listening());
        Outcome outcome = askResponder(responder);
        EXPECT_EQ(outcome.result, -1) << c.what;
        EXPECT_EQ(outcome.seconds, kUntouched) << c.what;
        EXPECT_EQ(outcome.nanoseconds, kUntouched) << c.what;
    }
}

TEST(SntpScripted, LongerAnswerIsReadAsItsFirst48Bytes) {
    ScriptedResponder responder([](const Bytes& request) {
        Bytes answer = answerTo(request, 3786825600u, 0x80000000u);
        // Adds 20 bytes with a non-zero filler, so reading the time from the wrong end of the
        // datagram would change the result.
        answer.resize(68, 0xEE);  // an extension field after the header
        return answer;
    });
    ASSERT_TRUE(responder.listening());
    Outcome outcome = askResponder(responder);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.seconds, 1577836800u);
    EXPECT_EQ(outcome.nanoseconds, 500000000u);
}

// An answer from a stranger must count as no answer at all: the same message, result and wait as
// for silence.
TEST(SntpScripted, SilenceAndStrangersTimeOut) {
    struct Case {
        const char* what;
        bool answerFromElsewhere;
        bool answer;
    };
    const Case cases[] = {
        {"silence", false, false},
        {"an answer from another address", true, true},
    };
    for (const Case& c : cases) {
        ScriptedResponder responder(
            [&](const Bytes& request) { return c.answer ? answerTo(request, 3786825600u, 0) : Bytes(); },
            c.answerFromElsewhere);
        ASSERT_TRUE(responder.listening());
        Outcome outcome = askResponder(responder);
        EXPECT_EQ(outcome.result, -1) << c.what;
        EXPECT_EQ(outcome.standardOutput, "Timeout..\n") << c.what;
        // Only a lower bound, so a slow machine cannot fail it; it shows that the client really
        // waited instead of giving up at once.
        EXPECT_GE(outcome.waited.count(), 190) << c.what;
        EXPECT_EQ(outcome.seconds, kUntouched) << c.what;
        // One request in total: the client does not retry by itself.
        EXPECT_EQ(responder.requests().size(), 1u) << c.what;
    }
}

TEST(SntpScripted, PublicCallUsesTheNtpService) {
    ScriptedResponder responder([](const Bytes& request) { return answerTo(request, 3786825600u, 0); }, false, 123);
    // Ports below 1024 often need privileges, and a local time server may hold this one, so a
    // failed bind skips the test.
    if (!responder.listening()) {
        GTEST_SKIP() << "port 123 cannot be bound here";
    }
    uint32_t seconds = kUntouched;
    uint32_t nanoseconds = kUntouched;
    EXPECT_EQ(sntpGetTime("127.0.0.2", seconds, nanoseconds), 0);
    EXPECT_EQ(seconds, 1577836800u);
}

// Words 0-3 are the header fields before the timestamps and must stay as they are. Expecting ntohl
// keeps the test valid on either byte order: on a little-endian machine word 4 turns from
// 0x01020308 into 0x08030201.
TEST(SntpSwapWords, SwapsOnlyTheTimestamps) {
    uint32_t packet[kSntpPacketWords];
    for (int i = 0; i < kSntpPacketWords; ++i) {
        packet[i] = 0x01020304u + static_cast<uint32_t>(i);
    }
    sntpSwapWords(packet);
    for (int i = 0; i < kSntpPacketWords; ++i) {
        uint32_t original = 0x01020304u + static_cast<uint32_t>(i);
        EXPECT_EQ(packet[i], i < 4 ? original : ntohl(original)) << "word " << i;
    }
}

TEST(SntpChrony, TimeOfARealServerMatchesTheSystemClock) {
    if (!ChronyServer::available()) {
        GTEST_SKIP() << ChronyServer::path() << " is not installed (scripts/setup-deps installs chrony)";
    }
    ChronyServer chrony;
    uint32_t seconds = 0;
    uint32_t nanoseconds = 0;
    ::testing::internal::CaptureStdout();  // "Timeout.." while it starts
    bool serving = chrony.waitUntilServing(seconds, nanoseconds);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(serving) << chrony.output();

    // The system clock is read just before and just after the call, so the served time must lie
    // between the two readings, give or take one second.
    timespec before{};
    ::clock_gettime(CLOCK_REALTIME, &before);
    ASSERT_EQ(sntpGetTimeFrom("127.0.0.1", chrony.port(), seconds, nanoseconds), 0);
    timespec after{};
    ::clock_gettime(CLOCK_REALTIME, &after);

    // The int64_t parameters widen the 32-bit seconds before the multiplication, which would
    // overflow otherwise.
    auto toNanoseconds = [](int64_t s, int64_t ns) { return s * 1000000000 + ns; };
    int64_t served = toNanoseconds(seconds, nanoseconds);
    EXPECT_LT(nanoseconds, 1000000000u);
    EXPECT_GE(served, toNanoseconds(before.tv_sec, before.tv_nsec) - 1000000000);
    EXPECT_LE(served, toNanoseconds(after.tv_sec, after.tv_nsec) + 1000000000);
}

}  // namespace
