// Traffic statistics and the configurable counters, counted from the
// device's traffic model up to the moment of the request.

#include "device_clock.h"
#include "request_table.h"

#include <algorithm>

namespace nerivo::emulator {

namespace {

// Times in the reply are counted in ticks of 20 ns, so one second is 50,000,000 ticks and the two
// seconds of link-down time are 100,000,000.
constexpr uint64_t kNsPerTick = 20;
// The device measures in one-second windows.
constexpr uint64_t kMeasuringIntervalTicks = 1000000000ull / kNsPerTick;
// The links came up two seconds after power-on.
constexpr uint64_t kLinkDownBeforeUpTicks = 2 * kMeasuringIntervalTicks;
// Sent through putLE64, so the bytes on the wire run 00 01 02 03 0A 0B 0C 0D.
constexpr uint64_t kSignature = 0x0D0C0B0A03020100ull;

// Writes in place, low byte first, and does not grow the buffer: the caller must have sized it to
// at least offset + 8.
void putLE64(Bytes& bytes, size_t offset, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The older K models (and unknown ones) report port B's block first.
bool reportsPortAFirst(uint8_t modelCode) {
    constexpr uint8_t kPortAFirstModels[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x4D, 0x4E, 0x4F, 0x50};
    return std::find(std::begin(kPortAFirstModels), std::end(kPortAFirstModels), modelCode) !=
           std::end(kPortAFirstModels);
}

// The order of this array is the order in the reply. Eight words of 8 bytes make a block of 64,
// which is why the second port starts at offset 64.
void putPortBlock(Bytes& reply, size_t offset, const PortCounters& port) {
    const uint64_t words[] = {port.bytes,     port.lessThan64, port.between64And1518, port.moreThan1518,
                              port.crcErrors, port.jabber,     port.collisions,       port.dropped};
    for (size_t i = 0; i < std::size(words); ++i) {
        putLE64(reply, offset + 8 * i, words[i]);
    }
}

// Both ports and the elapsed time are taken at the same instant, so the figures in one reply
// belong together. Two 64-byte blocks are followed by four 8-byte words at 128, 136, 144 and 152,
// which fill the 160 bytes.
Reply perPortStatistics(RequestContext& ctx) {
    VirtualDevice& device = ctx.device;
    const uint64_t now = hostRealTimeNs();
    const PortCounters portA = device.traffic.counters(0, now);
    const PortCounters portB = device.traffic.counters(1, now);
    const bool portAFirst = reportsPortAFirst(device.modelCode);
    Bytes reply(160, 0);
    putPortBlock(reply, 0, portAFirst ? portA : portB);
    putPortBlock(reply, 64, portAFirst ? portB : portA);
    const uint64_t start = device.traffic.startNs();
    // The values are unsigned, so a start that is not yet past gives 0 instead of wrapping to a
    // huge number. Three seconds after the start the word is 3,000,000,000 / 20 = 150,000,000.
    putLE64(reply, 128, now > start ? (now - start) / kNsPerTick : 0);
    putLE64(reply, 136, kLinkDownBeforeUpTicks);
    putLE64(reply, 144, kMeasuringIntervalTicks);
    putLE64(reply, 152, kSignature);
    return Reply::of(reply);
}

Reply counterValues(RequestContext& ctx) {
    VirtualDevice& device = ctx.device;
    const auto& values = device.counters.values(device.traffic, hostRealTimeNs());
    // The reply grows with the number of counters; the 128 bytes given in the row correspond to 16
    // values.
    Bytes reply(8 * values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        putLE64(reply, 8 * i, values[i]);
    }
    return Reply::of(reply);
}

// Bytes of frames with a bad CRC, and all frames, on both ports.
Reply statisticsTail(RequestContext& ctx) {
    VirtualDevice& device = ctx.device;
    const uint64_t now = hostRealTimeNs();
    const PortCounters portA = device.traffic.counters(0, now);
    const PortCounters portB = device.traffic.counters(1, now);
    Bytes reply(16, 0);
    putLE64(reply, 0, portA.crcErrorBytes + portB.crcErrorBytes);
    putLE64(reply, 8, portA.frames + portB.frames);
    return Reply::of(reply);
}

// The bits of a counter record no field uses, and value bits or address
// bytes sent without their compare flag: a library that builds the record
// from zero never sets them.
const char* counterRecordFault(const CounterRecordBytes& record) {
    struct ValueFlag {
        size_t valueByte, valueBit, compareByte, compareBit;
    };
    // Pairs each value bit with the flag that makes it count: {4, 7, 23, 1} means that bit 7 of
    // byte 4 needs bit 1 of byte 23. Byte 4 and the top two bits of byte 5 are covered, ten bits
    // in all.
    static constexpr ValueFlag kValueFlags[] = {
        {4, 7, 23, 1}, {4, 6, 23, 0}, {4, 5, 22, 7}, {4, 4, 22, 6}, {4, 3, 22, 5},
        {4, 2, 22, 4}, {4, 1, 22, 3}, {4, 0, 22, 2}, {5, 7, 24, 1}, {5, 6, 24, 0},
    };
    constexpr size_t kIpOffset = 6;
    constexpr size_t kMaskBitsOffset = 24 * 8 + 2;  // ipMask byte 0 is byte 24 bit 2
    // The masks leave out the bits that the checks below use: bits 6-7 of byte 5, and bits 0-1 of
    // bytes 23 and 26.
    if ((record[1] & 0xF8) != 0 || (record[5] & 0x3F) != 0 || (record[23] & 0xFC) != 0 || (record[26] & 0xFC) != 0) {
        return "a counter record bit that no field uses is set";
    }
    if (std::any_of(record.begin() + 27, record.end(), [](uint8_t byte) { return byte != 0; })) {
        return "counter record bytes 27-29 are zero";
    }
    for (const ValueFlag& flag : kValueFlags) {
        // Works one way: a flag whose value bit is 0 passes, since that asks for a comparison with
        // zero.
        if ((record[flag.valueByte] >> flag.valueBit & 1) && !(record[flag.compareByte] >> flag.compareBit & 1)) {
            return "a counter value bit is sent without its compare flag";
        }
    }
    for (size_t i = 0; i < 16; ++i) {
        // The 16 mask bits straddle bytes. Address byte 0 uses bit 194, which is byte 24 bit 2;
        // byte 6 uses bit 200, byte 25 bit 0; byte 15 uses bit 209, byte 26 bit 1.
        const size_t maskBit = kMaskBitsOffset + i;
        if (record[kIpOffset + i] != 0 && !(record[maskBit / 8] >> (maskBit % 8) & 1)) {
            return "a counter address byte is sent without its mask flag";
        }
    }
    return nullptr;
}

// The record is checked before the device sees it. A malformed one is refused with the reason as
// text, while one that configure turns down gets a plain failure.
Reply writeCounter(RequestContext& ctx) {
    CounterRecordBytes record;
    std::copy_n(ctx.request.payload, record.size(), record.begin());
    if (const char* fault = counterRecordFault(record)) {
        return Reply::refuse(fault);
    }
    VirtualDevice& device = ctx.device;
    return device.counters.configure(record, device.traffic, hostRealTimeNs()) ? Reply::empty() : Reply::fail();
}

Reply readCounter(RequestContext& ctx) {
    const uint64_t index = payloadValue(ctx.request);
    // Has to come before the lookup, since the index is whatever the caller sent; the highest one
    // accepted is kCounterCount - 1.
    if (index >= kCounterCount) {
        return Reply::fail();
    }
    return Reply::of(ctx.device.counters.record(index));
}

}  // namespace

void addStatisticsRequests(RequestTable& table) {
    table.add(requestCode(0x804), readRow("read statistics (per port)", 160, perPortStatistics));
    // The driver drops nothing on its way to the host.
    table.add(requestCode(0x809),
              readRow("read software dropped", 8, [](RequestContext&) { return Reply::of(Bytes(8, 0)); }));
    table.add(requestCode(0x818), readRow("read statistics (counters)", 128, counterValues));
    table.add(requestCode(0x823), readRow("read statistics tail", 16, statisticsTail));
    table.add(requestCode(0x816), writeRow("write counter", kCounterRecordSize, writeCounter));
    RequestRow read = readRow("read counter", kCounterRecordSize, readCounter);
    // Unlike the other reads here, this one takes a payload, the 4-byte counter index, so both
    // bounds are set before the row is moved into the table.
    read.minPayload = read.maxPayload = 4;
    table.add(requestCode(0x817), std::move(read));
}

}  // namespace nerivo::emulator
