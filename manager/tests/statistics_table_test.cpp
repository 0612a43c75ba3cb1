// One port's statistics table with its linked error table: baselines,
// totals, rates, shares and the utilisation cell.

#include "widgets/sqtablewidget.h"

#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Feeds an SQTableWidget a few samples and compares the three texts of a row: total, rate per
// second and percentage. Totals count from a baseline, which is the device's zero after clearAll
// and the next sample after resetCounters. Rates and shares come from the difference between the
// last two samples, so the first sample only gives later ones something to subtract. One
// updateStatistics call fills both the table and, if there is one, the linked table with the error
// rows.
class StatisticsTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.setColumnCount(3);
        table.setRowCount(5);
        linked.setColumnCount(3);
        linked.setRowCount(4);
        // Port 1 selects port_b_statistics; a table that is given no port reads port A, as the
        // last test shows.
        table.setPort(1);
        table.setLinkedTable(&linked);
        // Runs last, when both tables have their sizes and are linked; the first test then expects
        // "0", "0", "-" in both.
        table.clearAll();
    }

    // A port B sample; port A holds other counts that must never show.
    static StatisticsSample sample(uint64_t timeMs, uint64_t valid, uint64_t invalid, uint64_t bytes,
                                   uint64_t maximumBytes = 1000000) {
        StatisticsSample s{};
        s.time_ms = timeMs;
        NerivoAPIPortStatistics& port = s.port_b_statistics;
        port.total_valid = valid;
        port.total_invalid = invalid;
        // Integer division: 400 valid frames split into 200, 100 and 100, and 40 invalid ones into
        // 10, 20 and 10.
        port.less_than_64 = valid / 2;
        port.between_64_and_1518 = valid / 4;
        port.more_than_1518 = valid / 4;
        port.collision = invalid / 4;
        port.crc_error = invalid / 2;
        port.jabber = invalid / 4;
        port.bytes = bytes;
        port.maximum_bytes = maximumBytes;
        s.port_a_statistics.total_valid = 999999;
        s.port_a_statistics.bytes = 999999;
        return s;
    }

    static QStringList row(QTableWidget& t, int r) {
        QStringList texts;
        for (int column = 0; column < 3; ++column) {
            // item is null for a cell that was never filled; the placeholder then fails the
            // comparison instead of crashing the test.
            texts << (t.item(r, column) ? t.item(r, column)->text() : QStringLiteral("<none>"));
        }
        return texts;
    }

    SQTableWidget table;
    QTableWidget linked;
};

TEST_F(StatisticsTableTest, FirstSampleChangesNoCell) {
    table.updateStatistics(sample(1000, 400, 40, 50000));
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(row(table, r), (QStringList{"0", "0", "-"})) << r;
    }
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(row(linked, r), (QStringList{"0", "0", "-"})) << r;
    }
}

TEST_F(StatisticsTableTest, TotalsRatesAndSharesFromTheDevicesZero) {
    table.updateStatistics(sample(1000, 400, 40, 50000));
    table.updateStatistics(sample(3000, 800, 120, 90000, 200000));
    // Totals are the device's own counts after clearAll; the interval is
    // 2 s with 400 valid, 80 invalid frames and 40000 bytes.
    EXPECT_EQ(row(table, 0), (QStringList{"800", "200", "83.33"}));
    // 400 - 200 = 200 more frames in 2 s give 100 per second, and 200 of the interval's 480 frames
    // are 41.67 percent.
    EXPECT_EQ(row(table, 1), (QStringList{"400", "100", "41.67"}));
    EXPECT_EQ(row(table, 2), (QStringList{"200", "50", "20.83"}));
    EXPECT_EQ(row(table, 3), (QStringList{"200", "50", "20.83"}));
    // (40000 + 20 x 400) x 100 / 1000000: the previous sample's capacity.
    EXPECT_EQ(row(table, 4), (QStringList{"90000", "20000", "4.80"}));
    // Error shares use the same divisor, valid and invalid frames together: 80 / 480 is 16.67
    // percent.
    EXPECT_EQ(row(linked, 0), (QStringList{"120", "40", "16.67"}));
    EXPECT_EQ(row(linked, 1), (QStringList{"30", "10", "4.17"}));
    EXPECT_EQ(row(linked, 2), (QStringList{"60", "20", "8.33"}));
    EXPECT_EQ(row(linked, 3), (QStringList{"30", "10", "4.17"}));
}

TEST_F(StatisticsTableTest, ResetCountersRestartsTotalsButNotRates) {
    table.updateStatistics(sample(1000, 400, 40, 50000));
    table.resetCounters();
    EXPECT_EQ(row(table, 0), (QStringList{"0", "0", "-"}));
    table.updateStatistics(sample(2000, 600, 40, 60000));
    // The first sample after the reset, with 600 frames, becomes the new baseline and changes no
    // cell, although an older sample exists.
    EXPECT_EQ(row(table, 0), (QStringList{"0", "0", "-"}));
    table.updateStatistics(sample(3000, 700, 40, 61000));
    EXPECT_EQ(row(table, 0), (QStringList{"100", "100", "100.00"}));
    // Utilisation here is (1000 + 20 x 100) x 100 / 1000000 = 0.30.
    EXPECT_EQ(row(table, 4), (QStringList{"1000", "1000", "0.30"}));
}

TEST_F(StatisticsTableTest, EdgeCases) {
    struct Case {
        const char* name;
        StatisticsSample first, second;
        int tableRow;
        bool linkedRow;
        QStringList texts;
        // Makes the case's first sample the baseline for totals. Without it totals count from the
        // device's zero, so 500 frames show as 500.
        bool takeBaseline = false;
    };
    StatisticsSample restarted = sample(2000, 100, 0, 1000);
    // The capped case would come to (5000 + 20 x 10) x 100 / 100 = 5200 percent. With equal time
    // stamps there is no interval to divide by, so the rate is "-" while total and share are still
    // shown.
    const Case cases[] = {
        // Counts below the baseline: 0, not a wrapped number.
        {"counter went backwards", sample(1000, 500, 0, 5000), restarted, 0, false, {"0", "0", "-"}, true},
        {"no frames: no shares", sample(1000, 500, 40, 5000), sample(2000, 500, 40, 6000), 0, false,
         {"500", "0", "-"}},
        {"no frames: utilisation still shown", sample(1000, 500, 40, 5000), sample(2000, 500, 40, 6000), 4, false,
         {"6000", "1000", "0.10"}},
        {"no frames: linked shares", sample(1000, 500, 40, 5000), sample(2000, 500, 40, 6000), 0, true,
         {"40", "0", "-"}},
        {"utilisation capped", sample(1000, 0, 0, 0, 100), sample(2000, 10, 0, 5000, 100), 4, false,
         {"5000", "5000", "100.00"}},
        {"same time stamp: no rate", sample(1000, 0, 0, 0), sample(1000, 10, 0, 500), 0, false,
         {"10", "-", "100.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's samples, so that time can start at 1000 again.
        table.clearAll();
        if (c.takeBaseline) {
            table.resetCounters();
        }
        // The first sample only sets the baseline.
        table.updateStatistics(c.first);
        table.updateStatistics(c.second);
        EXPECT_EQ(row(c.linkedRow ? linked : static_cast<QTableWidget&>(table), c.tableRow), c.texts);
    }
}

TEST(StatisticsTableAlone, WithoutALinkedTableFillsOnlyItself) {
    SQTableWidget table;
    table.setColumnCount(3);
    table.setRowCount(5);
    table.resetCounters();
    StatisticsSample s{};
    s.time_ms = 1000;
    table.updateStatistics(s);
    s.time_ms = 2000;
    // Port A is read because setPort was not called. The zeroed first sample is the baseline, so
    // the total is 10 - 0.
    s.port_a_statistics.total_valid = 10;
    table.updateStatistics(s);
    EXPECT_EQ(table.item(0, 0)->text(), "10");
    EXPECT_EQ(table.linked(), nullptr);
}

}  // namespace
