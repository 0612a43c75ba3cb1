/*
 * Counts synthetic frames lazily: nothing runs between calls, and countUntil catches up from the
 * last counted frame when values are read or a counter is reconfigured. Each new frame is tested
 * against all records by counterMatches, which needs the port, every flagged property, the size
 * and the address to agree. Records stay in their raw byte form and are decoded bit by bit at each
 * test.
 */
#include "configurable_counters.h"

#include <algorithm>

namespace nerivo::emulator {

namespace {

bool bit(const CounterRecordBytes& record, size_t byte, unsigned position) {
    return (record[byte] >> position) & 1u;
}

// A frame property, where its value bit and its compare flag sit.
struct Condition {
    size_t valueByte;
    unsigned valueBit;
    size_t compareByte;
    unsigned compareBit;
    bool (*property)(const SyntheticFrame&);
};

// A row takes part only if its compare flag is set; the property must then equal the value bit, so
// a value of 0 asks for frames without it. Constant properties reflect that the model's frames are
// all treated as unicast IPv4.
const Condition kConditions[] = {
    {4, 7, 23, 1, [](const SyntheticFrame&) { return true; }},   // IPv4
    {4, 6, 23, 0, [](const SyntheticFrame&) { return false; }},  // IPv6
    {4, 5, 22, 7, [](const SyntheticFrame&) { return false; }},  // broadcast
    {4, 4, 22, 6, [](const SyntheticFrame&) { return true; }},   // unicast
    {4, 3, 22, 5, [](const SyntheticFrame&) { return false; }},  // multicast
    {4, 2, 22, 4, [](const SyntheticFrame&) { return false; }},  // ICMP
    {4, 1, 22, 3, [](const SyntheticFrame& f) { return !f.tcp; }},
    {4, 0, 22, 2, [](const SyntheticFrame& f) { return f.tcp; }},
    {5, 7, 24, 1, [](const SyntheticFrame& f) { return !f.crcError; }},
    {5, 6, 24, 0, [](const SyntheticFrame&) { return false; }},  // dropped
};

constexpr size_t kSizeModeByte = 22;
constexpr uint8_t kSizeGreater = 0b10;
constexpr uint8_t kSizeLess = 0b01;
constexpr uint8_t kSizeEqual = 0b11;
// The 16 address mask bits start at bit 2 of byte 24, after the two compare flags there, and run
// on to bit 1 of byte 26.
constexpr unsigned kFirstIpMaskBit = 24 * 8 + 2;

bool sizeMatches(const CounterRecordBytes& record, uint16_t length) {
    // The size is stored little-endian in bytes 2 and 3.
    const uint16_t size = static_cast<uint16_t>(record[2] | record[3] << 8);
    switch (record[kSizeModeByte] & 0b11) {
    case kSizeGreater: return length > size;
    case kSizeLess: return length < size;
    case kSizeEqual: return length == size;
    // Mode 0 sets no size condition.
    default: return true;
    }
}

// The pattern's first four bytes against either IPv4 address; a compared
// byte beyond them never matches an IPv4 frame.
bool addressMatches(const CounterRecordBytes& record, const SyntheticFrame& frame) {
    // All compared bytes must match the same address; source and destination are never mixed. Byte
    // 0 of the pattern is the address's top byte. With no mask bit set, any frame passes.
    auto matches = [&](uint32_t address) {
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned maskBit = kFirstIpMaskBit + i;
            if (!bit(record, maskBit / 8, maskBit % 8)) {
                continue;
            }
            if (i >= 4 || record[6 + i] != static_cast<uint8_t>(address >> (24 - 8 * i))) {
                return false;
            }
        }
        return true;
    };
    return matches(frame.sourceIp) || matches(frame.destinationIp);
}

CounterRecordBytes recordFor(size_t index, uint8_t portsAndMode) {
    CounterRecordBytes record{};
    record[0] = static_cast<uint8_t>(index);
    record[1] = portsAndMode;
    return record;
}

constexpr uint8_t kCountBytes = 0b001;
constexpr uint8_t kPortA = 0b010;
constexpr uint8_t kPortB = 0b100;

}  // namespace

bool counterMatches(const CounterRecordBytes& record, const SyntheticFrame& frame) {
    // Without a port bit a record matches nothing, which is how unused counters stay at 0.
    if (!bit(record, 1, frame.port == 0 ? 1 : 2)) {
        return false;
    }
    for (const Condition& condition : kConditions) {
        if (bit(record, condition.compareByte, condition.compareBit) &&
            condition.property(frame) != bit(record, condition.valueByte, condition.valueBit)) {
            return false;
        }
    }
    return sizeMatches(record, frame.length) && addressMatches(record, frame);
}

ConfigurableCounters::ConfigurableCounters() {
    for (size_t i = 0; i < kCounterCount; ++i) {
        records_[i] = recordFor(i, 0);
    }
    const uint8_t bothPorts = kPortA | kPortB;
    records_[0] = recordFor(0, bothPorts);
    records_[1] = recordFor(1, bothPorts | kCountBytes);
    records_[2] = recordFor(2, bothPorts);
    // Value bit 0 of byte 4 and compare bit 2 of byte 22 form the TCP row of kConditions.
    records_[2][4] = 0x01;  // TCP
    records_[2][22] = 0x04;
    records_[3] = recordFor(3, bothPorts);
    records_[3][4] = 0x02;  // UDP
    records_[3][22] = 0x08;
    records_[4] = recordFor(4, bothPorts);
    // Sets the compare flag for a valid CRC but leaves its value bit 0, so only frames with a CRC
    // error match.
    records_[4][24] = 0x02;  // CRC not valid
    records_[5] = recordFor(5, kPortA);
    records_[6] = recordFor(6, kPortB);
    records_[7] = recordFor(7, bothPorts);
    // 1518 is 0x05EE: 0xEE goes to byte 2 and 0x05 to byte 3.
    records_[7][2] = 1518 & 0xFF;  // longer than 1518 bytes
    records_[7][3] = 1518 >> 8;
    records_[7][22] = kSizeGreater;
}

bool ConfigurableCounters::configure(const CounterRecordBytes& record, const TrafficModel& traffic,
                                     uint64_t nowNs) {
    // Checked before anything is counted or stored, so a bad index changes nothing.
    const size_t index = record[0];
    if (index >= kCounterCount) {
        return false;
    }
    // Frames so far belong to the old condition.
    countUntil(traffic, nowNs);
    records_[index] = record;
    values_[index] = 0;
    return true;
}

const std::array<uint64_t, kCounterCount>& ConfigurableCounters::values(const TrafficModel& traffic,
                                                                         uint64_t nowNs) {
    countUntil(traffic, nowNs);
    return values_;
}

// Brings all counters forward together, since they share one position per port. Calling it again
// for the same time adds nothing.
void ConfigurableCounters::countUntil(const TrafficModel& traffic, uint64_t nowNs) {
    for (uint8_t port = 0; port < 2; ++port) {
        const uint64_t until = traffic.framesBefore(port, nowNs);
        for (uint64_t index = counted_[port]; index < until; ++index) {
            const SyntheticFrame frame = traffic.frame(port, index);
            for (size_t i = 0; i < kCounterCount; ++i) {
                if (counterMatches(records_[i], frame)) {
                    values_[i] += bit(records_[i], 1, 0) ? frame.length : 1;
                }
            }
        }
        // An earlier time must not move the position back, or frames would be counted twice.
        counted_[port] = std::max(counted_[port], until);
    }
}

}  // namespace nerivo::emulator
