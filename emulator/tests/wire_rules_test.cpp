// Requests no library following the layouts would send are refused and
// marked in the request log, so a library fault fails a test.

#include "emulator_process.h"
#include "raw_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nerivo::testing::addressed;
using nerivo::testing::EmulatorProcess;
using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;

// Default devices: 1 is model 0x4D (type 5, hardware firmware 210: no
// filters, no counters, no disk-dump option 2); 2 is model 0x4F with GPS
// (type 12, firmware 310: filters, counters, packet types, option 2).
constexpr uint32_t kK = 1;
constexpr uint32_t kX = 2;

// Low byte first, so '/' becomes 2F 00. No terminator is added: callers write \0 into the literal,
// and its s suffix keeps the characters after an embedded NUL.
Bytes utf16(const std::u16string& text) {
    Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// Lowest byte first: ~1 becomes FE followed by seven FF, a mask that lacks just bit 0.
Bytes le64(uint64_t value) {
    Bytes bytes(8);
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

// A filter record with its marker word and enable word.
Bytes filterRecord(size_t size, size_t markerOffset, size_t enableOffset, uint8_t enable) {
    // Only the low byte of each word is set, which is enough for little-endian values below 256.
    // With size 224 and offsets 216 and 220, the two words are the last eight bytes.
    Bytes record(size, 0);
    record[markerOffset] = 1;
    record[enableOffset] = enable;
    return record;
}

// The index must not be 0, or the value would replace the 3 in the first byte. Two rows differ in
// byte 26 alone: 0x03 passes and 0x04 is refused.
Bytes counterRecord(size_t byte, uint8_t value) {
    Bytes record(30, 0);
    record[0] = 3;
    record[byte] = value;
    return record;
}

// Every mask bit that is no traffic-class flag.
constexpr uint64_t kPacketTypeFlags = 0b1110ull | (((1ull << 19) - 1) << 7) | 1ull << 29 | 1ull << 30 |
                                      1ull << 61 | 1ull << 63;

// One row of the table: a request and whether the emulator must refuse it. The text in what
// identifies the row when a check fails.
struct Case {
    const char* what;
    uint32_t code;
    Bytes input;
    uint32_t capacity;
    bool refused;
};

TEST(WireRules, LooseRequestsAreRefusedAndMarked) {
    // One emulator serves all rows, so what a row changes is still in place for the rows after it.
    EmulatorProcess emulator;
    // Firmware part A announced at 1000 bytes: chunks of 508, then 492.
    ASSERT_EQ(nerivo::testing::roundTrip(emulator.socketPath(), 0xCB202400, addressed(kK, {0xE8, 0x03, 0, 0}), 0)
                  .status,
              0);
    // The order of the firmware rows matters. The announced E8 03 is 1000: the chunk of 100 is
    // refused, 508 is taken and leaves 492, 491 is refused and 492 completes it. A refused chunk
    // must therefore not count towards the total, or the row after it would fail.
    const Case cases[] = {
        {"enumeration, reply buffer 81", 0xCB202000, {}, 81, true},
        {"enumeration, reply buffer 80", 0xCB202000, {}, 80, false},
        {"relative capture path", 0xCB202808, addressed(kK, utf16(u"run.pcapng\0"s)), 0, true},
        {"capture path with NUL", 0xCB202808, addressed(kK, utf16(u"/tmp/a\0b.pcapng\0"s)), 0, true},
        {"absolute capture path", 0xCB202808, addressed(kK, utf16(u"/tmp/run.pcapng\0"s)), 0, false},
        {"loop flag 2", 0xCB20280C, addressed(kK, {2}), 0, true},
        {"loop flag 1", 0xCB20280C, addressed(kK, {1}), 0, false},
        {"option 1 flag 0xFF", 0xCB202810, addressed(kK, {0xFF}), 0, true},
        {"option 2 flag 2", 0xCB20282C, addressed(kX, {2}), 0, true},
        {"option 2 set without capability 0x80000", 0xCB20282C, addressed(kK, {1}), 0, true},
        {"option 2 set with capability 0x80000", 0xCB20282C, addressed(kX, {1}), 0, false},
        {"packet filter enable word 2", 0xCB202068, addressed(kX, filterRecord(248, 0, 4, 2)), 0, true},
        {"packet filter enabled", 0xCB202068, addressed(kX, filterRecord(248, 0, 4, 1)), 0, false},
        {"DPI filter enable word 3", 0xCB202050, addressed(kX, filterRecord(224, 216, 220, 3)), 0, true},
        {"packet-type mask with a non-flag bit 0", 0xCB202094, addressed(kX, le64(~1ull)), 0, true},
        {"packet-type mask, every flag clear", 0xCB202094, addressed(kX, le64(~kPacketTypeFlags)), 0, false},
        {"counter byte 26 bit 2", 0xCB202058, addressed(kX, counterRecord(26, 0x04)), 0, true},
        {"counter byte 26 bits 0-1", 0xCB202058, addressed(kX, counterRecord(26, 0x03)), 0, false},
        {"counter value bit without compare flag", 0xCB202058, addressed(kX, counterRecord(4, 0x01)), 0, true},
        {"firmware chunk shorter than 508 first", 0xCB202410, addressed(kK, Bytes(100, 0xAB)), 0, true},
        {"firmware chunk of 508", 0xCB202410, addressed(kK, Bytes(508, 0xAB)), 0, false},
        {"firmware chunk, the rest but one", 0xCB202410, addressed(kK, Bytes(491, 0xAB)), 0, true},
        {"firmware chunk, the rest", 0xCB202410, addressed(kK, Bytes(492, 0xAB)), 0, false},
        {"packet filter on a model without filters", 0xCB202064, addressed(kK), 248, true},
        {"per-port statistics on a model with counters", 0xCB202010, addressed(kX), 160, true},
        {"clock on a model without timing", 0xCB202078, addressed(kK, Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0,
         true},
    };
    for (const Case& c : cases) {
        // Starts the log afresh for this row, because several rows share a code and the check
        // below expects exactly one entry.
        emulator.mark();
        const auto reply = nerivo::testing::roundTrip(emulator.socketPath(), c.code, c.input, c.capacity);
        // A refusal is still an answer: a dropped connection would give -1 and fail the row.
        EXPECT_EQ(reply.status, c.refused ? 1 : 0) << c.what;
        const auto log = emulator.requests(c.code);
        ASSERT_EQ(log.size(), 1u) << c.what;
        // Status 1 does not say why a request failed. The log entry must hold a refusal text for
        // the refused rows and none for the others.
        EXPECT_EQ(log[0]["refused"].is_string(), c.refused) << c.what << ": " << log[0].dump();
    }
}

TEST(WireRules, WaitTakesExactlyTheRecordSize) {
    EmulatorProcess emulator;
    // Queued first, so an event is ready and the failures below can only come from the capacity.
    emulator.control({{"cmd", "post_message"}, {"id", 1}, {"text", "hello"}});
    // The record is 4108 bytes: one less and one more are both refused, and so is a buffer with
    // plenty of room.
    for (uint32_t capacity : {4107u, 4109u, 8192u}) {
        emulator.mark();
        EXPECT_EQ(nerivo::testing::roundTrip(emulator.socketPath(), 0xCB203400, {}, capacity).status, 1) << capacity;
        EXPECT_TRUE(emulator.requests(0xCB203400)[0]["refused"].is_string()) << capacity;
    }
}

// The same request for the packet filter of device 1 is refused in the table above; with --lenient
// it completes.
TEST(WireRules, LenientModeAnswersRequestsBeyondTheModel) {
    EmulatorProcess emulator({"--lenient"});
    EXPECT_EQ(nerivo::testing::roundTrip(emulator.socketPath(), 0xCB202064, addressed(kK), 248).status, 0);
}

}  // namespace
