#include "traffic_model.h"

#include <algorithm>

namespace nerivo::emulator {

namespace {

// SplitMix64: a cheap, well-mixed hash of the frame's position.
uint64_t mix(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Frame sizes of a typical link: many small acknowledgements, many full
// frames, some in between and a few jumbo frames.
uint16_t lengthFor(uint64_t hash) {
    uint32_t pick = hash % 100;
    if (pick < 35) return 64;
    if (pick < 45) return static_cast<uint16_t>(65 + (hash >> 8) % 400);
    if (pick < 55) return static_cast<uint16_t>(465 + (hash >> 8) % 1000);
    if (pick < 97) return 1518;
    return static_cast<uint16_t>(1519 + (hash >> 8) % 7000);
}

}  // namespace

TrafficModel::TrafficModel(uint64_t seed, uint64_t startNs, uint32_t framesPerSecond)
    : seed_(seed), start_(startNs), rate_(std::max<uint32_t>(1, framesPerSecond)) {}

SyntheticFrame TrafficModel::frame(uint8_t port, uint64_t index) const {
    uint64_t hash = mix(seed_ ^ (static_cast<uint64_t>(port) << 63) ^ index);
    SyntheticFrame frame;
    frame.index = index;
    frame.port = port;
    // Evenly spaced per port; port B sits half a slot after port A, so the
    // two streams interleave without equal timestamps.
    const uint64_t slot = 1000000000ull / rate_;
    frame.timestampNs = start_ + index * slot + port * (slot / 2);
    frame.length = lengthFor(hash);
    frame.tcp = (hash >> 40) % 3 != 0;
    frame.crcError = (hash >> 48) % 5000 == 0;
    // Eight flows take turns: clients 10.0.0.10-17, servers 10.0.1.20-23.
    const uint32_t flow = static_cast<uint32_t>(index % 8);
    const uint32_t client = 0x0A00000Au + flow;
    const uint32_t server = 0x0A000114u + flow % 4;
    frame.sourceIp = port == 0 ? client : server;
    frame.destinationIp = port == 0 ? server : client;
    return frame;
}

uint64_t TrafficModel::framesBefore(uint64_t nowNs) const {
    if (nowNs <= start_) {
        return 0;
    }
    const uint64_t slot = 1000000000ull / rate_;
    return (nowNs - start_ + slot - 1) / slot;
}

uint64_t TrafficModel::framesBefore(uint8_t port, uint64_t nowNs) const {
    // Frame i of port B lies half a slot later than frame i of port A.
    const uint64_t delay = port * (1000000000ull / rate_ / 2);
    return framesBefore(nowNs > delay ? nowNs - delay : 0);
}

const PortCounters& TrafficModel::counters(uint8_t port, uint64_t nowNs) {
    PortCounters& counters = counters_[port];
    const uint64_t until = framesBefore(port, nowNs);
    for (uint64_t index = counted_[port]; index < until; ++index) {
        SyntheticFrame f = frame(port, index);
        ++counters.frames;
        counters.bytes += f.length;
        if (f.crcError) {
            ++counters.crcErrors;
            counters.crcErrorBytes += f.length;
            continue;
        }
        if (f.length < 64) {
            ++counters.lessThan64;
        } else if (f.length <= 1518) {
            ++counters.between64And1518;
        } else {
            ++counters.moreThan1518;
        }
    }
    counted_[port] = std::max(counted_[port], until);
    return counters;
}

}  // namespace nerivo::emulator
