#pragma once

// The text a GPS receiver sends the device: NMEA 0183 sentences (GGA, GSA,
// RMC), one burst per second of true time, waiting in a bounded buffer until
// read or flushed.

#include <cstdint>
#include <string>

namespace nerivo::emulator {

// What the receiver reports, from the timing status bytes 0 and 1.
struct ReceiverState {
    uint8_t fix = 1;  // 1 none, 2 2D, 3 3D
    uint8_t satellitesUsed = 0;
};

class GpsOutput {
public:
    // The oldest whole sentences give way beyond this many bytes.
    static constexpr size_t kCapacity = 4096;

    // Takes up to `capacity` bytes of the text waiting at `nowNs` (host
    // real-time clock); the rest waits for the next read.
    std::string read(uint64_t nowNs, const ReceiverState& receiver, size_t capacity);

    // Drops the waiting text; the next burst is the next second's.
    void flush(uint64_t nowNs);

private:
    void produceUntil(uint64_t nowNs, const ReceiverState& receiver);

    std::string pending_;
    int64_t lastSecond_ = -1;  // the newest second already produced
};

// One burst of sentences for the UTC second `epochSecond`.
std::string nmeaBurst(uint64_t epochSecond, const ReceiverState& receiver);

// "$" + body + "*" + checksum + CR LF.
std::string nmeaSentence(const std::string& body);

}  // namespace nerivo::emulator
