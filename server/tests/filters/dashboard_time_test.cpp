// Dashboard time texts to nanoseconds, against a fixed "now" (UTC).

#include "filters/grafana.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

constexpr uint64_t kNs = 1000000000ull;
constexpr int64_t kDay = 86400;
// Sunday 20 December 2026, 15:30:45 UTC.
constexpr int64_t kSunday = 1797780645;

uint64_t at(const std::string& text, bool isStart, int64_t now) {
    return Grafana("unused.yaml", [now] { return now; }).toEpochNs(text, isStart);
}

TEST(DashboardTime, TextsAtAFixedNow) {
    constexpr int64_t leapMarch15 = 1710496800;    // 2024-03-15 10:00:00
    constexpr int64_t plainMarch15 = 1678874400;   // 2023-03-15 10:00:00
    constexpr int64_t january15 = 1768464000;      // 2026-01-15 08:00:00
    struct Case {
        const char* text;
        bool isStart;
        int64_t now;
        uint64_t expected;
    };
    const Case cases[] = {
        {"now", true, kSunday, kSunday * kNs},
        {"now-30s", true, kSunday, (kSunday - 30) * kNs},
        {"now-5m", true, kSunday, (kSunday - 300) * kNs},
        {"now-2h", true, kSunday, (kSunday - 7200) * kNs},
        {"now-1w", true, kSunday, (kSunday - 7 * kDay) * kNs},
        {" now-1d", true, kSunday, 0},
        {"now- 2d", true, kSunday, (kSunday - 2 * kDay) * kNs},
        // Start of yesterday, start of today.
        {"now-1d/d", true, kSunday, 1797638400 * kNs},
        {"now-1d/d", false, kSunday, 1797724800 * kNs},
        // Weeks begin on Monday; Sunday is their seventh day.
        {"now/w", true, kSunday, 1797206400 * kNs},
        {"now/w", false, kSunday, 1797811200 * kNs},
        // Any day of December ends its month on 1 January of the next year.
        {"now/M", false, kSunday, 1798761600 * kNs},
        {"now/M", true, kSunday, (1798761600 - 31 * kDay) * kNs},
        {"now/y", true, kSunday, 1767225600 * kNs},
        {"now/y", false, kSunday, 1798761600 * kNs},
        {"now/y", false, leapMarch15, 1735689600 * kNs},
        {"now/M", false, leapMarch15, 1711929600 * kNs},
        {"now/M", true, leapMarch15, 1709251200 * kNs},
        // A month back is the length of the month before the current one.
        {"now-1M", true, leapMarch15, (leapMarch15 - 29 * kDay) * kNs},
        {"now-1M", true, plainMarch15, (plainMarch15 - 28 * kDay) * kNs},
        {"now-1M", true, january15, (january15 - 31 * kDay) * kNs},
        {"now-5M", true, plainMarch15, (plainMarch15 - 5 * 28 * kDay) * kNs},
        {"now-1y", true, leapMarch15, (leapMarch15 - 366 * kDay) * kNs},
        {"now-2y", true, plainMarch15, (plainMarch15 - 730 * kDay) * kNs},
        // Absolute times are epoch milliseconds and never rounded.
        {"250", true, kSunday, 250000000},
        {"250/d", true, kSunday, 250000000},
        {"1797780645123", false, kSunday, 1797780645123000000ull},
        {"now/h", true, kSunday, kSunday * kNs},
        {"now/now", true, kSunday, kSunday * kNs},
        {"now/", true, kSunday, kSunday * kNs},
        // Unreadable texts.
        {"yesterday-1d", true, kSunday, 0},
        {"now-3q", true, kSunday, 0},
        {"now-", true, kSunday, 0},
        {"", true, kSunday, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(c.text, c.isStart, c.now), c.expected) << c.text << (c.isStart ? " as start" : " as end");
    }
}

TEST(DashboardTime, TimesBeyondTheRangeAreRefusedNotWrapped) {
    struct Case {
        const char* text;
        bool isStart;
    };
    const Case cases[] = {
        // The offset's product or the difference overflows 64 bits.
        {"now-99999999999999999y", true},
        {"now--9223372036000000000s", false},
        // Near the end of the range: beyond the calendar, rounding to the
        // end of the year must neither wrap nor pass.
        {"now--9223372030000000000s/y", false},
        {"now--9223372030000000000s/d", true},
        // Beyond nanoseconds in 64 bits (after 2554), and before 1970.
        {"now--600y", false},
        {"now--600y/M", false},
        {"now-60y", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(c.text, c.isStart, kSunday), 0u) << c.text;
    }
    // The rounding itself holds a time at the range's end.
    int64_t last = std::numeric_limits<int64_t>::max() - 10;
    Grafana::roundToPeriod(last, "y", false);
    EXPECT_GE(last, std::numeric_limits<int64_t>::max() - 10);
}

TEST(DashboardTime, MalformedAbsoluteTexts) {
    EXPECT_THROW(at("25", true, kSunday), std::out_of_range);
    // Not a number of milliseconds: unusable, as an unknown unit is.
    for (const char* text : {"abc", "1500000000000abc", " 1500000000000", "+1500000000000", "1500000000000.5",
                             "0x15c0000000", "15000000x0000/d"}) {
        EXPECT_EQ(at(text, true, kSunday), 0u) << text;
    }
    // The offset would lie in the rounding unit.
    EXPECT_THROW(at("now/d-1d", true, kSunday), std::out_of_range);
}

TEST(DashboardTime, RoundingUnitsWithoutAPeriodLeaveTheTime) {
    for (const char* unit : {"h", "m", "s", "x", "now"}) {
        int64_t seconds = kSunday;
        Grafana::roundToPeriod(seconds, unit, true);
        EXPECT_EQ(seconds, kSunday) << unit;
    }
    int64_t zero = 0;
    Grafana::roundToPeriod(zero, "d", false);
    EXPECT_EQ(zero, 0);
}

}  // namespace
