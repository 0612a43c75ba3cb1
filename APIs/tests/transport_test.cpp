// The transport against a real emulator process: framing, the three kinds
// of outcome, enumeration, the model table and the event wait.

#include "emulator_process.h"
#include "byte_codec.h"
#include "request_codes.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

using nerivo::testing::EmulatorProcess;
using namespace nerivo::detail;

namespace {

// Drives the transport functions directly, below the public calls, and checks what they send and
// how they turn replies into results. Tests with this fixture use control() to change devices,
// plant faults or post events, and mark() with requests() to see what reached the emulator. A
// request returns its reply's byte count or a negative code, which readRule and commandRule then
// reduce to a caller's result. The event wait runs on a second thread, because it blocks until an
// event comes or an interrupt is triggered.
class TransportTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so removed devices and planted faults do not
    // reach the next one.
    EmulatorProcess emulator;
};

// Uses TEST rather than the fixture, so that no emulator is started and the path set here leads
// nowhere.
TEST(TransportWithoutDevice, AbsentControlDeviceGivesMinusOneAndEmptyLists) {
    ::setenv("NERIVO_CONTROL_DEVICE", "/nonexistent/nerivo/VX8Control", 1);
    uint8_t reply[12];
    EXPECT_EQ(sendControlRequest(1, code::ReadVersions, nullptr, 0, reply, sizeof reply), kTransportCannotOpen);
    EXPECT_TRUE(enumerateDeviceIds().empty());
    uint8_t record[4108];
    // The wait has its own code for a missing control device, distinct from the Unsupported it
    // returns when the control device is there but has no devices.
    EXPECT_EQ(waitForDeviceEvent(record), NerivoAPIRet_CannotOpenFile);
    EXPECT_EQ(queryHardwareModel(1), NerivoAPIDeviceType_None);
}

TEST_F(TransportTest, RequestCarriesIdThenPayload) {
    const uint8_t payload[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    emulator.mark();
    EXPECT_EQ(sendControlRequest(2, code::DiskDumpFileCount, payload, 4, nullptr, 0), 0);
    // A payload pointer with length 0 sends the id alone.
    EXPECT_EQ(sendControlRequest(2, code::SaveSettings, payload, 0, nullptr, 0), 0);
    auto log = emulator.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["id"], 2);
    EXPECT_EQ(log[0]["input"], "aabbccdd");
    // A null reply buffer goes out as capacity 0.
    EXPECT_EQ(log[0]["capacity"], 0);
    EXPECT_EQ(log[1]["input"], "");
}

TEST_F(TransportTest, OutcomeTable) {
    struct Case {
        const char* fault;  // null: none
        uint32_t size;
        int32_t expected;
    };
    // The return value is the number of bytes received, so success is 12 here and not 0; a short
    // reply is not turned into a failure at this level.
    const Case cases[] = {
        {nullptr, 0, 12},    // the full reply
        {"fail", 0, -2},     // the driver fails the request
        {"size", 5, 5},      // a short reply comes back as its byte count
        {"empty", 0, 0},     // nothing returned
    };
    for (const Case& c : cases) {
        if (c.fault) {
            emulator.control({{"cmd", "fault"}, {"id", 1}, {"code", code::ReadVersions}, {"kind", c.fault},
                              {"size", c.size}});
        }
        uint8_t reply[12] = {};
        EXPECT_EQ(sendControlRequest(1, code::ReadVersions, nullptr, 0, reply, sizeof reply), c.expected)
            << (c.fault ? c.fault : "none");
    }
    // For reads, a full reply and an empty one both give 0, so the result alone does not show that
    // data came. A partial count and a negative code pass through unchanged.
    EXPECT_EQ(readRule(12, 12), 0);
    EXPECT_EQ(readRule(0, 12), 0);
    EXPECT_EQ(readRule(5, 12), 5);
    EXPECT_EQ(readRule(-2, 12), -2);
    // For commands 0 is the success value; both a driver failure and an unexpected byte count
    // become -1.
    EXPECT_EQ(commandRule(0), 0);
    EXPECT_EQ(commandRule(-2), -1);
    EXPECT_EQ(commandRule(3), -1);
}

TEST_F(TransportTest, UnknownIdOrWrongSizesFailTheRequest) {
    uint8_t reply[32];
    EXPECT_EQ(sendControlRequest(99, code::ReadSettings, nullptr, 0, reply, 32), kTransportFailed);
    EXPECT_EQ(sendControlRequest(1, code::ReadSettings, nullptr, 0, reply, 31), kTransportFailed);
    EXPECT_EQ(sendControlRequest(1, code::WriteSettings, reply, 31, nullptr, 0), kTransportFailed);
    EXPECT_EQ(sendControlRequest(1, 0xCB2027FCu, nullptr, 0, nullptr, 0), kTransportFailed);
    // The same request with the right id and all 32 bytes succeeds, which shows that the id and
    // the sizes caused the failures above.
    EXPECT_EQ(sendControlRequest(1, code::ReadSettings, nullptr, 0, reply, 32), 32);
}

TEST_F(TransportTest, EnumerationSendsNoInputAndReadsWholeWords) {
    emulator.mark();
    EXPECT_EQ(enumerateDeviceIds(), (std::vector<uint32_t>{1, 2}));
    auto log = emulator.requests(code::EnumerateDevices);
    ASSERT_EQ(log.size(), 1u);
    // Enumeration is not addressed to a device, so not even the id that other requests start with
    // is sent.
    EXPECT_TRUE(log[0]["id"].is_null());
    // Room for 20 ids of four bytes.
    EXPECT_EQ(log[0]["capacity"], 80);

    // Six bytes hold one whole id and half of another; the half is dropped, leaving device 1.
    emulator.control({{"cmd", "fault"}, {"code", code::EnumerateDevices}, {"kind", "size"}, {"size", 6}});
    EXPECT_EQ(enumerateDeviceIds(), (std::vector<uint32_t>{1}));
    emulator.control({{"cmd", "fault"}, {"code", code::EnumerateDevices}, {"kind", "fail"}});
    // A failed enumeration looks the same to the caller as a system without devices.
    EXPECT_TRUE(enumerateDeviceIds().empty());
}

TEST_F(TransportTest, ModelCodeTable) {
    // Codes outside the known ones, such as 0x00 and 0xFF, give type 2 rather than None.
    const std::pair<uint8_t, NerivoAPIDeviceType> table[] = {
        {0x10, 9}, {0x11, 8}, {0x12, 10}, {0x13, 7}, {0x14, 12}, {0x15, 14}, {0x4A, 1},
        {0x4B, 3}, {0x4C, 4}, {0x4D, 5},  {0x4E, 6}, {0x50, 13}, {0x00, 2},  {0xFF, 2},
    };
    for (auto [model, type] : table) {
        // The cast makes the stream print a number; a uint8_t would come out as a character.
        EXPECT_EQ(modelCodeToDeviceType(1, model), type) << std::hex << int(model);
    }
    // The X family is told apart by its timing status (0xFE: no receiver).
    emulator.control({{"cmd", "set"}, {"id", 1}, {"timing", "fe" + std::string(36, '0')}});
    EXPECT_EQ(modelCodeToDeviceType(1, 0x4F), 11);
    emulator.control({{"cmd", "set"}, {"id", 1}, {"timing", "01" + std::string(36, '0')}});
    EXPECT_EQ(modelCodeToDeviceType(1, 0x4F), 12);
    emulator.control({{"cmd", "fault"}, {"id", 1}, {"code", code::ReadTimingStatus}, {"kind", "fail"}});
    // When the status cannot be read, in whole or in part, the device counts as one without a
    // receiver.
    EXPECT_EQ(modelCodeToDeviceType(1, 0x4F), 11);
    emulator.control({{"cmd", "fault"}, {"id", 1}, {"code", code::ReadTimingStatus}, {"kind", "size"}, {"size", 4}});
    EXPECT_EQ(modelCodeToDeviceType(1, 0x4F), 11);
    emulator.control({{"cmd", "fault"}, {"id", 1}, {"code", code::ReadTimingStatus}, {"kind", "empty"}});
    // An empty reply is not an error, in line with readRule, and so gives type 12, unlike the
    // failed and short ones.
    EXPECT_EQ(modelCodeToDeviceType(1, 0x4F), 12);
}

TEST_F(TransportTest, HardwareModelQuery) {
    EXPECT_EQ(queryHardwareModel(1), 5);
    EXPECT_EQ(queryHardwareModel(2), 12);
    emulator.control({{"cmd", "fault"}, {"id", 1}, {"code", code::ReadModel}, {"kind", "empty"}});
    // For the model an empty reply does mean None, the same result as for an unknown id.
    EXPECT_EQ(queryHardwareModel(1), NerivoAPIDeviceType_None);
    EXPECT_EQ(queryHardwareModel(7), NerivoAPIDeviceType_None);
}

TEST_F(TransportTest, EventWaitBlocksDeliversAndBreaks) {
    uint8_t record[4108];
    // Register this process's queue, then deliver an event posted later.
    enumerateDeviceIds();
    // The explicit launch policy forces a thread; a deferred task would not start until get(), and
    // wait_for would report deferred instead of timeout.
    auto waiting = std::async(std::launch::async, [&] { return waitForDeviceEvent(record); });
    // Still waiting after 200 ms shows that the call blocks while there is no event.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    emulator.control({{"cmd", "post_disk_dump"}, {"id", 2}, {"running", true}, {"status", 8}});
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
    // The record holds little-endian words: the device id at 0, the running flag at 12 and the
    // posted status at 16.
    EXPECT_EQ(loadLE<uint32_t>(record + 0), 2u);
    EXPECT_EQ(loadLE<uint32_t>(record + 4), 4u);
    EXPECT_EQ(loadLE<uint32_t>(record + 12), 1u);
    EXPECT_EQ(loadLE<uint32_t>(record + 16), 8u);

    WaitInterrupt interrupt;
    auto blocked = std::async(std::launch::async, [&] { return waitForDeviceEvent(record, &interrupt); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Triggered from this thread while the other one is blocked; no event is posted, so only the
    // interrupt can end the wait.
    interrupt.trigger();
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(blocked.get(), NerivoAPIRet_Unsupported);
    // Once triggered, a new wait fails at once until reset.
    EXPECT_EQ(waitForDeviceEvent(record, &interrupt), NerivoAPIRet_Unsupported);
}

TEST_F(TransportTest, EventWaitFailsAtOnceWithoutDevices) {
    // Both starting devices must go: the wait fails at once only when there is none left that
    // could send an event.
    emulator.control({{"cmd", "remove"}, {"id", 1}});
    emulator.control({{"cmd", "remove"}, {"id", 2}});
    uint8_t record[4108];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForDeviceEvent(record), NerivoAPIRet_Unsupported);
    // A wait that blocked would block for good; a loaded machine is slow.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
