/*
 * Fills flat statistics records from the library's record and does arithmetic on them. Subtraction
 * copies a record into an array of 64-bit numbers, works through it by index and copies the result
 * back, so it depends on the records having no padding and on the order of their fields. The
 * differences it yields feed bandwidthUsage and ratePerSecond, which turn counts into displayable
 * figures.
 */
#include "status/statistics_sample.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int kSampleFields = sizeof(StatisticsSample) / sizeof(uint64_t);
constexpr int kCounterV2Fields = sizeof(CounterV2Values) / sizeof(uint64_t);
// Field indices of port A's and port B's maximum_bytes.
constexpr int kMaximumBytesA = 11;
// Four fields precede the ports and two follow them, so each port has (28 - 4 - 2) / 2 = 11
// fields. Port A starts at 4 and port B at 15, which puts both indices at offset 7. A field added
// or moved before them requires new indices.
constexpr int kMaximumBytesB = 22;

// Both records are plain arrays of unsigned 64-bit fields; the operations go
// through them field by field.
template <typename Record, int Fields>
std::array<uint64_t, Fields> fieldsOf(const Record& record) {
    std::array<uint64_t, Fields> fields;
    // Copies the bytes instead of casting the pointer, which would break the aliasing rules.
    // Fields must be the record's size divided by 8, or the copy would run past the array.
    std::memcpy(fields.data(), &record, sizeof(Record));
    return fields;
}

template <typename Record, int Fields>
void assign(Record& record, const std::array<uint64_t, Fields>& fields) {
    std::memcpy(&record, fields.data(), sizeof(Record));
}

template <typename Record, int Fields>
std::array<uint64_t, Fields> saturatedDifference(const Record& a, const Record& b) {
    auto left = fieldsOf<Record, Fields>(a);
    auto right = fieldsOf<Record, Fields>(b);
    for (int index = 0; index < Fields; ++index) {
        // Compared before subtracting, since unsigned 5 - 8 would wrap to a huge number; here it
        // gives 0.
        left[index] = left[index] > right[index] ? left[index] - right[index] : 0;
    }
    return left;
}

// 8 bytes of preamble with start delimiter and 12 bytes of gap, which occupy the wire but are not
// in the byte count.
constexpr uint64_t kFrameOverheadBytes = 20;

}  // namespace

StatisticsSample statisticsSampleFrom(const NerivoAPIStatistics& statistics) {
    const NerivoAPIStatisticsLayout1& v1 = statistics.data.v1;
    // The values are matched to the fields by position, so this list must follow the declaration
    // order of StatisticsSample.
    return StatisticsSample{statistics.tickCount, statistics.softwareDroppedPackets,
                            v1.linkUpDuration,    v1.lastLinkDownDuration,
                            v1.portA,             v1.portB,
                            v1.bogusBytes,        v1.totalPackets};
}

CounterV2Values counterV2ValuesFrom(const NerivoAPIStatistics& statistics) {
    CounterV2Values values{};
    values.time_ms = statistics.tickCount;
    values.software_dropped_packets = statistics.softwareDroppedPackets;
    std::copy(std::begin(statistics.data.v2.counters), std::end(statistics.data.v2.counters),
              std::begin(values.counters));
    values.bogus_bytes = statistics.data.v2.bogusBytes;
    values.total_packets = statistics.data.v2.totalPackets;
    return values;
}

void copyStatisticsSample(StatisticsSample& destination, const StatisticsSample& source) { destination = source; }

void subtractStatisticsSample(StatisticsSample& a, const StatisticsSample& b) {
    auto fields = saturatedDifference<StatisticsSample, kSampleFields>(a, b);
    const auto right = fieldsOf<StatisticsSample, kSampleFields>(b);
    fields[kMaximumBytesA] = right[kMaximumBytesA];
    fields[kMaximumBytesB] = right[kMaximumBytesB];
    assign<StatisticsSample, kSampleFields>(a, fields);
}

void copyCounterV2Values(CounterV2Values& destination, const CounterV2Values& source) { destination = source; }

void subtractCounterV2Values(CounterV2Values& a, const CounterV2Values& b) {
    // The difference is complete in its own array before a is overwritten, so passing the same
    // record twice simply gives zeros.
    assign<CounterV2Values, kCounterV2Fields>(a, saturatedDifference<CounterV2Values, kCounterV2Fields>(a, b));
}

void clearCounterV2Values(CounterV2Values& a) { a = CounterV2Values{}; }

StatisticsSample statisticsDifference(const StatisticsSample& a, const StatisticsSample& b) {
    // Subtracts in a copy, leaving both samples usable for later differences.
    StatisticsSample difference = a;
    subtractStatisticsSample(difference, b);
    return difference;
}

double bandwidthUsage(const NerivoAPIPortStatistics& difference) {
    if (difference.maximum_bytes == 0) {
        return 0;
    }
    uint64_t carried = difference.bytes + kFrameOverheadBytes * difference.total_valid;
    // 1000 valid frames with 64000 bytes carry 84000 bytes; against a maximum of 125000 that is
    // 67.2 percent. The cap covers counts that slightly exceed the computed capacity.
    return std::min(static_cast<double>(carried * 100) / static_cast<double>(difference.maximum_bytes), 100.0);
}

double ratePerSecond(uint64_t count, uint64_t intervalMs) {
    if (intervalMs == 0) {
        return 0;
    }
    // 50 events in 250 ms are 50 / 0.25 = 200 per second.
    return static_cast<double>(count) / (static_cast<double>(intervalMs) / 1000);
}
