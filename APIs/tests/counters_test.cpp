// The configurable counters: the 30-byte record as the bit tables give it,
// in both directions, the index and capability refusals, and what the
// emulated device then counts.

#include "byte_codec.h"
#include "library_fixture.h"
#include "request_codes.h"

#include <gtest/gtest.h>

#include <thread>

using nerivo::testing::LibraryTest;
namespace code = nerivo::detail::code;

namespace {

// Writes counter conditions through the library and reads them back, checking both the request
// bytes the emulator logs and the structure that returns. The builders start from dontCare and set
// just the members a case compares, so the expected hex can be worked out by hand.
// emulator().mark() comes before the calls whose requests are counted, because the log checks look
// at what followed it. Further tests plant replies or faults in the emulator to reach decoding and
// error paths that a round trip does not. The last test lets traffic run and reads the counts from
// the statistics.
constexpr uint32_t kCounterDevice = 2;  // type 12: capability 0x200

NerivoAPICounterV2 dontCare(int32_t index) {
    NerivoAPICounterV2 counter{};
    counter.index = index;
    // Zero is not neutral for these members: 0 means "compare, and the flag must be clear", so a
    // value-initialized counter would match few frames. -1 leaves the compare flag out of the
    // record.
    for (NerivoAPIState* state : {&counter.isIPv4, &counter.isIPv6, &counter.isbcast, &counter.ismcast,
                                  &counter.isucast, &counter.isicmp, &counter.isudp, &counter.istcp,
                                  &counter.iscrcValid, &counter.isDropped}) {
        *state = -1;
    }
    // Modes 0, 1 and 2 are the real comparisons; 3 goes out as 00 in the two size bits, so the
    // size is not compared.
    counter.sizeMode = 3;
    return counter;
}

// IPv4 unicast TCP over 1500 bytes from 192.168.1.x: every kind of member,
// with the vector worked out from the tables.
NerivoAPICounterV2 tcpFromSubnet() {
    NerivoAPICounterV2 c = dontCare(5);
    c.isIPv4 = 1;
    c.isIPv6 = 0;
    c.isucast = 1;
    c.isudp = 0;
    c.istcp = 1;
    c.iscrcValid = 1;
    c.isDropped = 0;
    c.size = 1500;
    c.sizeMode = 0;  // greater than
    const uint8_t ip[4] = {192, 168, 1, 7};
    std::copy(ip, ip + 4, c.ip);
    c.ipMask[0] = c.ipMask[1] = c.ipMask[2] = 0xFF;  // byte 3 (7) is not compared, so not sent
    c.port1 = 1;
    c.mode = 1;
    return c;
}
// Flag values and compare flags travel apart: a member set to 0 leaves its value bit clear but
// still sets its compare bit. isudp = 0 therefore adds nothing to 91 but is part of 4e. The low
// two bits of 4e are the size mode, here 2 for greater than. The mask flags begin at bit 2 of byte
// 24, so bytes 0-2 give 1c, and the two lowest bits make it 1f.
const char* const kTcpFromSubnetWire =
    "05"                                  // index
    "03"                                  // mode, port1
    "dc05"                                // size 1500
    "91"                                  // IPv4, unicast, TCP
    "80"                                  // CRC valid
    "c0a80100000000000000000000000000"    // ip, compared bytes only
    "4e"                                  // greater than; compare TCP, UDP, unicast
    "03"                                  // compare IPv6, IPv4
    "1f"                                  // compare dropped, CRC valid; mask bytes 0-2
    "0000000000";

// Size equal, the last three address bytes (their flags straddle bytes 25
// and 26), and flags other than 1 that count as clear.
NerivoAPICounterV2 multicastTail() {
    // 15 is the highest index the library accepts; RefusalsSendNothing tries 16.
    NerivoAPICounterV2 c = dontCare(15);
    c.isDropped = 1;
    c.isicmp = 0;
    c.ismcast = 1;
    c.isbcast = 0;
    c.sizeMode = 2;
    c.size = 64;
    c.ip[0] = 0x11;  // mask 0: not sent
    c.ip[13] = 0xAA;
    c.ip[14] = 0xBB;
    c.ip[15] = 0xCC;
    c.ipMask[13] = c.ipMask[14] = c.ipMask[15] = 1;
    // A port flag of 2 is sent as clear, so byte 1 of the vector is 04 (port2 alone), not 06.
    c.port1 = 2;
    c.port2 = 1;
    return c;
}
// Byte 24 holds the mask flags of address bytes 0-5 and byte 25 those of bytes 6-13, so byte 13 is
// the top bit, 80. Bytes 14 and 15 fall into the next byte as 03.
const char* const kMulticastTailWire =
    "0f"
    "04"                                  // port2
    "4000"                                // size 64
    "08"                                  // multicast
    "40"                                  // dropped
    "00000000000000000000000000aabbcc"
    "b3"                                  // equal; compare ICMP, multicast, broadcast
    "00"
    "01"                                  // compare dropped
    "80"                                  // mask byte 13
    "03"                                  // mask bytes 14, 15
    "000000";

class CountersTest : public LibraryTest {};

// Compares what survives the trip, not the raw structures: masks come back as 0xFF or 0, unmasked
// address bytes as 0, and port or mode flags other than 1 as 0. A counter with sizeMode 3 would
// not pass here, since an uncompared size reads back as -1.
void expectSameCondition(const NerivoAPICounterV2& read, const NerivoAPICounterV2& written) {
    EXPECT_EQ(read.index, 0);  // not carried back
    EXPECT_EQ(read.isIPv4, written.isIPv4);
    EXPECT_EQ(read.isIPv6, written.isIPv6);
    EXPECT_EQ(read.isbcast, written.isbcast);
    EXPECT_EQ(read.ismcast, written.ismcast);
    EXPECT_EQ(read.isucast, written.isucast);
    EXPECT_EQ(read.isicmp, written.isicmp);
    EXPECT_EQ(read.isudp, written.isudp);
    EXPECT_EQ(read.istcp, written.istcp);
    EXPECT_EQ(read.iscrcValid, written.iscrcValid);
    EXPECT_EQ(read.isDropped, written.isDropped);
    EXPECT_EQ(read.size, written.size);
    EXPECT_EQ(read.sizeMode, written.sizeMode);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(read.ipMask[i], written.ipMask[i] ? 0xFF : 0) << i;
        EXPECT_EQ(read.ip[i], written.ipMask[i] ? written.ip[i] : 0) << i;
    }
    EXPECT_EQ(read.port1, written.port1 == 1 ? 1 : 0);
    EXPECT_EQ(read.port2, written.port2 == 1 ? 1 : 0);
    EXPECT_EQ(read.mode, written.mode == 1 ? 1 : 0);
}

TEST_F(CountersTest, RoundTripMatchesHandWorkedWireBytes) {
    const std::pair<NerivoAPICounterV2, const char*> cases[] = {
        {tcpFromSubnet(), kTcpFromSubnetWire},
        {multicastTail(), kMulticastTailWire},
    };
    for (const auto& [counter, wire] : cases) {
        SCOPED_TRACE(counter.index);
        emulator().mark();
        ASSERT_EQ(NerivoAPISetCounterV2(kCounterDevice, &counter), 0);
        auto written = emulator().requests(code::WriteCounter);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0]["input"], std::string(wire));

        NerivoAPICounterV2 read;
        // The 0x5A fill makes a member the library forgets to set show up, where a zeroed
        // structure could pass by chance.
        std::memset(&read, 0x5A, sizeof read);
        ASSERT_EQ(NerivoAPIGetCounterV2(kCounterDevice, counter.index, &read), 0);
        auto reads = emulator().requests(code::ReadCounter);
        ASSERT_EQ(reads.size(), 1u);
        // The read request carries the index in four bytes, while the written record has it in
        // one.
        EXPECT_EQ(reads[0]["input"], nerivo::testing::hex({static_cast<uint8_t>(counter.index), 0, 0, 0}));
        EXPECT_EQ(reads[0]["capacity"], 30);
        expectSameCondition(read, counter);
    }
}

TEST_F(CountersTest, AllDontCareSendsOnlyIndexAndSize) {
    NerivoAPICounterV2 counter = dontCare(7);
    // The size is sent even though nothing compares it: 0x1234 goes out low byte first as 3412.
    // The 52 zeros are the other 26 bytes of the record.
    counter.size = 0x1234;
    emulator().mark();
    ASSERT_EQ(NerivoAPISetCounterV2(kCounterDevice, &counter), 0);
    EXPECT_EQ(emulator().requests(code::WriteCounter)[0]["input"], "07003412" + std::string(52, '0'));
}

TEST_F(CountersTest, SizeModeDecoding) {
    struct Case {
        const char* modeByte;
        int32_t sizeMode;
        int32_t size;
    };
    // The wire numbering differs from the API's: 1 is mode 1, 2 is mode 0 and 3 is mode 2. With f0
    // the upper compare flags are set but the low two bits are 0, so the size counts as not
    // compared and the 100 in the reply is dropped.
    const Case cases[] = {{"01", 1, 100}, {"02", 0, 100}, {"03", 2, 100}, {"00", -1, 0}, {"f0", -1, 0}};
    for (const Case& c : cases) {
        // index byte 9 (ignored), mode/ports 07, size 100, compare byte 22.
        const std::string reply = "09076400" + std::string(36, '0') + c.modeByte + std::string(14, '0');
        // The planted reply is 4 + 18 + 1 + 7 = 30 bytes, a full record, so it is decoded instead
        // of being reported as short.
        emulator().control(
            {{"cmd", "set_reply"}, {"id", kCounterDevice}, {"code", code::ReadCounter}, {"hex", reply}});
        NerivoAPICounterV2 read{};
        ASSERT_EQ(NerivoAPIGetCounterV2(kCounterDevice, 9, &read), 0);
        EXPECT_EQ(read.sizeMode, c.sizeMode) << c.modeByte;
        EXPECT_EQ(read.size, c.size) << c.modeByte;
        EXPECT_EQ(read.index, 0);
        EXPECT_EQ(read.mode + read.port1 + read.port2, 3);
        // TCP's compare flag is not among the upper four bits, so it stays don't care even for f0.
        EXPECT_EQ(read.istcp, -1);
    }
}

TEST_F(CountersTest, RefusalsSendNothing) {
    emulator().mark();
    NerivoAPICounterV2 counter = dontCare(16);
    NerivoAPICounterV2 read{};
    EXPECT_EQ(NerivoAPISetCounterV2(kCounterDevice, &counter), NerivoAPIRet_DoesNotExist);
    EXPECT_EQ(NerivoAPIGetCounterV2(kCounterDevice, 16, &read), NerivoAPIRet_DoesNotExist);
    counter.index = -1;
    EXPECT_EQ(NerivoAPISetCounterV2(kCounterDevice, &counter), NerivoAPIRet_DoesNotExist);
    EXPECT_EQ(NerivoAPIGetCounterV2(kCounterDevice, -1, &read), NerivoAPIRet_DoesNotExist);
    // The index is put back in range so that the device, and not the index, is the reason for the
    // next refusals.
    counter.index = 0;
    EXPECT_EQ(NerivoAPISetCounterV2(1, &counter), NerivoAPIRet_Unsupported);  // type 5
    EXPECT_EQ(NerivoAPIGetCounterV2(1, 0, &read), NerivoAPIRet_Unsupported);
    EXPECT_EQ(NerivoAPISetCounterV2(9, &counter), NerivoAPIRet_NoDevice);
    EXPECT_EQ(NerivoAPIGetCounterV2(9, 0, &read), NerivoAPIRet_NoDevice);
    EXPECT_TRUE(emulator().requests().empty());
}

TEST_F(CountersTest, TransportOutcomes) {
    NerivoAPICounterV2 counter = dontCare(1);
    emulator().control({{"cmd", "fault"}, {"id", kCounterDevice}, {"code", code::WriteCounter}, {"kind", "fail"}});
    EXPECT_EQ(NerivoAPISetCounterV2(kCounterDevice, &counter), -2);
    emulator().control(
        {{"cmd", "fault"}, {"id", kCounterDevice}, {"code", code::ReadCounter}, {"kind", "size"}, {"size", 10}});
    NerivoAPICounterV2 read;
    std::memset(&read, 0x5A, sizeof read);
    // A reply of the wrong length is reported as its length, here 10, so a positive result is a
    // failure too.
    EXPECT_EQ(NerivoAPIGetCounterV2(kCounterDevice, 1, &read), 10);
    // Decoding an all-zero record would give -1 here. The 0 shows that the structure was cleared
    // and the short reply was not decoded.
    EXPECT_EQ(read.istcp, 0);  // zeroed before the request
}

// What the emulated device counts once conditions are written.
TEST_F(CountersTest, DeviceCountsByTheWrittenConditions) {
    // The emulated traffic has no IPv6 frames, so this counter has to stay at 0 although both
    // ports feed it.
    NerivoAPICounterV2 ipv6 = dontCare(8);
    ipv6.isIPv6 = 1;
    ipv6.port1 = ipv6.port2 = 1;
    NerivoAPICounterV2 minimumSizeBytes = dontCare(9);
    minimumSizeBytes.sizeMode = 2;
    minimumSizeBytes.size = 64;
    // Mode 1 counts bytes instead of frames. With the size fixed at 64, the total must be a
    // multiple of 64, which the check below relies on.
    minimumSizeBytes.port1 = minimumSizeBytes.port2 = minimumSizeBytes.mode = 1;
    // Compares two address bytes on port 1 alone. 10.0.x.x occurs in the emulated traffic and
    // 172.16.x.x does not, so the pair shows that the address decides.
    auto subnet = [](int32_t index, uint8_t first, uint8_t second) {
        NerivoAPICounterV2 c = dontCare(index);
        c.ip[0] = first;
        c.ip[1] = second;
        c.ipMask[0] = c.ipMask[1] = 0xFF;
        c.port1 = 1;
        return c;
    };
    const NerivoAPICounterV2 clients = subnet(10, 10, 0);
    const NerivoAPICounterV2 elsewhere = subnet(11, 172, 16);
    for (const NerivoAPICounterV2& c : {ipv6, minimumSizeBytes, clients, elsewhere}) {
        ASSERT_EQ(NerivoAPISetCounterV2(kCounterDevice, &c), 0);
    }
    // Gives the traffic time to raise the counters. It also makes the first count of counter 0
    // large enough to exceed what gathers after the restart below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    NerivoAPIStatistics statistics{};
    ASSERT_EQ(NerivoAPIGetStatistics(kCounterDevice, &statistics), 0);
    const uint64_t* counters = statistics.data.v2.counters;
    EXPECT_EQ(counters[8], 0u);
    EXPECT_GT(counters[9], 0u);
    EXPECT_EQ(counters[9] % 64, 0u);
    EXPECT_GT(counters[10], 0u);
    EXPECT_EQ(counters[11], 0u);
    // A new condition starts its counter again.
    const uint64_t allFrames = counters[0];
    // Counter 0 was already counting before this test wrote to it. allFrames had to be copied
    // first, because the next statistics call overwrites the structure that counters points into.
    NerivoAPICounterV2 again = dontCare(0);
    again.port1 = again.port2 = 1;
    ASSERT_EQ(NerivoAPISetCounterV2(kCounterDevice, &again), 0);
    ASSERT_EQ(NerivoAPIGetStatistics(kCounterDevice, &statistics), 0);
    EXPECT_LT(statistics.data.v2.counters[0], allFrames);
}

}  // namespace
