#pragma once

// The statistics samples as the displays use them: flat records of unsigned
// 64-bit fields, filled from the library's record, and the operations that
// copy, subtract and clear them. Subtraction never wraps: a counter that went
// backwards (the device restarted its counts) gives 0.

#include "NerivoAPI.h"

#include <cstdint>

// The per-port layout (capability 0x100): 28 fields.
struct StatisticsSample {
    uint64_t time_ms;
    uint64_t software_dropped_packets;
    uint64_t link_up_duration_ms;
    uint64_t last_link_down_duration_ms;
    NerivoAPIPortStatistics port_a_statistics;
    NerivoAPIPortStatistics port_b_statistics;
    uint64_t bogus_bytes;
    uint64_t total_packets;

    const NerivoAPIPortStatistics& port(int index) const { return index == 0 ? port_a_statistics : port_b_statistics; }
};

// The configurable-counters layout (capability 0x200): 20 fields.
struct CounterV2Values {
    uint64_t time_ms;
    uint64_t software_dropped_packets;
    uint64_t counters[NERIVO_API_COUNTERS];
    uint64_t bogus_bytes;
    uint64_t total_packets;
};

static_assert(sizeof(StatisticsSample) == 28 * sizeof(uint64_t));
static_assert(sizeof(CounterV2Values) == 20 * sizeof(uint64_t));

StatisticsSample statisticsSampleFrom(const NerivoAPIStatistics& statistics);
CounterV2Values counterV2ValuesFrom(const NerivoAPIStatistics& statistics);

void copyStatisticsSample(StatisticsSample& destination, const StatisticsSample& source);
// a = a - b field by field, 0 where b is not smaller; both maximum_bytes take
// b's value, the capacity of the interval that ends at b.
void subtractStatisticsSample(StatisticsSample& a, const StatisticsSample& b);
void copyCounterV2Values(CounterV2Values& destination, const CounterV2Values& source);
void subtractCounterV2Values(CounterV2Values& a, const CounterV2Values& b);
void clearCounterV2Values(CounterV2Values& a);

// a - b as a new sample.
StatisticsSample statisticsDifference(const StatisticsSample& a, const StatisticsSample& b);

// Percent of the link's capacity an interval's difference used: the bytes
// plus 20 bytes of preamble and inter-frame gap per valid frame, against
// maximum_bytes; 0 without a capacity, never above 100.
double bandwidthUsage(const NerivoAPIPortStatistics& difference);

// Events per second over an interval of milliseconds; 0 for an empty interval.
double ratePerSecond(uint64_t count, uint64_t intervalMs);
