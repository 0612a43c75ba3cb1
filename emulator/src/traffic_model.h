#pragma once

// The traffic that crosses an emulated device: a deterministic stream of
// frames per port at a fixed rate, so that the counters a statistics request
// reads and the frames a disk dump writes describe the same traffic.

#include <cstddef>
#include <cstdint>

namespace nerivo::emulator {

struct SyntheticFrame {
    uint64_t index = 0;        // position in the port's stream
    // Host real-time clock, nanoseconds since the Unix epoch. The device
    // stamps the frame with its own clock: add VirtualDevice::clockOffsetNs
    // (device_clock.h).
    uint64_t timestampNs = 0;
    uint8_t port = 0;          // 0 port A, 1 port B
    uint16_t length = 0;       // frame length on the wire, FCS included
    bool tcp = true;           // else UDP; every frame is unicast IPv4
    bool crcError = false;     // counted as a CRC error; never written to files
    // IPv4 addresses, most significant byte first (0x0A00000A = 10.0.0.10):
    // port A carries the clients' requests (10.0.0.x to 10.0.1.x), port B
    // the answers. The configurable counters match their address patterns
    // against these, so capture files should carry the same.
    uint32_t sourceIp = 0;
    uint32_t destinationIp = 0;
};

struct PortCounters {
    uint64_t bytes = 0;
    uint64_t lessThan64 = 0;
    uint64_t between64And1518 = 0;
    uint64_t moreThan1518 = 0;
    uint64_t crcErrors = 0;
    uint64_t jabber = 0;
    uint64_t collisions = 0;
    uint64_t dropped = 0;
    uint64_t frames = 0;
    uint64_t crcErrorBytes = 0;  // part of `bytes`
};

class TrafficModel {
public:
    // seed: makes each device's traffic its own; framesPerSecond per port.
    TrafficModel(uint64_t seed, uint64_t startNs, uint32_t framesPerSecond);

    uint32_t framesPerSecond() const { return rate_; }
    uint64_t startNs() const { return start_; }

    // Frame `index` of `port`; the same arguments always give the same frame.
    SyntheticFrame frame(uint8_t port, uint64_t index) const;

    // Number of frames of port A with timestamps before `nowNs`.
    uint64_t framesBefore(uint64_t nowNs) const;
    // The same for either port.
    uint64_t framesBefore(uint8_t port, uint64_t nowNs) const;

    // Calls `sink` for every frame of both ports with a timestamp in
    // [fromNs, toNs), in timestamp order. A template: the disk dump calls it
    // for millions of frames a second.
    template <typename Sink>
    void forEachFrame(uint64_t fromNs, uint64_t toNs, Sink&& sink) const {
        const uint64_t before = framesBefore(fromNs);
        for (uint64_t index = before > 0 ? before - 1 : 0;; ++index) {
            const SyntheticFrame a = frame(0, index);
            if (a.timestampNs >= toNs) {
                return;
            }
            if (a.timestampNs >= fromNs) {
                sink(a);
            }
            const SyntheticFrame b = frame(1, index);
            if (b.timestampNs >= fromNs && b.timestampNs < toNs) {
                sink(b);
            }
        }
    }

    // Counters of every frame before nowNs; incremental, so polling costs only
    // the frames since the last call.
    const PortCounters& counters(uint8_t port, uint64_t nowNs);

private:
    uint64_t seed_;
    uint64_t start_;
    uint32_t rate_;
    PortCounters counters_[2];
    uint64_t counted_[2] = {0, 0};
};

}  // namespace nerivo::emulator
