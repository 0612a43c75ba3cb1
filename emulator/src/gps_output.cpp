/*
 * Produces NMEA text for each elapsed second and holds it until it is read. A read first catches
 * up to the current second, then takes bytes from the front of the buffer. lastSecond_ links the
 * calls: it marks how far production has come, and a flush moves it to the present.
 */
#include "gps_output.h"

#include "device_clock.h"

#include <algorithm>
#include <cstdio>

namespace nerivo::emulator {

namespace {

// The receiver has been running for a while when the device is first read.
constexpr int64_t kBacklogSeconds = 2;

// The antenna sits still at one place.
constexpr const char* kLatitude = "4807.038,N";
constexpr const char* kLongitude = "01131.000,E";

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Text beyond 127 characters is cut off by snprintf, so longer sentences need a larger buffer.
    char text[128];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace

std::string nmeaSentence(const std::string& body) {
    uint8_t checksum = 0;
    for (char c : body) {
        // The XOR covers the body without "$" and "*": "AB" gives 0x41 ^ 0x42 = 0x03, hence
        // "$AB*03".
        checksum ^= static_cast<uint8_t>(c);
    }
    return "$" + body + format("*%02X\r\n", checksum);
}

std::string nmeaBurst(uint64_t epochSecond, const ReceiverState& receiver) {
    const CivilTime t = civilTime(epochSecond * 1000000000ull);
    const std::string clock = format("%02d%02d%02d.00", t.hour, t.minute, t.second);
    const bool fixed = receiver.fix == 2 || receiver.fix == 3;
    // Fix values outside 1 to 3 are reported as mode 1, no fix.
    const int mode = receiver.fix >= 1 && receiver.fix <= 3 ? receiver.fix : 1;
    std::string burst;
    burst += nmeaSentence(format("GPGGA,%s,%s,%s,%d,%02u,0.9,545.4,M,46.9,M,,", clock.c_str(), kLatitude,
                                 kLongitude, fixed ? 1 : 0, static_cast<unsigned>(receiver.satellitesUsed)));
    burst += nmeaSentence(format("GPGSA,A,%d,,,,,,,,,,,,,1.5,0.9,1.2", mode));
    burst += nmeaSentence(format("GPRMC,%s,%c,%s,%s,0.0,0.0,%02d%02d%02d,,,%c", clock.c_str(), fixed ? 'A' : 'V',
                                 kLatitude, kLongitude, t.day, t.month, t.year % 100, fixed ? 'A' : 'N'));
    return burst;
}

std::string GpsOutput::read(uint64_t nowNs, const ReceiverState& receiver, size_t capacity) {
    produceUntil(nowNs, receiver);
    const size_t taken = std::min(capacity, pending_.size());
    std::string text = pending_.substr(0, taken);
    // A small capacity can split a sentence; the next read continues from the middle of it.
    pending_.erase(0, taken);
    return text;
}

void GpsOutput::flush(uint64_t nowNs) {
    pending_.clear();
    lastSecond_ = static_cast<int64_t>(nowNs / 1000000000u);
}

void GpsOutput::produceUntil(uint64_t nowNs, const ReceiverState& receiver) {
    const int64_t now = static_cast<int64_t>(nowNs / 1000000000u);
    // Past a few buffers' worth, older seconds would only be dropped again.
    const int64_t oldestUseful = now - static_cast<int64_t>(kCapacity / 128);
    // A first read at second 1000 yields 998, 999 and 1000. After a long pause production resumes
    // at most 4096 / 128 = 32 seconds back. If the clock steps backwards, nothing is produced
    // until it passes lastSecond_.
    int64_t second = lastSecond_ < 0 ? now - kBacklogSeconds : std::max(lastSecond_ + 1, oldestUseful);
    for (; second <= now; ++second) {
        pending_ += nmeaBurst(static_cast<uint64_t>(second), receiver);
    }
    lastSecond_ = std::max(lastSecond_, now);
    if (pending_.size() > kCapacity) {
        // Keep whole sentences: cut after the line end nearest the limit.
        size_t cut = pending_.find('$', pending_.size() - kCapacity);
        // "$" occurs only at the start of a sentence. With 5000 bytes waiting, the search starts
        // at 904, so at most 4096 remain.
        pending_.erase(0, cut == std::string::npos ? pending_.size() : cut);
    }
}

}  // namespace nerivo::emulator
