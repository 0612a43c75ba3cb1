#pragma once

// The sixteen configurable counters of the X family: each counts the frames
// (or their bytes) of the traffic model that meet its condition, as written
// by the 30-byte counter record.

#include "traffic_model.h"

#include <array>
#include <cstdint>

namespace nerivo::emulator {

constexpr size_t kCounterCount = 16;
constexpr size_t kCounterRecordSize = 30;
using CounterRecordBytes = std::array<uint8_t, kCounterRecordSize>;

class ConfigurableCounters {
public:
    // Counters 0-7 start with useful conditions (all frames, all bytes, TCP,
    // UDP, CRC errors, port A, port B, frames over 1518 bytes); 8-15 count
    // nothing until configured.
    ConfigurableCounters();

    const CounterRecordBytes& record(size_t index) const { return records_[index]; }

    // Takes a record (its byte 0 names the counter; false when out of range).
    // The counter starts again from 0 with the traffic after `nowNs`.
    bool configure(const CounterRecordBytes& record, const TrafficModel& traffic, uint64_t nowNs);

    // The sixteen values after counting the traffic up to `nowNs`.
    const std::array<uint64_t, kCounterCount>& values(const TrafficModel& traffic, uint64_t nowNs);

private:
    void countUntil(const TrafficModel& traffic, uint64_t nowNs);

    std::array<CounterRecordBytes, kCounterCount> records_{};
    std::array<uint64_t, kCounterCount> values_{};
    uint64_t counted_[2] = {0, 0};  // frames of each port already counted
};

// Whether `frame` meets the condition of a counter record.
bool counterMatches(const CounterRecordBytes& record, const SyntheticFrame& frame);

}  // namespace nerivo::emulator
