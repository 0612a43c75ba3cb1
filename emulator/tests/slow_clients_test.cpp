// Clients that stall halfway through a frame or never read their reply
// cost the others nothing: no worker waits on them.

#include "emulator_process.h"
#include "eventually.h"
#include "raw_request.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <vector>

namespace {

using nerivo::testing::addressed;
using nerivo::testing::EmulatorProcess;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kReadSettings = 0xCB20200C;
constexpr uint32_t kReadGpsOutput = 0xCB203000;

Clock::duration thousandRequests(const EmulatorProcess& emulator) {
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        const auto reply = nerivo::testing::roundTrip(emulator.socketPath(), kReadSettings, addressed(1), 32);
        EXPECT_EQ(reply.status, 0) << i;
        if (reply.status != 0) {
            break;
        }
    }
    return Clock::now() - start;
}

TEST(SlowClients, StalledAndNonReadingClientsLeaveOthersAtNormalSpeed) {
    EmulatorProcess emulator;  // two workers, as by default
    const Clock::duration alone = thousandRequests(emulator);

    // Two clients that send half a header and then nothing.
    std::vector<nerivo::platform::UniqueFd> hostile;
    for (int i = 0; i < 2; ++i) {
        hostile.push_back(nerivo::platform::connectUnixSocket(emulator.socketPath()));
        const uint8_t half[12] = {0x4E, 0x56, 0x58, 0x38};
        ASSERT_TRUE(nerivo::platform::writeAll(hostile.back().get(), half, sizeof half));
    }
    // One that asks for a 4 MiB reply and never reads it.
    constexpr uint32_t kLarge = 4u << 20;
    emulator.control(
        {{"cmd", "fault"}, {"id", 2}, {"code", kReadGpsOutput}, {"kind", "size"}, {"size", kLarge}, {"count", 1}});
    hostile.push_back(nerivo::testing::sendRequest(emulator.socketPath(), kReadGpsOutput, addressed(2), kLarge));
    ASSERT_TRUE(hostile.back());

    const Clock::duration besideThem = thousandRequests(emulator);
    // Before, each stalled client held a worker for ten seconds.
    EXPECT_LT(besideThem, alone * 5 + std::chrono::seconds(3))
        << "alone " << std::chrono::duration<double>(alone).count() << " s, beside stalled clients "
        << std::chrono::duration<double>(besideThem).count() << " s";
}

TEST(SlowClients, StalledSenderAndNonReaderAreCutAtTheirDeadline) {
    // Two seconds for a whole frame and for a whole reply (ten by default).
    EmulatorProcess emulator{{"--client-deadline", "2000"}};
    nerivo::platform::UniqueFd stalled = nerivo::platform::connectUnixSocket(emulator.socketPath());
    const uint8_t half[12] = {0x4E, 0x56, 0x58, 0x38};
    ASSERT_TRUE(nerivo::platform::writeAll(stalled.get(), half, sizeof half));
    constexpr uint32_t kLarge = 4u << 20;
    emulator.control(
        {{"cmd", "fault"}, {"id", 2}, {"code", kReadGpsOutput}, {"kind", "size"}, {"size", kLarge}, {"count", 1}});
    nerivo::platform::UniqueFd nonReader =
        nerivo::testing::sendRequest(emulator.socketPath(), kReadGpsOutput, addressed(2), kLarge);
    ASSERT_TRUE(nonReader);

    // Past the deadline the connection is closed. The stalled sender sees
    // its end of stream; the late reader finds the reply cut short.
    char byte;
    EXPECT_FALSE(nerivo::platform::readAll(stalled.get(), &byte, 1));
    EXPECT_TRUE(nerivo::testing::eventually(
        [&] {
            pollfd watch{nonReader.get(), POLLRDHUP, 0};
            return ::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLRDHUP | POLLHUP)) != 0;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(nerivo::testing::readReply(nonReader.get()).status, -1);
}

}  // namespace
