// Traffic statistics in both layouts: block order and speed factors by
// capability, durations, totals, the two tail requests, and the live
// counters of the emulator's traffic.

#include "byte_codec.h"
#include "library_fixture.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using nerivo::testing::hex;
using nerivo::testing::LibraryTest;
namespace code = nerivo::detail::code;

namespace {

// Builds a reply as consecutive 64-bit little-endian words, independent of the host's byte order.
std::vector<uint8_t> leWords(const std::vector<uint64_t>& words) {
    std::vector<uint8_t> bytes(8 * words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        nerivo::detail::storeLE<uint64_t>(bytes.data() + 8 * i, words[i]);
    }
    return bytes;
}

// The last word of a layout-1 reply must equal this value, or the library rejects the reply.
constexpr uint64_t kSignature = 0x0D0C0B0A03020100ull;
constexpr uint64_t kOneSecondTicks = 50000000;

// A layout-1 reply: the first block's eight words, the second block's ten
// times as large, then link-up, link-down, interval and signature words.
std::vector<uint8_t> layout1Reply(uint64_t linkUp, uint64_t linkDown, uint64_t interval,
                                  uint64_t signature = kSignature) {
    // The second block is ten times the first, so swapped ports show up in each counter. Which
    // port the first block belongs to depends on the device.
    return leWords({
        1000, 1, 2, 3, 4, 5, 6, 7,          // bytes, <64, 64-1518, >1518, CRC, jabber, collisions, dropped
        10000, 10, 20, 30, 40, 50, 60, 70,  // the same for the second block
        linkUp, linkDown, interval, signature,
    });
}

class StatisticsTest : public LibraryTest {
protected:
    // Replaces the emulator's answer to one request code of one device. The answer stays in place
    // for later calls, so a test can set it once before a loop.
    void setReply(uint32_t id, uint32_t requestCode, const std::vector<uint8_t>& bytes) {
        emulator().control({{"cmd", "set_reply"}, {"id", id}, {"code", requestCode}, {"hex", hex(bytes)}});
    }
    // The device-wide values: software drops 77, bogus bytes 88, packets 99.
    void setTails(uint32_t id) {
        setReply(id, code::ReadSoftwareDropped, leWords({77}));
        setReply(id, code::ReadStatisticsTail, leWords({88, 99}));
    }
    // Lists the codes in the order they were sent since the last mark(), so a test calls mark()
    // right before the library call it examines.
    std::vector<uint32_t> requestCodes() {
        std::vector<uint32_t> codes;
        for (const auto& entry : emulator().requests()) {
            codes.push_back(entry["code"].get<uint32_t>());
        }
        return codes;
    }
};

// Checks one port against a block of layout1Reply, where scale is 1 for the first block and 10 for
// the second. Valid packets are the three size classes, 1 + 2 + 3 = 6. Invalid ones are CRC
// errors, jabber and collisions, 4 + 5 + 6 = 15. Hardware drops enter neither total.
void expectBlock(const NerivoAPIPortStatistics& port, uint64_t scale, uint64_t maximumBytes) {
    EXPECT_EQ(port.bytes, 1000 * scale);
    EXPECT_EQ(port.less_than_64, 1 * scale);
    EXPECT_EQ(port.between_64_and_1518, 2 * scale);
    EXPECT_EQ(port.more_than_1518, 3 * scale);
    EXPECT_EQ(port.crc_error, 4 * scale);
    EXPECT_EQ(port.jabber, 5 * scale);
    EXPECT_EQ(port.collision, 6 * scale);
    EXPECT_EQ(port.hardware_dropped_packets, 7 * scale);
    EXPECT_EQ(port.total_valid, 6 * scale);
    EXPECT_EQ(port.total_invalid, 15 * scale);
    EXPECT_EQ(port.maximum_bytes, maximumBytes);
}

TEST_F(StatisticsTest, SpanDeviceKeepsBlockOrderAndScalesBySpeedCode) {
    struct Case {
        uint8_t speedByte;
        uint64_t maximumA;
        uint64_t maximumB;
    };
    // Port A from bits 0-1, port B from bits 4-5: 00 1 Gb/s, 10 100 Mb/s,
    // 11 and 01 10 Mb/s.
    const Case cases[] = {
        {0x00, 125000000, 125000000},
        {0x32, 12500000, 1250000},
        {0x23, 1250000, 12500000},
        {0x11, 1250000, 1250000},
    };
    // Durations are divided by 50000 ticks, which makes them milliseconds: 100000 gives 2, while
    // 49999 is cut to 0 and not rounded up.
    setReply(1, code::ReadStatistics1, layout1Reply(100000, 49999, kOneSecondTicks));
    setTails(1);
    for (const Case& c : cases) {
        emulator().control({{"cmd", "set"}, {"id", 1}, {"link_speed_byte", c.speedByte}});
        // Placed after the control commands and before the call, so the request list below holds
        // this call's traffic alone.
        emulator().mark();
        NerivoAPIStatistics statistics{};
        ASSERT_EQ(NerivoAPIGetStatistics(1, &statistics), 0);
        SCOPED_TRACE(testing::Message() << "speed byte " << int(c.speedByte));
        EXPECT_EQ(statistics.layout, 1u);
        expectBlock(statistics.data.v1.portA, 1, c.maximumA);
        expectBlock(statistics.data.v1.portB, 10, c.maximumB);
        EXPECT_EQ(statistics.data.v1.linkUpDuration, 2u);
        EXPECT_EQ(statistics.data.v1.lastLinkDownDuration, 0u);
        EXPECT_EQ(statistics.softwareDroppedPackets, 77u);
        EXPECT_EQ(statistics.data.v1.bogusBytes, 88u);
        EXPECT_EQ(statistics.data.v1.totalPackets, 99u);
        EXPECT_GT(statistics.tickCount, 0u);
        // The order is part of the expectation: the speed byte is read before the two tail
        // requests.
        EXPECT_EQ(requestCodes(), (std::vector<uint32_t>{code::ReadStatistics1, code::ReadLinkSpeedByte,
                                                         code::ReadSoftwareDropped, code::ReadStatisticsTail}));
        for (const auto& entry : emulator().requests()) {
            EXPECT_EQ(entry["input"], "");
        }
    }
}

TEST_F(StatisticsTest, OlderModelReportsPortBFirstAtUnitFactor) {
    const uint32_t id = plugDevice({{"model", "0x4B"}});  // type 3, mask 0x8113
    // 150000 and 100000 ticks become 3 and 2 ms, the same division as for the newer layout-1
    // devices.
    setReply(id, code::ReadStatistics1, layout1Reply(150000, 100000, 12345678));
    setTails(id);
    emulator().mark();
    NerivoAPIStatistics statistics{};
    ASSERT_EQ(NerivoAPIGetStatistics(id, &statistics), 0);
    // interval x 0.025 in single precision: 308641.95.. -> 308641.9375 -> 308641
    expectBlock(statistics.data.v1.portB, 1, 308641);
    expectBlock(statistics.data.v1.portA, 10, 308641);
    EXPECT_EQ(statistics.data.v1.linkUpDuration, 3u);
    EXPECT_EQ(statistics.data.v1.lastLinkDownDuration, 2u);
    // No speed byte for a device without the span or basic-link bit.
    EXPECT_EQ(requestCodes(), (std::vector<uint32_t>{code::ReadStatistics1, code::ReadSoftwareDropped,
                                                     code::ReadStatisticsTail}));
}

TEST_F(StatisticsTest, BasicLinkModelReadsTheSpeedByte) {
    const uint32_t id = plugDevice({{"model", "0x50"}, {"link_speed_byte", "0x20"}});  // type 13, 0x2000
    setReply(id, code::ReadStatistics1, layout1Reply(0, 0, kOneSecondTicks));
    NerivoAPIStatistics statistics{};
    ASSERT_EQ(NerivoAPIGetStatistics(id, &statistics), 0);
    // Port A keeps the first block here, as on the span device. 0x20 leaves bits 0-1 at 00, so
    // port A runs at 1 Gb/s, and puts 10 in bits 4-5, so port B runs at 100 Mb/s.
    expectBlock(statistics.data.v1.portA, 1, 125000000);
    expectBlock(statistics.data.v1.portB, 10, 12500000);
}

TEST_F(StatisticsTest, UnreadableSpeedByteCountsAsGigabit) {
    setReply(1, code::ReadStatistics1, layout1Reply(0, 0, kOneSecondTicks));
    // If this byte were read, both ports would count as 10 Mb/s and report 1250000. The expected
    // 125000000 therefore proves the fallback, and the call still returns success.
    emulator().control({{"cmd", "set"}, {"id", 1}, {"link_speed_byte", "0x33"}});
    emulator().control({{"cmd", "fault"}, {"id", 1}, {"code", code::ReadLinkSpeedByte}, {"kind", "fail"}});
    NerivoAPIStatistics statistics{};
    ASSERT_EQ(NerivoAPIGetStatistics(1, &statistics), 0);
    EXPECT_EQ(statistics.data.v1.portA.maximum_bytes, 125000000u);
    EXPECT_EQ(statistics.data.v1.portB.maximum_bytes, 125000000u);
}

TEST_F(StatisticsTest, HugeIntervalSaturatesMaximumBytes) {
    setReply(1, code::ReadStatistics1, layout1Reply(0, 0, UINT64_MAX));
    // Port A gets factor 100 and port B factor 1, so one reply covers both the saturated and the
    // unsaturated result.
    emulator().control({{"cmd", "set"}, {"id", 1}, {"link_speed_byte", "0x30"}});
    NerivoAPIStatistics statistics{};
    ASSERT_EQ(NerivoAPIGetStatistics(1, &statistics), 0);
    EXPECT_EQ(statistics.data.v1.portA.maximum_bytes, UINT64_MAX);             // x 100: past 2^64
    EXPECT_EQ(statistics.data.v1.portB.maximum_bytes, 461168608714686464ull);  // x 1: 2^64 x 0.025f in float
}

TEST_F(StatisticsTest, WrongSignatureFailsAfterSettingTheLayout) {
    // Tries a cleared word and a near miss, so that a check for nonzero or for part of the word
    // would not pass.
    for (uint64_t signature : {uint64_t{0}, kSignature + 1}) {
        setReply(1, code::ReadStatistics1, layout1Reply(100000, 0, kOneSecondTicks, signature));
        emulator().mark();
        NerivoAPIStatistics statistics{};
        EXPECT_EQ(NerivoAPIGetStatistics(1, &statistics), NerivoAPIRet_Failure);
        EXPECT_EQ(statistics.layout, 1u);
        // The counters must stay at the caller's zeros: a rejected reply may not leave partial
        // values behind.
        EXPECT_EQ(statistics.data.v1.portA.bytes, 0u);
        EXPECT_EQ(statistics.data.v1.linkUpDuration, 0u);
        // The speed byte is requested even though the reply is rejected, but the two tail requests
        // are not sent.
        EXPECT_EQ(requestCodes(), (std::vector<uint32_t>{code::ReadStatistics1, code::ReadLinkSpeedByte}));
    }
}

TEST_F(StatisticsTest, TransportOutcomes) {
    struct Case {
        // The request to disturb, the kind of fault and its reply size, then the expected return
        // value and how far the record should be filled. Stages before the fault keep their
        // values, later ones stay zero.
        uint32_t requestCode;
        const char* fault;
        uint32_t size;
        NerivoAPIRet expected;
        bool blocksFilled;
        bool droppedFilled;
    };
    // A failed transfer returns -2, while a reply of the wrong size returns the number of bytes
    // received, such as 100 or 4. The empty tail reply therefore returns 0, which callers cannot
    // tell from success.
    const Case cases[] = {
        {code::ReadStatistics1, "fail", 0, -2, false, false},
        {code::ReadStatistics1, "size", 100, 100, false, false},
        {code::ReadSoftwareDropped, "fail", 0, -2, true, false},
        {code::ReadSoftwareDropped, "size", 4, 4, true, false},
        {code::ReadStatisticsTail, "fail", 0, -2, true, true},
        {code::ReadStatisticsTail, "empty", 0, 0, true, true},  // 0 bytes: success, zero values
    };
    setReply(1, code::ReadStatistics1, layout1Reply(100000, 0, kOneSecondTicks));
    setTails(1);
    for (const Case& c : cases) {
        // A fault must not outlast its case: a lingering one on the first request would leave the
        // counter blocks of later cases empty.
        emulator().control(
            {{"cmd", "fault"}, {"id", 1}, {"code", c.requestCode}, {"kind", c.fault}, {"size", c.size}});
        NerivoAPIStatistics statistics{};
        SCOPED_TRACE(testing::Message() << std::hex << c.requestCode << " " << c.fault);
        EXPECT_EQ(NerivoAPIGetStatistics(1, &statistics), c.expected);
        EXPECT_EQ(statistics.layout, 1u);
        EXPECT_EQ(statistics.data.v1.portA.bytes, c.blocksFilled ? 1000u : 0u);
        EXPECT_EQ(statistics.softwareDroppedPackets, c.droppedFilled ? 77u : 0u);
        // Zero in all cases, since the packet total comes with the last request and that one is
        // either disturbed or not reached.
        EXPECT_EQ(statistics.data.v1.totalPackets, 0u);
    }
}

TEST_F(StatisticsTest, RefusalsSendNothing) {
    const uint32_t noStatistics = plugDevice({{"model", "0x4A"}});  // type 1: neither layout
    emulator().mark();
    NerivoAPIStatistics statistics{};
    EXPECT_EQ(NerivoAPIGetStatistics(noStatistics, &statistics), NerivoAPIRet_Unsupported);
    EXPECT_EQ(NerivoAPIGetStatistics(42, &statistics), NerivoAPIRet_NoDevice);
    // Both refusals come before the layout is written, unlike a bad signature, which leaves layout
    // at 1.
    EXPECT_EQ(statistics.layout, 0u);
    EXPECT_TRUE(emulator().requests().empty());
}

TEST_F(StatisticsTest, CounterLayoutCopiesValuesAndLeavesTheRestAlone) {
    std::vector<uint64_t> values;
    for (uint64_t i = 0; i < 16; ++i) {
        // Gives each counter a different value in which all eight bytes matter, so a mixed-up
        // index or a truncated copy is noticed.
        values.push_back(0x0101010101010101ull * i + 5);
    }
    setReply(2, code::ReadStatistics2, leWords(values));
    setTails(2);
    emulator().mark();
    NerivoAPIStatistics statistics;
    // A nonzero fill makes untouched bytes recognisable. With a zeroed record, a library that
    // cleared the rest would go unnoticed.
    std::memset(&statistics, 0xAB, sizeof statistics);
    ASSERT_EQ(NerivoAPIGetStatistics(2, &statistics), 0);
    EXPECT_EQ(statistics.layout, 2u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(statistics.data.v2.counters[i], values[i]) << i;
    }
    EXPECT_EQ(statistics.softwareDroppedPackets, 77u);
    EXPECT_EQ(statistics.data.v2.bogusBytes, 88u);
    EXPECT_EQ(statistics.data.v2.totalPackets, 99u);
    // Beyond the layout-2 members the record is as the caller left it.
    const auto* tail = reinterpret_cast<const uint8_t*>(&statistics.data.v2 + 1);
    const auto* end = reinterpret_cast<const uint8_t*>(&statistics + 1);
    for (const uint8_t* byte = tail; byte < end; ++byte) {
        ASSERT_EQ(*byte, 0xAB);
    }
    // No speed byte is requested, because this layout has no per-port maximum to derive from it.
    EXPECT_EQ(requestCodes(), (std::vector<uint32_t>{code::ReadStatistics2, code::ReadSoftwareDropped,
                                                     code::ReadStatisticsTail}));
}

// The emulator's traffic: running counts that grow, buckets that add up,
// and a device-wide packet count that covers both ports.
TEST_F(StatisticsTest, LiveCountersDescribeOneTraffic) {
    NerivoAPIStatistics first{};
    ASSERT_EQ(NerivoAPIGetStatistics(1, &first), 0);
    // Gives the traffic time to grow and sets the minimum of 100 ms that the duration and tick
    // checks below rely on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    NerivoAPIStatistics second{};
    ASSERT_EQ(NerivoAPIGetStatistics(1, &second), 0);
    uint64_t framesBothPorts = 0;
    for (auto [before, after] : {std::pair{first.data.v1.portA, second.data.v1.portA},
                                 std::pair{first.data.v1.portB, second.data.v1.portB}}) {
        EXPECT_GT(after.total_valid, before.total_valid);
        EXPECT_GT(after.bytes, before.bytes);
        // Every frame is at least 64 bytes long.
        EXPECT_GE(after.bytes - before.bytes, 64 * (after.total_valid - before.total_valid));
        // The emulated traffic has CRC errors as its sole kind of invalid packet, so the total
        // equals that one counter.
        EXPECT_EQ(after.total_invalid, after.crc_error);
        EXPECT_EQ(after.maximum_bytes, 125000000u);  // 1 Gb/s over the one-second window
        framesBothPorts += after.total_valid + after.total_invalid;
    }
    // Not an equality: the device-wide count is read in a later request than the port blocks, and
    // traffic goes on in between.
    EXPECT_GE(second.data.v1.totalPackets, framesBothPorts);
    EXPECT_GE(second.data.v1.linkUpDuration, first.data.v1.linkUpDuration + 100);
    EXPECT_EQ(second.data.v1.lastLinkDownDuration, 2000u);
    EXPECT_GE(second.tickCount, first.tickCount + 100);
}

TEST_F(StatisticsTest, LiveConfigurableCountersAgree) {
    // Lets some frames accumulate first, so the counters compared below are not all zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    NerivoAPIStatistics statistics{};
    ASSERT_EQ(NerivoAPIGetStatistics(2, &statistics), 0);
    const uint64_t* counters = statistics.data.v2.counters;
    // The device's initial conditions: 0 all frames, 1 all bytes, 2 TCP,
    // 3 UDP, 4 CRC errors, 5 port A, 6 port B, 7 longer than 1518 bytes.
    EXPECT_GT(counters[0], 0u);
    // Each frame is either TCP or UDP and arrives on either port A or port B, so each pair must
    // add up exactly. That works because all counters come from a single reply.
    EXPECT_EQ(counters[2] + counters[3], counters[0]);
    EXPECT_EQ(counters[5] + counters[6], counters[0]);
    EXPECT_GE(counters[1], 64 * counters[0]);
    EXPECT_LT(counters[7], counters[0]);
    // The upper eight counters have no condition assigned at start and must not count.
    for (size_t i = 8; i < 16; ++i) {
        EXPECT_EQ(counters[i], 0u) << i;
    }
    // The packet total comes from a later request, so it may already be ahead of the frame
    // counter.
    EXPECT_GE(statistics.data.v2.totalPackets, counters[0]);
}

}  // namespace
