// Events reach every client, removals above all: a wait delivers what is
// queued before it reports that no device is left, an enumeration drops
// only what it makes redundant, and open waits cost no thread each.

#include "emulator_process.h"
#include "eventually.h"
#include "process_memory.h"
#include "raw_request.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using nerivo::testing::EmulatorProcess;
using nerivo::testing::residentKiB;

constexpr uint32_t kEnumerate = 0xCB202000;
constexpr uint32_t kWait = 0xCB203400;
constexpr uint32_t kRecordSize = 4108;

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

std::vector<uint32_t> enumerate(const EmulatorProcess& emulator, uint64_t token) {
    const auto reply = nerivo::testing::roundTrip(emulator.socketPath(), kEnumerate, {}, 80, token);
    std::vector<uint32_t> ids;
    for (size_t at = 0; at + 4 <= reply.bytes.size(); at += 4) {
        ids.push_back(u32At(reply.bytes, at));
    }
    return ids;
}

// The next event as (type, subject id), or (0, 0) when the wait failed.
std::pair<uint32_t, uint32_t> waitForEvent(const EmulatorProcess& emulator, uint64_t token) {
    const auto reply = nerivo::testing::roundTrip(emulator.socketPath(), kWait, {}, kRecordSize, token);
    if (reply.status != 0 || reply.bytes.size() != kRecordSize) {
        return {0, 0};
    }
    return {u32At(reply.bytes, 4), u32At(reply.bytes, 12)};
}

constexpr uint32_t kRemoval = 3;
constexpr uint32_t kMessage = 1;

TEST(EventDelivery, BackToBackRemovalsBothReachTheClient) {
    EmulatorProcess emulator;
    const uint64_t token = 7;
    ASSERT_EQ(enumerate(emulator, token), (std::vector<uint32_t>{1, 2}));
    emulator.control({{"cmd", "remove"}, {"id", 1}});
    emulator.control({{"cmd", "remove"}, {"id", 2}});
    // The client was busy with the first gone callback: the second removal
    // is still queued when no device is left.
    EXPECT_EQ(waitForEvent(emulator, token), std::make_pair(kRemoval, 1u));
    EXPECT_EQ(waitForEvent(emulator, token), std::make_pair(kRemoval, 2u));
    EXPECT_EQ(waitForEvent(emulator, token), std::make_pair(0u, 0u));  // now: no device
}

TEST(EventDelivery, EnumerationKeepsRemovalsOfDevicesStillGone) {
    EmulatorProcess emulator;
    const uint64_t token = 8;
    ASSERT_EQ(enumerate(emulator, token).size(), 2u);
    emulator.control({{"cmd", "remove"}, {"id", 1}});
    emulator.control({{"cmd", "post_message"}, {"id", 2}, {"text", "still here"}});
    ASSERT_EQ(enumerate(emulator, token), (std::vector<uint32_t>{2}));
    EXPECT_EQ(waitForEvent(emulator, token), std::make_pair(kRemoval, 1u));
    EXPECT_EQ(waitForEvent(emulator, token).first, kMessage);

    // A device that went and came back is listed by the enumeration; its
    // queued removal and arrival would only contradict that.
    emulator.control({{"cmd", "remove"}, {"id", 2}});
    emulator.control({{"cmd", "add"}, {"id", 2}, {"model", "0x4F"}});
    ASSERT_EQ(enumerate(emulator, token), (std::vector<uint32_t>{2}));
    emulator.control({{"cmd", "post_message"}, {"id", 2}, {"text", "back"}});
    EXPECT_EQ(waitForEvent(emulator, token).first, kMessage);
}

// Each wait parks until its event comes, and the next is sent on the same
// connection as soon as the reply is read: a worker still holding the
// readiness of an earlier parking must not take the new wait for a client
// that hung up.
TEST(EventDelivery, BackToBackWaitsOnOneConnectionEachGetTheirEvent) {
    EmulatorProcess emulator({"--workers", "8"});
    const uint64_t token = 9;
    ASSERT_EQ(enumerate(emulator, token).size(), 2u);
    nerivo::platform::UniqueFd connection = nerivo::platform::connectUnixSocket(emulator.socketPath());
    ASSERT_TRUE(connection);
    const nerivo::platform::RequestHeader wait{nerivo::platform::kRequestMagic, kWait, 0, kRecordSize, token};
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(nerivo::platform::writeAll(connection.get(), &wait, sizeof wait)) << i;
        emulator.control({{"cmd", "post_message"}, {"id", 1}, {"text", std::to_string(i)}});
        const auto reply = nerivo::testing::readReply(connection.get());
        ASSERT_EQ(reply.status, 0) << "wait " << i << " ended without its event";
        ASSERT_EQ(u32At(reply.bytes, 4), kMessage) << i;
        ASSERT_EQ(reply.bytes[12], static_cast<uint8_t>(std::to_string(i)[0])) << i;
    }
}

int threadsOf(pid_t pid) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        ++count;
    }
    return count;
}

TEST(EventDelivery, ThousandOpenWaitsCostNoThreadEach) {
    constexpr int kWaits = 1000;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max < kWaits + 100) {
        GTEST_SKIP() << "this system allows too few open files";
    }
    files.rlim_cur = files.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);

    EmulatorProcess emulator;
    const int idle = threadsOf(emulator.pid());
    const long idleMemory = residentKiB(emulator.pid());
    std::vector<nerivo::platform::UniqueFd> waits;
    for (int i = 0; i < kWaits; ++i) {
        ASSERT_EQ(enumerate(emulator, 1000 + i).size(), 2u);  // each client known before the event
        waits.push_back(nerivo::testing::sendRequest(emulator.socketPath(), kWait, {}, kRecordSize, 1000 + i));
        ASSERT_TRUE(waits.back()) << i;
    }
    EXPECT_LE(threadsOf(emulator.pid()), idle + 2);
    EXPECT_LT(residentKiB(emulator.pid()) - idleMemory, 32 * 1024);
    emulator.control({{"cmd", "post_message"}, {"id", 1}, {"text", "to all"}});
    for (int i = 0; i < kWaits; ++i) {
        const auto reply = nerivo::testing::readReply(waits[i].get());
        ASSERT_EQ(reply.status, 0) << i;
        ASSERT_EQ(u32At(reply.bytes, 4), kMessage) << i;
    }
    EXPECT_LE(threadsOf(emulator.pid()), idle + 2);
}

}  // namespace
