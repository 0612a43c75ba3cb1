// The pure parts of the live status: sample arithmetic, chart point values,
// PHY and timing texts, the gauge's geometry and the deviation axis rule.

#include "charts/deviation_axis.h"
#include "status/chart_points.h"
#include "status/phy_texts.h"
#include "status/statistics_sample.h"
#include "status/timing_texts.h"
#include "widgets/qgauge.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Builds a sample whose 28 values run first, first + 1, first + 2 and so on, so a test can tell by
// its index which field a result came from. The raw copy needs StatisticsSample to be exactly 28
// uint64_t values without padding: a larger struct would read past the array, and reordered fields
// would shift the indexes used in the tests below.
StatisticsSample sampleWithFieldsFrom(uint64_t first) {
    StatisticsSample sample;
    uint64_t fields[28];
    for (int index = 0; index < 28; ++index) {
        fields[index] = first + index;
    }
    std::memcpy(&sample, fields, sizeof sample);
    return sample;
}

}  // namespace

// Index map of the flat sample: 0 to 3 hold the tick count, the software drops and the two link
// durations, 4 to 14 port A, 15 to 25 port B, 26 the bogus bytes and 27 the total packets.
// Checking the first and last field of each port's block of eleven catches a block that has
// shifted.
TEST(StatisticsSample, FilledFromTheLibrarysRecordInFieldOrder) {
    NerivoAPIStatistics record{};
    record.layout = 1;
    record.tickCount = 1000;
    record.softwareDroppedPackets = 7;
    record.data.v1.linkUpDuration = 5000;
    record.data.v1.lastLinkDownDuration = 250;
    record.data.v1.portA.less_than_64 = 11;
    record.data.v1.portA.hardware_dropped_packets = 21;
    record.data.v1.portB.less_than_64 = 12;
    record.data.v1.portB.hardware_dropped_packets = 22;
    record.data.v1.bogusBytes = 30;
    record.data.v1.totalPackets = 31;
    StatisticsSample sample = statisticsSampleFrom(record);
    // Read back as an array, the sample shows its memory order, which checks by member name would
    // not notice.
    uint64_t fields[28];
    std::memcpy(fields, &sample, sizeof fields);
    EXPECT_EQ(fields[0], 1000u);
    EXPECT_EQ(fields[1], 7u);
    EXPECT_EQ(fields[2], 5000u);
    EXPECT_EQ(fields[3], 250u);
    EXPECT_EQ(fields[4], 11u);
    EXPECT_EQ(fields[14], 21u);
    EXPECT_EQ(fields[15], 12u);
    EXPECT_EQ(fields[25], 22u);
    EXPECT_EQ(fields[26], 30u);
    EXPECT_EQ(fields[27], 31u);

    // Layout 2 fills the v2 member, one array of counters instead of two port blocks, and goes
    // through a converter of its own.
    NerivoAPIStatistics counters{};
    counters.layout = 2;
    counters.tickCount = 2000;
    counters.softwareDroppedPackets = 3;
    for (int index = 0; index < NERIVO_API_COUNTERS; ++index) {
        // Each counter gets a different value, so one copied to the wrong slot shows up in the
        // comparison.
        counters.data.v2.counters[index] = 100 + index;
    }
    counters.data.v2.bogusBytes = 40;
    counters.data.v2.totalPackets = 41;
    CounterV2Values values = counterV2ValuesFrom(counters);
    uint64_t valueFields[20];
    std::memcpy(valueFields, &values, sizeof valueFields);
    EXPECT_EQ(valueFields[0], 2000u);
    EXPECT_EQ(valueFields[1], 3u);
    EXPECT_EQ(valueFields[2], 100u);
    // Two values precede the counters, so counter 15 lands at index 2 + 15 = 17 and the bogus
    // bytes follow directly at 18.
    EXPECT_EQ(valueFields[17], 115u);
    EXPECT_EQ(valueFields[18], 40u);
    EXPECT_EQ(valueFields[19], 41u);
}

// The subtraction changes its first argument in place. The fields start as 100 + index and 90 +
// index, so an ordinary one ends as 10 whatever its index.
TEST(StatisticsSample, SubtractionNeverWrapsAndKeepsTheSubtrahendsCapacity) {
    StatisticsSample a = sampleWithFieldsFrom(100);
    StatisticsSample b = sampleWithFieldsFrom(90);
    // Port A's crc_error sits at index 8, where a holds 108. An unsigned 108 - 500 would wrap to a
    // huge number, so the result has to stop at 0.
    b.port_a_statistics.crc_error = 500;  // the device restarted its counts
    subtractStatisticsSample(a, b);
    uint64_t fields[28];
    std::memcpy(fields, &a, sizeof fields);
    for (int index = 0; index < 28; ++index) {
        SCOPED_TRACE(index);
        // A capacity is not a running count, so a difference of two would mean nothing. Index 11
        // takes b's 101 for port A, and index 22, eleven fields further on, takes b's 112 for port
        // B.
        if (index == 11 || index == 22) {
            EXPECT_EQ(fields[index], 90u + index);  // b's maximum_bytes
        } else if (index == 8) {
            EXPECT_EQ(fields[index], 0u);
        } else {
            EXPECT_EQ(fields[index], 10u);
        }
    }
    StatisticsSample equal = sampleWithFieldsFrom(5);
    subtractStatisticsSample(equal, sampleWithFieldsFrom(5));
    EXPECT_EQ(equal.time_ms, 0u);
    EXPECT_EQ(equal.port_b_statistics.bytes, 0u);

    StatisticsSample copy{};
    copyStatisticsSample(copy, a);
    // The copy starts as zeros, so a forgotten field shows wherever a holds something else, which
    // is everywhere but at port A's crc_error.
    EXPECT_EQ(std::memcmp(&copy, &a, sizeof copy), 0);
}

// The counter layout follows the same rule: 5 - 9 stops at 0, 50 - 20 gives 30, and total_packets
// keeps its 7 because b's is 0. The first and the last counter are set so that a loop starting
// late or ending early fails.
TEST(CounterV2Values, SubtractCopyAndClear) {
    CounterV2Values a{};
    CounterV2Values b{};
    a.time_ms = 3000;
    b.time_ms = 2000;
    a.counters[0] = 5;
    b.counters[0] = 9;
    a.counters[15] = 50;
    b.counters[15] = 20;
    a.total_packets = 7;
    subtractCounterV2Values(a, b);
    EXPECT_EQ(a.time_ms, 1000u);
    EXPECT_EQ(a.counters[0], 0u);
    EXPECT_EQ(a.counters[15], 30u);
    EXPECT_EQ(a.total_packets, 7u);
    CounterV2Values copy{};
    copyCounterV2Values(copy, a);
    EXPECT_EQ(std::memcmp(&copy, &a, sizeof copy), 0);
    clearCounterV2Values(copy);
    EXPECT_EQ(copy.time_ms, 0u);
    EXPECT_EQ(copy.counters[15], 0u);
}

// Usage is the bytes plus 20 for each valid frame, as a percentage of the maximum: 800 bytes and
// 10 frames make 1000 of 2000, so 50. 5000 of 1000 would be 500 and is cut to 100, and a maximum
// of 0 must give 0 rather than a division by zero.
TEST(BandwidthUsage, CountsFrameOverheadAndIsCapped) {
    struct Case {
        const char* name;
        uint64_t bytes, valid, maximum;
        double usage;
    };
    const Case cases[] = {
        {"no capacity", 1000, 10, 0, 0},
        {"bytes only", 250, 0, 1000, 25},
        {"20 bytes per valid frame", 800, 10, 2000, 50},
        {"over the capacity", 5000, 0, 1000, 100},
        {"idle", 0, 0, 125000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NerivoAPIPortStatistics difference{};
        difference.bytes = c.bytes;
        difference.total_valid = c.valid;
        difference.maximum_bytes = c.maximum;
        EXPECT_DOUBLE_EQ(bandwidthUsage(difference), c.usage);
    }
    // The duration is in milliseconds: 500 counted over 2000 ms make 250 a second. Two samples
    // with the same time leave a duration of 0, for which the rate is 0.
    EXPECT_DOUBLE_EQ(ratePerSecond(500, 2000), 250);
    EXPECT_DOUBLE_EQ(ratePerSecond(500, 0), 0);
}

TEST(ChartPoints, RatesSharesAndBandwidthInCurveOrder) {
    NerivoAPIPortStatistics d{};
    d.less_than_64 = 10;
    d.between_64_and_1518 = 20;
    d.more_than_1518 = 30;
    d.collision = 1;
    d.crc_error = 4;
    d.jabber = 2;
    d.total_valid = 60;
    d.total_invalid = 20;
    d.bytes = 8000;
    ChartPoints points = chartPoints(d, 2000, 42.5);
    // Three groups in a fixed order: nine rates per second, eight shares in percent and the
    // bandwidth, passed through unchanged. Over 2000 ms, 10 short frames give a rate of 5; out of
    // 60 valid + 20 invalid = 80 frames they give a share of 12.5. Bytes have a rate, 4000, but no
    // share, so the second group is one shorter.
    const double expected[18] = {5, 10, 15, 0.5, 2, 1, 30, 10, 4000, 12.5, 25, 37.5, 1.25, 5, 2.5, 75, 25, 42.5};
    for (int curve = 0; curve < 18; ++curve) {
        EXPECT_DOUBLE_EQ(points.values[curve], expected[curve]) << curve;
    }

    // A point over no frames and no time: zeros, finite, never a huge number.
    NerivoAPIPortStatistics idle{};
    idle.bytes = 0;
    ChartPoints empty = chartPoints(idle, 0, 0);
    for (double value : empty.values) {
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_EQ(value, 0);
    }
    NerivoAPIPortStatistics quiet{};
    quiet.collision = 3;  // errors outside any frame count: the divisor becomes 1
    // Shares begin at index 9 and collision is the fourth counter, hence 9 + 3. Three collisions
    // over a divisor of 1 make 300 percent: unlike the bandwidth usage, a share is not capped at
    // 100.
    EXPECT_DOUBLE_EQ(chartPoints(quiet, 1000, 0).values[9 + 3], 300);
}

namespace {

// Duplex 0 stands for full duplex, so tests that leave the argument out get an FDX text.
NerivoAPIPortLink linkAt(NerivoAPILinkSpeed speed, int32_t duplex = 0) {
    NerivoAPIPortLink link{};
    link.speed = speed;
    link.duplex = duplex;
    return link;
}

// Gives all listed fields one value, so a test sets just those that differ. idleErrorCount is not
// in the list and stays 0 unless a test sets it; a field added to the struct would stay 0 as well
// until it is listed here.
NerivoAPIPhyPortStatus phyFilledWith(int32_t value) {
    NerivoAPIPhyPortStatus phy{};
    int32_t* fields[] = {&phy.masterSlaveResolution, &phy.lpAutoNegCapable, &phy.lpNextPageCapable,
                         &phy.nextPageRequest, &phy.lpAcknowledge, &phy.lpAdv1000TFdx, &phy.lpAdv1000THdx,
                         &phy.lpAdv100TxFdx, &phy.lpAdv100TxHdx, &phy.lpAdv10TFdx, &phy.lpAdv10THdx,
                         &phy.lpAsymmetricPause, &phy.lpSymmetricPause, &phy.parallelDetectionFault,
                         &phy.remoteFault, &phy.masterSlaveFault, &phy.localReceiverStatus,
                         &phy.remoteReceiverStatus, &phy.tx100LockError, &phy.tx100ReceiveError,
                         &phy.tx100TransmitError, &phy.tx100SsdError, &phy.tx100EsdError, &phy.t1000LockError,
                         &phy.t1000ReceiveError, &phy.t1000TransmitError, &phy.t1000SsdError, &phy.t1000EsdError,
                         &phy.t1000CarrierExtensionError, &phy.word4Bit5};
    for (int32_t* field : fields) {
        *field = value;
    }
    return phy;
}

}  // namespace

TEST(PhyTexts, LinkTextsBySpeedCodeAndDuplex) {
    struct Case {
        NerivoAPILinkSpeed speed;
        int32_t duplex;
        const char* text;
    };
    // Duplex 7 reads as HDX just like 1, so the text depends on zero or not zero. The down and
    // unknown links carry no duplex, and codes outside the known speeds, even a negative one, must
    // give a text rather than index past a table.
    const Case cases[] = {{0, 0, "10Mbps FDX"},  {0, 1, "10Mbps HDX"}, {1, 0, "100Mbps FDX"},
                          {2, 0, "1Gbps FDX"},   {3, 7, "10Gbps HDX"}, {4, 0, "Unknown"},
                          {5, 0, "Down"},        {9, 0, "Unknown"},    {-1, 0, "Unknown"}};
    for (const Case& c : cases) {
        EXPECT_EQ(linkText(linkAt(c.speed, c.duplex)), c.text) << c.speed << " " << c.duplex;
    }
}

TEST(PhyTexts, DownAt100MbpsAndAt1Gbps) {
    // Down: the library reports 2 where a value does not apply.
    NerivoAPIPhyPortStatus down = phyFilledWith(2);
    // This ability is known even without a link, so it alone gives a No ahead of eleven N/A in the
    // partner texts.
    down.lpAutoNegCapable = 0;
    down.idleErrorCount = 0;
    PhyTexts downTexts = phyTexts(linkAt(NerivoAPILinkSpeed_Down), down);
    EXPECT_EQ(downTexts.link, (QStringList{"Down", "N/A"}));
    EXPECT_EQ(downTexts.partner, (QStringList{"No", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A",
                                              "N/A", "N/A"}));
    // The same 2 is worded by the kind of field: No for the first two faults, N/A for the
    // master/slave fault and Not OK for the two receivers. The sixth text is the idle error count,
    // shown as a number.
    EXPECT_EQ(downTexts.errors.mid(0, 6), (QStringList{"No", "No", "N/A", "Not OK", "Not OK", "0"}));

    // 100 Mb/s: no master/slave resolution, partner abilities shown.
    NerivoAPIPhyPortStatus fast = phyFilledWith(0);
    fast.masterSlaveResolution = 2;
    fast.lpAutoNegCapable = 1;
    fast.lpAdv100TxFdx = 1;
    fast.lpSymmetricPause = 1;
    fast.localReceiverStatus = 1;
    fast.remoteReceiverStatus = 1;
    fast.idleErrorCount = 200;
    fast.tx100ReceiveError = 1;
    PhyTexts fastTexts = phyTexts(linkAt(NerivoAPILinkSpeed_100M, 1), fast);
    EXPECT_EQ(fastTexts.link, (QStringList{"100Mbps HDX", "N/A"}));
    // The three abilities set to 1 appear at positions 0, 6 and 11; all others were filled with 0
    // and read No, not N/A.
    EXPECT_EQ(fastTexts.partner, (QStringList{"Yes", "No", "No", "No", "No", "No", "Yes", "No", "No", "No", "No",
                                              "Yes"}));
    EXPECT_EQ(fastTexts.errors, (QStringList{"No", "No", "No", "OK", "OK", "200", "No", "Yes", "No", "No", "No",
                                             "No", "No", "No", "No", "No", "No"}));

    // 1 Gb/s: master or slave.
    NerivoAPIPhyPortStatus gigabit = phyFilledWith(0);
    gigabit.lpAutoNegCapable = 1;
    gigabit.masterSlaveFault = 1;
    // Resolution 0 reads as Master and 1 as Slave, while the 2 used in the cases above reads as
    // N/A.
    EXPECT_EQ(phyTexts(linkAt(NerivoAPILinkSpeed_1G), gigabit).link, (QStringList{"1Gbps FDX", "Master"}));
    EXPECT_EQ(phyTexts(linkAt(NerivoAPILinkSpeed_1G), gigabit).errors[2], "Yes");
    gigabit.masterSlaveResolution = 1;
    EXPECT_EQ(phyTexts(linkAt(NerivoAPILinkSpeed_1G), gigabit).link[1], "Slave");
}

// The caller keeps the total and passes it back in with each new status. The counts are signed
// though the total is not: 0 + 3 gives 3, then 3 - 1 gives 2. With the link down the result is 0,
// and the 5 reported at that moment is dropped too.
TEST(PhyTexts, MdiCrossoverTotalGrowsBySignedCountsAndRestartsWhileDown) {
    NerivoAPIPhyPortStatus phy{};
    phy.word4Bit5 = 3;
    uint64_t total = nextMdiCrossoverTotal(0, linkAt(NerivoAPILinkSpeed_1G), phy);
    EXPECT_EQ(total, 3u);
    phy.word4Bit5 = -1;
    total = nextMdiCrossoverTotal(total, linkAt(NerivoAPILinkSpeed_1G), phy);
    EXPECT_EQ(total, 2u);
    phy.word4Bit5 = 5;
    EXPECT_EQ(nextMdiCrossoverTotal(total, linkAt(NerivoAPILinkSpeed_Down), phy), 0u);
}

TEST(TimingTexts, SatellitesInBothFormsSourcesBulletsAndClock) {
    NerivoAPITimingStatus status{};
    status.gpsSatellites = 9;
    status.glonassSatellites = 4;
    status.usedSatellites = 11;
    status.precision = 25;
    status.deviation = -12.75;
    status.gpsPps = 1;
    EXPECT_EQ(satellitesText(status), "GPS : 9 GLONASS : 4 Satellites used : 11\nGPS PPS estimated accuracy : 25 ns\n"
                                      "Deviation from PPS : -12.75 ns\n");
    // Without a PPS signal the accuracy line is left out altogether, while the deviation line
    // stays. Large deviations switch to six significant digits with an exponent, so 1234567.5
    // becomes 1.23457e+06.
    status.gpsPps = 0;
    status.deviation = 1234567.5;
    EXPECT_EQ(satellitesText(status), "GPS : 9 GLONASS : 4 Satellites used : 11\nDeviation from PPS : 1.23457e+06 ns\n");

    const char* sources[] = {"System clock", "RTC", "GPS", "", "Manual", "SNTP", ""};
    // Sources 3 and 6 lie inside the range but have no name, so they give an empty text, as does
    // -1.
    for (int source = 0; source < 7; ++source) {
        EXPECT_EQ(timeSourceText(source), sources[source]) << source;
    }
    EXPECT_EQ(timeSourceText(-1), "");

    EXPECT_EQ(fixBullet(0), bullet::red);
    EXPECT_EQ(fixBullet(1), bullet::yellow);
    EXPECT_EQ(fixBullet(2), bullet::green);
    // Values beyond the known ones fall back to red: 3 for a fix, and 2 for a flag, where 1 is
    // green.
    EXPECT_EQ(fixBullet(3), bullet::red);
    EXPECT_EQ(flagBullet(1), bullet::green);
    EXPECT_EQ(flagBullet(2), bullet::red);

    status.year = 2026;
    status.month = 12;
    status.day = 17;
    status.hour = 5;
    status.minute = 7;
    status.second = 9;
    // The date follows the user's locale, so the expected text is built with the same locale; the
    // time is always two digits each, 5:7:9 becoming 05:07:09.
    EXPECT_EQ(deviceClockText(status),
              QLocale().toString(QDate(2026, 12, 17), QLocale::ShortFormat) + " 05:07:09 (UTC)");

    // One unit is a little under a quarter of a nanosecond, so -1 rounds to -0.23 while -215 gives
    // -50.06: rounding comes after the multiplication, as 215 * 0.23 would be only 49.45.
    EXPECT_EQ(ppsDelayText(-215), "-50.06 ns");
    EXPECT_EQ(ppsDelayText(0), "0.00 ns");
    EXPECT_EQ(ppsDelayText(-1), "-0.23 ns");
}

TEST(GaugeGeometry, AnglePlacementAndNeedleTransform) {
    // The value's part of its range is mapped onto the angle range: 50 of 100 is half of 93
    // degrees, 46.5. In the third line the range starts at 10 degrees, and the top value still
    // ends at 100.
    EXPECT_DOUBLE_EQ(gaugeAngle(50, 0, 100, 0, 93), 46.5);
    EXPECT_DOUBLE_EQ(gaugeAngle(0, 0, 100, 0, 93), 0);
    EXPECT_DOUBLE_EQ(gaugeAngle(100, 0, 100, 10, 100), 100);

    // Twice as wide as the dial's proportions: full height, centred across.
    GaugePlacement wide = gaugePlacement(QSize(400, 100), QSize(100, 100));
    EXPECT_DOUBLE_EQ(wide.scale, 1);
    EXPECT_DOUBLE_EQ(wide.offsetX, 150);
    EXPECT_DOUBLE_EQ(wide.offsetY, 0);
    GaugePlacement tall = gaugePlacement(QSize(100, 300), QSize(200, 100));
    EXPECT_DOUBLE_EQ(tall.scale, 0.5);
    EXPECT_DOUBLE_EQ(tall.offsetX, 0);
    EXPECT_DOUBLE_EQ(tall.offsetY, 125);
    // A default QSize is invalid, with -1 for both sides, so the placement falls back to scale 1
    // and no offset.
    GaugePlacement none = gaugePlacement(QSize(400, 100), QSize());
    EXPECT_DOUBLE_EQ(none.scale, 1);
    EXPECT_DOUBLE_EQ(none.offsetX, 0);

    // The pivot stays where the dial puts it, whatever the angle.
    GaugePlacement placement = gaugePlacement(QSize(1148, 300), QSize(574, 300));
    QTransform needle = gaugeNeedleTransform(placement, 287, 299, 93);
    QPointF pivot = needle.map(QPointF(287, 299));
    QPointF onDial = gaugeBackgroundTransform(placement).map(QPointF(287, 299));
    EXPECT_NEAR(pivot.x(), onDial.x(), 1e-9);
    EXPECT_NEAR(pivot.y(), onDial.y(), 1e-9);
    // A point right of the pivot turns clockwise on screen: downwards.
    QPointF turned = gaugeNeedleTransform(GaugePlacement{}, 0, 0, 90).map(QPointF(10, 0));
    EXPECT_NEAR(turned.x(), 0, 1e-9);
    EXPECT_NEAR(turned.y(), 10, 1e-9);
}

// A QWidget needs a QApplication, so one must exist before this test runs. The range is left at
// its default, which the expected values show to be 0 to 100.
TEST(GaugeWidget, ValueIsClampedToItsRange) {
    QGauge gauge;
    gauge.setMinAngle(0);
    gauge.setMaxAngle(93);
    struct Case {
        double value, shown, angle;
    };
    // NaN fails every ordering comparison, so simple limit checks would let it through. It comes
    // after 50 on the same gauge, so reading 0 also shows that the old value is not kept.
    const Case cases[] = {{150, 100, 93}, {-5, 0, 0}, {50, 50, 46.5}, {NAN, 0, 0}};
    for (const Case& c : cases) {
        gauge.setValue(c.value);
        EXPECT_DOUBLE_EQ(gauge.currentValue(), c.shown) << c.value;
        EXPECT_DOUBLE_EQ(gauge.needleAngle(), c.angle) << c.value;
    }
}

TEST(DeviationAxis, ContainsZeroAndIsAtLeastFourWide) {
    struct Case {
        const char* name;
        QCPRange fitted;
        QCPRange shown;
    };
    const Case cases[] = {
        {"small around zero", QCPRange(-1, 1), QCPRange(-2, 2)},
        {"small, positive", QCPRange(0.5, 1.5), QCPRange(-1, 3)},
        {"all positive, wide", QCPRange(2, 10), QCPRange(0, 10)},
        {"all negative, wide", QCPRange(-30, -5), QCPRange(-30, 0)},
        {"spanning zero, wide", QCPRange(-7, 8), QCPRange(-7, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCPRange shown = deviationRange(c.fitted);
        EXPECT_DOUBLE_EQ(shown.lower, c.shown.lower);
        EXPECT_DOUBLE_EQ(shown.upper, c.shown.upper);
    }
}
