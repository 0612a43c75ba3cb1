/*
 * Turns one interval's counts into the 18 values of a chart point: slots 0 to 8 are rates, 9 to 16
 * percentages and 17 the bandwidth passed in.
 */
#include "status/chart_points.h"

#include "status/statistics_sample.h"

ChartPoints chartPoints(const NerivoAPIPortStatistics& difference, uint64_t intervalMs, double bandwidth) {
    // The order fixes the slots of both halves. Bytes must stay last, because the share loop
    // leaves out the last entry.
    const uint64_t counts[ChartPoints::kCounters] = {
        difference.less_than_64, difference.between_64_and_1518, difference.more_than_1518,
        difference.collision,    difference.crc_error,           difference.jabber,
        difference.total_valid,  difference.total_invalid,       difference.bytes};
    uint64_t frames = difference.total_valid + difference.total_invalid;
    // An interval without frames shows shares of 0.
    const double shareDivisor = frames == 0 ? 1 : static_cast<double>(frames);
    ChartPoints points;
    for (int counter = 0; counter < ChartPoints::kCounters; ++counter) {
        points.values[counter] = ratePerSecond(counts[counter], intervalMs);
    }
    for (int counter = 0; counter < ChartPoints::kCounters - 1; ++counter) {
        // With 5 collisions among 200 frames this is 500 / 200 = 2.5 percent.
        points.values[ChartPoints::kCounters + counter] = static_cast<double>(counts[counter] * 100) / shareDivisor;
    }
    points.values[2 * ChartPoints::kCounters - 1] = bandwidth;
    return points;
}
