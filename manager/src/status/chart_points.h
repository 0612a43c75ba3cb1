#pragma once

// The values of one chart point of a port: nine counters per second, then
// the first eight as a share of the interval's frames and the bandwidth
// usage, in the order of the chart's curves.

#include "NerivoAPI.h"

#include <array>
#include <cstdint>

struct ChartPoints {
    static constexpr int kCounters = 9;
    std::array<double, 2 * kCounters> values{};
};

// difference: the port's counts over the point's interval of intervalMs;
// bandwidth: the usage the gauges show for the latest sample.
ChartPoints chartPoints(const NerivoAPIPortStatistics& difference, uint64_t intervalMs, double bandwidth);
