// The window's live status fed with synthetic status records: counter
// tables, gauges, charts, the bandwidth log, the PHY tables and the timing
// page. No device library peer: the records come straight in.

#include "charts/time_axis.h"
#include "core/manager_clock.h"
#include "device/statsthread.h"
#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "window/mainwindow.h"

#include <QDir>
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using manager_testing::ScriptedPrompts;

namespace {

constexpr NerivoAPIDeviceType kRj45Type = 5;        // port statistics, PHY
constexpr NerivoAPIDeviceType kNoPhyType = 3;       // port statistics only
// The tests use kHandle + 1 as the handle of some other device.
constexpr int64_t kHandle = 7;
constexpr std::time_t kStart = 1800000000;

// Drives a real MainWindow by handing it records directly. Two time lines run side by side: now is
// the wall clock in seconds, which stamps chart points and log lines, and the tick count in a
// record is the device's clock in milliseconds, from which intervals are taken. A record is
// compared with the one before it, so the first of a test only sets the baseline.
class LiveStatusTest : public ::testing::Test {
protected:
    // The device path names a socket that does not exist, so no device is found and the tests set
    // the current handle and type by hand. The clock is replaced before the window is built, so
    // the window sees test time from the start.
    void SetUp() override {
        ::setenv("NERIVO_CONTROL_DEVICE", QDir::temp().filePath("absent.sock").toLocal8Bit().constData(), 1);
        ManagerClock::set([this] { return now; });
        // This flag is static and outlives a window. Left over from an earlier test, it would
        // suppress the first "Link Up" line that several tests count.
        MainWindow::linkUpLogged = false;
        window = std::make_unique<MainWindow>();
        // A resync request must not reach a real time server.
        window->deviceWorker()->setSntpQuery([](uint32_t&, uint32_t&) { return -1; });
        ui = window->form();
        window->currentHandle = kHandle;
        window->currentDeviceType = kRj45Type;
    }
    // The window goes first, while the clock still answers. The clock function holds a pointer to
    // this fixture, so it has to be replaced before the fixture is destroyed.
    void TearDown() override {
        window.reset();
        ManagerClock::set({});
    }

    // A record of the current device at timeMs: port A and port B carry
    // running counts that grow with the sample number.
    StatsThreadInfo record(uint64_t timeMs) const {
        // Addressed to the current handle and typed like the current device. The port counters are
        // left for the caller to fill in.
        StatsThreadInfo info = StatsThreadInfo::forDevice(kHandle);
        info.deviceType = window->currentDeviceType;
        info.capabilities = NerivoAPIGetDeviceCapabilities(info.deviceType);
        info.statistics.layout = 1;
        info.statistics.tickCount = timeMs;
        // Equal to the tick count, as if the link had been up since tick 0. Later records then
        // show a longer duration, and a test simulates a link restart by lowering it.
        info.statistics.data.v1.linkUpDuration = timeMs;
        info.linkStatus.portA.speed = NerivoAPILinkSpeed_1G;
        info.linkStatus.portB.speed = NerivoAPILinkSpeed_1G;
        return info;
    }

    // Sends one record per second, the clock following it.
    void feed(StatsThreadInfo info) {
        window->showStatistics(info);
        // The clock moves on after the record is shown, so the newest point lies at now - 1 once
        // feed returns.
        ++now;
    }

    // n samples, each one second after the last, with per-second counts.
    void feedSteady(int n, uint64_t validPerSecond = 100, uint64_t bytesPerSecond = 12000) {
        // nextTime and sampleCount carry on between calls, so a second call continues the same
        // series. The very first sample has counts of 0 and serves as the baseline.
        for (int i = 0; i < n; ++i) {
            StatsThreadInfo info = record(nextTime);
            NerivoAPIPortStatistics& a = info.statistics.data.v1.portA;
            a.total_valid = validPerSecond * sampleCount;
            // The valid frames are all counted as small ones too, so the share of small frames
            // comes out at 100 percent.
            a.less_than_64 = validPerSecond * sampleCount;
            a.bytes = bytesPerSecond * sampleCount;
            // The capacity that percentages refer to. With the default arguments a second gives
            // (12000 + 20 x 100) x 100 / 125000 = 11.2 percent.
            a.maximum_bytes = 125000;
            info.statistics.data.v1.portB = a;
            feed(info);
            nextTime += 1000;
            ++sampleCount;
        }
    }

    // The form shows valid, invalid and bandwidth curves at first.
    void uncheckChartBoxes() {
        // Setting a box from code does not redraw the charts, so a test calls graphs_display once
        // its boxes are set.
        for (QCheckBox* box : ui->chartsTab->findChildren<QCheckBox*>()) {
            box->setChecked(false);
        }
    }

    // A chart has 72 curves: four resolutions of 18, each with nine per-second curves followed by
    // nine percentage curves. Curve 18 x 2 + 8 is thus the ninth series, bytes per second, at the
    // third resolution.
    int points(QCustomPlot* chart, int curve) const { return chart->graph(curve)->data()->size(); }

    std::time_t now = kStart;
    // The tick count of the next steady sample, in milliseconds.
    uint64_t nextTime = 1000;
    uint64_t sampleCount = 0;
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
};

// A single record covers no interval, so the gauges stay at 0, the charts stay empty and the
// counter table does not even have its cells yet.
TEST_F(LiveStatusTest, FirstSampleOnlyEstablishesTheBaselines) {
    window->showStatistics(record(5000));
    for (QGauge* gauge : {ui->meters_a_bw_gauge, ui->meters_b_bw_gauge, ui->meters_a_avbw_gauge,
                          ui->meters_a_avcrc_gauge, ui->meters_b_avbw_gauge, ui->meters_b_avcrc_gauge}) {
        EXPECT_EQ(gauge->currentValue(), 0) << gauge->objectName().toStdString();
        EXPECT_TRUE(gauge->hasPictures());
        EXPECT_DOUBLE_EQ(gauge->maximumAngle(), 93);
        // The same pivot that the resource test checks in the dial and needle pictures.
        EXPECT_EQ(gauge->center(), QPointF(287, 299));
    }
    for (int curve = 0; curve < 72; ++curve) {
        EXPECT_EQ(points(ui->graphs_a, curve), 0);
        EXPECT_EQ(points(ui->graphs_b, curve), 0);
    }
    EXPECT_EQ(ui->tableWidget->item(0, 0), nullptr);
}

TEST_F(LiveStatusTest, GaugesTablesAndLabelsFromKnownDifferences) {
    // Port A gets the given counts; port B gets only dropped packets, so its gauge has to stay at
    // 0 while the dropped packets of both ports are added up.
    auto at = [&](uint64_t timeMs, uint64_t valid, uint64_t invalid, uint64_t crc, uint64_t bytes) {
        StatsThreadInfo info = record(timeMs);
        NerivoAPIPortStatistics& a = info.statistics.data.v1.portA;
        a.total_valid = valid;
        a.total_invalid = invalid;
        a.crc_error = crc;
        a.bytes = bytes;
        a.maximum_bytes = 100000;
        a.hardware_dropped_packets = 3;
        info.statistics.data.v1.portB.hardware_dropped_packets = 4;
        info.statistics.data.v1.linkUpDuration = 3723000 + timeMs;  // 1:02:03 and more
        info.statistics.data.v1.lastLinkDownDuration = 1500;
        return info;
    };
    // The baseline: the readings below come from the differences to these counts.
    window->showStatistics(at(1000, 1000, 10, 5, 100000));
    // 1 s: 1000 valid frames, 36000 bytes: (36000 + 20 x 1000) x 100 / 100000.
    window->showStatistics(at(2000, 2000, 10, 5, 136000));
    EXPECT_DOUBLE_EQ(ui->meters_a_bw_gauge->currentValue(), 56);
    // With one interval measured, the average equals the momentary reading.
    EXPECT_DOUBLE_EQ(ui->meters_a_avbw_gauge->currentValue(), 56);
    EXPECT_DOUBLE_EQ(ui->meters_b_bw_gauge->currentValue(), 0);
    // 3 s more, 16 percent of the device's interval: the average weighs each
    // sample by the time it covers.
    window->showStatistics(at(5000, 2000, 210, 105, 152000));
    // Only 16000 more bytes and no valid frames: 16000 x 100 / 100000 = 16. The 200 new invalid
    // frames add no overhead, and the capacity is taken as given, not multiplied by the three
    // seconds.
    EXPECT_DOUBLE_EQ(ui->meters_a_bw_gauge->currentValue(), 16);
    // (56000 + 48000) / 4000 = 26. A plain mean of the two readings would give 36.
    EXPECT_DOUBLE_EQ(ui->meters_a_avbw_gauge->currentValue(), (1000 * 56.0 + 3000 * 16.0) / 4000);
    // 100 CRC errors among 1200 frames since the restart, the divisor + 1.
    EXPECT_DOUBLE_EQ(ui->meters_a_avcrc_gauge->currentValue(), 100 * 100.0 / 1201);
    // Nothing has been reset, so the table shows the device's own count and not the difference to
    // the first record.
    EXPECT_EQ(ui->tableWidget->item(0, 0)->text(), "2000");
    EXPECT_EQ(ui->tableWidget_3->item(2, 0)->text(), "105");
    // The hardware drops of both ports together, 3 + 4.
    EXPECT_EQ(ui->features_drop_label->text(), "7");
    // 3723000 + 5000 ms are 3728 seconds, or 1:02:08.
    EXPECT_EQ(ui->features_link_up_label->text(), "1:02:08");
    EXPECT_EQ(ui->features_link_down_label->text(), "1.500 s");

    // Overhead beyond the capacity: capped.
    window->showStatistics(at(6000, 12000, 210, 105, 252000));
    // The sum would be (100000 + 20 x 10000) x 100 / 100000 = 300 percent.
    EXPECT_DOUBLE_EQ(ui->meters_a_bw_gauge->currentValue(), 100);
}

// Resetting port A restarts its table and averages at the next sample, while port B, fed the same
// counts, goes on and serves as the comparison.
TEST_F(LiveStatusTest, AverageRestartKeepsTheBandwidthReadingAndZeroesCrc) {
    auto at = [&](uint64_t timeMs, uint64_t valid, uint64_t crc, uint64_t bytes) {
        StatsThreadInfo info = record(timeMs);
        NerivoAPIPortStatistics& a = info.statistics.data.v1.portA;
        a.total_valid = valid;
        a.crc_error = crc;
        a.bytes = bytes;
        a.maximum_bytes = 100000;
        info.statistics.data.v1.portB = a;
        return info;
    };
    window->showStatistics(at(1000, 0, 0, 0));
    window->showStatistics(at(2000, 100, 50, 48000));
    // (48000 + 20 x 100) x 100 / 100000 = 50. An assertion, because the checks after the reset
    // mean nothing unless both averages have moved away from 0.
    ASSERT_DOUBLE_EQ(ui->meters_a_avbw_gauge->currentValue(), 50);
    ASSERT_GT(ui->meters_b_avcrc_gauge->currentValue(), 0);
    window->counters_resetA();
    window->showStatistics(at(3000, 200, 90, 58000));
    EXPECT_DOUBLE_EQ(ui->meters_a_avbw_gauge->currentValue(), 50);  // kept on the restart sample
    EXPECT_DOUBLE_EQ(ui->meters_a_avcrc_gauge->currentValue(), 0);
    // The momentary reading is not affected by the reset: (10000 + 20 x 100) x 100 / 100000 = 12.
    EXPECT_DOUBLE_EQ(ui->meters_a_bw_gauge->currentValue(), 12);
    // Port B kept counting.
    EXPECT_DOUBLE_EQ(ui->meters_b_avbw_gauge->currentValue(), (50 + 12) / 2.0);
    // 90 errors among 200 valid frames, with 1 added to the divisor.
    EXPECT_DOUBLE_EQ(ui->meters_b_avcrc_gauge->currentValue(), 90 * 100.0 / 201);
    // The first sample after the reset becomes port A's new zero point. Port B still shows the
    // full 200, and the next sample shows 300 - 200 = 100 for port A.
    EXPECT_EQ(ui->tableWidget->item(0, 0)->text(), "0");
    EXPECT_EQ(ui->tableWidget_2->item(0, 0)->text(), "200");
    window->showStatistics(at(4000, 300, 90, 68000));
    EXPECT_EQ(ui->tableWidget->item(0, 0)->text(), "100");
    // The 50 percent from before the reset no longer counts in the average.
    EXPECT_DOUBLE_EQ(ui->meters_a_avbw_gauge->currentValue(), 12);
}

// The four resolutions place a point every 1, 6, 60 and 360 seconds. In 720 seconds that makes
// 720, 120, 12 and 2 points; the first two are cut to the 100 periods a chart shows, which is 101
// points with both ends.
TEST_F(LiveStatusTest, PointsEveryResolutionsPeriodTrimmedToTheWindow) {
    feedSteady(1 + 720);  // the baseline, then 720 seconds
    const int expected[4] = {101, 101, 12, 2};  // 100 periods back from the newest, both ends
    for (int k = 0; k < 4; ++k) {
        for (int curve = 0; curve < 18; ++curve) {
            EXPECT_EQ(points(ui->graphs_a, 18 * k + curve), expected[k]) << k << " " << curve;
            EXPECT_EQ(points(ui->graphs_b, 18 * k + curve), expected[k]) << k << " " << curve;
        }
    }
    // Values: 100 small frames and 12000 bytes a second, 9.6 + 1.6 percent.
    const QCPGraph* perSecond = ui->graphs_a->graph(18 * 3 + 0);
    // Still 100 although the point covers 360 seconds: the first nine curves of a resolution are
    // rates per second, not sums over the period.
    EXPECT_DOUBLE_EQ((perSecond->data()->constEnd() - 1)->value, 100);
    EXPECT_DOUBLE_EQ((ui->graphs_a->graph(18 * 2 + 8)->data()->constEnd() - 1)->value, 12000);
    // Curve 27 is the percentage counterpart of curve 18: small frames as a share of the valid
    // ones, here 100 of 100.
    EXPECT_DOUBLE_EQ((ui->graphs_a->graph(18 * 1 + 9)->data()->constEnd() - 1)->value, 100);
    // Curve 17 is the ninth percentage curve of the finest resolution, the bandwidth use including
    // frame overhead.
    EXPECT_DOUBLE_EQ((ui->graphs_b->graph(17)->data()->constEnd() - 1)->value, 11.2);
    // The newest point is now's second; the oldest 100 periods before.
    const double newest = static_cast<double>(now - 1);
    EXPECT_DOUBLE_EQ((ui->graphs_a->graph(0)->data()->constEnd() - 1)->key, newest);
    EXPECT_DOUBLE_EQ(ui->graphs_a->graph(0)->data()->constBegin()->key, newest - 100);
    // 100 periods of 6 seconds back. 720 is a multiple of 6, so this resolution also has its
    // newest point at the last sample.
    EXPECT_DOUBLE_EQ(ui->graphs_a->graph(18)->data()->constBegin()->key, newest - 600);
}

// A curve is visible only if its resolution, its kind and its box are all selected. Boxes 1 and 9
// of port A stand for series 0 and 8, and box 5 of port B for series 4.
TEST_F(LiveStatusTest, ShownCurvesAndAxesFollowResolutionKindAndBoxes) {
    uncheckChartBoxes();
    ui->graphs_1_a_check->setChecked(true);
    ui->graphs_9_a_check->setChecked(true);
    ui->graphs_5_b_check->setChecked(true);
    struct Case {
        int resolution;
        bool perSecond;
        double span;
    };
    const Case cases[] = {{0, true, 100}, {1, false, 600}, {2, true, 6000}, {3, false, 36000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        (c.perSecond ? ui->graphs_ps_radio : ui->graphs_per_radio)->setChecked(true);
        ui->graphs_resolution_dropdown->setCurrentIndex(c.resolution);
        // Needed because the radio buttons do not redraw when set from code, and the resolution
        // box does so only if its index really changes.
        window->graphs_display();
        const int kind = c.perSecond ? 0 : 1;
        for (int curve = 0; curve < 72; ++curve) {
            // For resolution 1 and percentages the base is 18 + 9 = 27, so port A shows curves 27
            // and 35 and port B shows curve 31.
            const int base = 18 * c.resolution + 9 * kind;
            EXPECT_EQ(ui->graphs_a->graph(curve)->visible(), curve == base || curve == base + 8) << curve;
            EXPECT_EQ(ui->graphs_b->graph(curve)->visible(), curve == base + 4) << curve;
        }
        for (QCustomPlot* chart : {static_cast<QCustomPlot*>(ui->graphs_a), static_cast<QCustomPlot*>(ui->graphs_b)}) {
            // The axis ends a quarter second after the clock's time, which leaves the newest point
            // just inside the edge.
            EXPECT_DOUBLE_EQ(chart->xAxis->range().upper, now + 0.25);
            EXPECT_DOUBLE_EQ(chart->xAxis->range().lower, now + 0.25 - c.span);
            auto ticker = chart->xAxis->ticker().dynamicCast<FixedStepDateTimeTicker>();
            // The cast gives null for a ticker of another class, so the test stops here before
            // using it.
            ASSERT_TRUE(ticker);
            // Ten divisions whatever the span: 10, 60, 600 or 3600 seconds each.
            EXPECT_DOUBLE_EQ(ticker->tickStep(), c.span / 10);
            EXPECT_EQ(ticker->dateTimeFormat(), "hh:mm:ss");
            EXPECT_DOUBLE_EQ(chart->yAxis->range().lower, 0);
        }
    }
}

// Hidden curves must not stretch the value axis, or a byte count of 40000 would flatten a frame
// count of 250 into the base line.
TEST_F(LiveStatusTest, ValueAxisWidensToShownCurvesOnly) {
    ui->graphs_resolution_dropdown->setCurrentIndex(0);
    ui->graphs_ps_radio->setChecked(true);
    uncheckChartBoxes();
    ui->graphs_1_a_check->setChecked(true);
    window->graphs_display();
    // graphs_display is not called again after this, so the axis has to follow the incoming
    // samples by itself.
    feedSteady(3, 250, 40000);
    EXPECT_DOUBLE_EQ(ui->graphs_a->yAxis->range().lower, 0);
    EXPECT_GE(ui->graphs_a->yAxis->range().upper, 250);
    EXPECT_LT(ui->graphs_a->yAxis->range().upper, 40000);  // the bytes curve is hidden
    // With no curve shown, the axis has a height of 1 and not an empty range.
    EXPECT_DOUBLE_EQ(ui->graphs_b->yAxis->range().upper, 1);  // nothing shown on port B
    // Box texts have fixed colours, whether the box is checked or not. The three lines each look
    // at a different palette group, since setting one group alone would lose the colour when the
    // window is inactive or the box disabled.
    EXPECT_EQ(ui->graphs_1_a_check->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(ui->graphs_2_b_check->palette().color(QPalette::Disabled, ui->graphs_2_b_check->foregroundRole()),
              QColor(Qt::red));
    EXPECT_EQ(ui->graphs_9_a_check->palette().color(QPalette::Inactive, ui->graphs_9_a_check->foregroundRole()),
              QColor(Qt::gray));
}

// Clearing removes the points but not the counts that the next points are measured from. Otherwise
// the coarser resolutions would have to begin their periods again.
TEST_F(LiveStatusTest, ClearingTheChartsKeepsTheirBaselines) {
    feedSteady(1 + 5);
    window->graphs_clear();
    for (int curve = 0; curve < 72; ++curve) {
        ASSERT_EQ(points(ui->graphs_a, curve), 0);
    }
    feedSteady(1);  // the sixth second: the "60s/division" point covers six seconds
    // The finest resolution places a point every second, so the one new sample is enough.
    EXPECT_EQ(points(ui->graphs_a, 0), 1);
    ASSERT_EQ(points(ui->graphs_a, 18), 1);
    // 600 frames over the six seconds since the first sample, or 100 a second. The period thus
    // reaches back across the clear.
    EXPECT_DOUBLE_EQ(ui->graphs_a->graph(18)->data()->constBegin()->value, 100);
    // Only 6 of this resolution's 60 seconds have passed, so no point is due.
    EXPECT_EQ(points(ui->graphs_a, 36), 0);
}

// Two hazards in one record: the interval is 0 ms, which would divide by zero, and the unsigned
// counts go backwards, which would wrap to a huge difference. The curves of the finest resolution
// must get a plain 0.
TEST_F(LiveStatusTest, BackwardsCountersAndEmptyIntervalsGiveFiniteSmallPoints) {
    StatsThreadInfo high = record(1000);
    high.statistics.data.v1.portA.total_valid = 1000000;
    high.statistics.data.v1.portA.bytes = 1000000;
    feed(high);
    StatsThreadInfo low = record(1000);  // same tick and fewer counts
    // Longer than in the first record, so the lower counts are not taken for a link restart, which
    // would empty the charts.
    low.statistics.data.v1.linkUpDuration = 2000;
    low.statistics.data.v1.portA.total_valid = 10;
    feed(low);
    for (int curve = 0; curve < 18; ++curve) {
        // Stops before constBegin would be read from an empty curve.
        ASSERT_EQ(points(ui->graphs_a, curve), 1);
        double value = ui->graphs_a->graph(curve)->data()->constBegin()->value;
        EXPECT_TRUE(std::isfinite(value)) << curve;
        EXPECT_EQ(value, 0) << curve;
    }
}

// A link duration shorter than in the previous record means that the link went down in between,
// even though no record showed it down.
TEST_F(LiveStatusTest, LinkLinesAndResetOnALinkRestart) {
    feedSteady(3);
    StatsThreadInfo restarted = record(nextTime);
    // 10 ms after a record that said 3000 ms.
    restarted.statistics.data.v1.linkUpDuration = 10;
    feed(restarted);
    // The restart emptied the charts and started the tables again.
    EXPECT_EQ(points(ui->graphs_a, 0), 0);
    EXPECT_EQ(ui->tableWidget->item(0, 0)->text(), "0");
    // The duration grows again, from 10 to 5000 ms, and this sample brings the second "Link Up"
    // line.
    feed(record(nextTime + 1000));
    const QStringList lines = ui->log_txt->toPlainText().split('\n');
    // An assertion, because the next lines index the list.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" - Link Up"));
    EXPECT_TRUE(lines[1].endsWith(" - Link Down"));
    EXPECT_TRUE(lines[2].endsWith(" - Link Up"));
    // "Link Up" again only after a "Link Down", whichever window writes it.
    MainWindow second;
    second.currentHandle = kHandle;
    second.showStatistics(record(1000));
    // The flag that remembers a logged "Link Up" is shared by the windows, and the first window
    // has just set it, so this one writes nothing.
    EXPECT_TRUE(second.form()->log_txt->toPlainText().isEmpty());
}

// An alarm fires when the value reaches its threshold, although the logged text says ">". The two
// bandwidth thresholds sit on either side of the limit: 11.2 fires at exactly 11.2 percent, and
// 11.21 does not.
TEST_F(LiveStatusTest, AlarmsIncludeEqualityAndAZeroThreshold) {
    ui->log_a_bw_check->setChecked(true);
    ui->log_a_bw_val->setValue(11.2);  // exactly the bandwidth of feedSteady
    ui->log_b_crc_check->setChecked(true);
    ui->log_b_crc_val->setValue(0);
    ui->log_b_bw_check->setChecked(true);
    ui->log_b_bw_val->setValue(11.21);
    feedSteady(3);
    QStringList lines = ui->log_txt->toPlainText().split('\n');
    // Link Up, then per sample after the alarm baseline: port A bandwidth and
    // port B CRC (0 % >= 0 %).
    ASSERT_EQ(lines.size(), 1 + 2 * 2) << ui->log_txt->toPlainText().toStdString();
    EXPECT_TRUE(lines[1].endsWith(" - Port A Bandwidth usage > 11.20% (11.20%)")) << lines[1].toStdString();
    // No CRC errors at all still meet a threshold of 0, so the check box alone decides whether
    // such an alarm is on.
    EXPECT_TRUE(lines[2].endsWith(" - Port B CRC error percentage > 0.00% (0.00%)")) << lines[2].toStdString();
    // The stamp is the system locale's long date and time.
    const QString stamp =
        QLocale::system().toString(QDateTime::fromSecsSinceEpoch(now - 2), QLocale::LongFormat);
    // Three samples have moved the clock three seconds on. The first alarm comes from the second
    // sample, stamped one second after the start, which is now - 2.
    EXPECT_EQ(lines[1], stamp + " - Port A Bandwidth usage > 11.20% (11.20%)");

    // A real click on the window's own button, so this also covers the binding of the button to
    // its slot.
    ui->log_clear_btn->click();
    EXPECT_TRUE(ui->log_txt->toPlainText().isEmpty());
}

// The alarm looks at the errors and frames since the previous sample, with 1 added to the frames,
// so the 99 valid frames make round hundreds.
TEST_F(LiveStatusTest, CrcAlarmAgainstThePreviousSample) {
    ui->log_a_crc_check->setChecked(true);
    ui->log_a_crc_val->setValue(10);
    auto at = [&](uint64_t timeMs, uint64_t valid, uint64_t crc) {
        StatsThreadInfo info = record(timeMs);
        info.statistics.data.v1.portA.total_valid = valid;
        info.statistics.data.v1.portA.crc_error = crc;
        return info;
    };
    // Sets the baseline and logs "Link Up", which is the first of the two lines expected below.
    feed(at(1000, 0, 0));
    feed(at(2000, 99, 10));   // 10 of 100: 10.00 % >= 10 %
    feed(at(3000, 198, 19));  // 9 of 100: below
    const QStringList lines = ui->log_txt->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(" - Port A CRC error percentage > 10.00% (10.00%)")) << lines[1].toStdString();
}

// In the three tables, column 0 holds the names, column 1 port A and column 2 port B. Values that
// exist only at 1 Gbps read "N/A" at 100 Mbps, even if the record carries a number for them.
TEST_F(LiveStatusTest, PhyTablesDownAt100MbpsAt1GbpsAndWithoutPhy) {
    StatsThreadInfo info = record(1000);
    info.linkStatus.portA.speed = NerivoAPILinkSpeed_100M;
    info.linkStatus.portA.duplex = 1;
    info.linkStatus.phy[0].masterSlaveResolution = 2;
    info.linkStatus.phy[0].idleErrorCount = 17;
    // The window adds this value up from sample to sample, unlike idleErrorCount, which it shows
    // as it comes.
    info.linkStatus.phy[0].word4Bit5 = 4;
    info.linkStatus.portB.speed = NerivoAPILinkSpeed_1G;
    info.linkStatus.phy[1].masterSlaveResolution = 1;
    info.linkStatus.phy[1].lpAutoNegCapable = 1;
    info.linkStatus.phy[1].lpAdv1000TFdx = 1;
    info.linkStatus.phy[1].word4Bit5 = 1;
    feed(info);
    // The same record again: the sums in row 17 become 4 + 4 = 8 and 1 + 1 = 2, while the idle
    // error count stays at 17.
    feed(info);
    EXPECT_EQ(ui->physRegsTable1->item(0, 1)->text(), "100Mbps HDX");
    // The record holds a resolution of 2 for port A, but the port runs at 100 Mbps.
    EXPECT_EQ(ui->physRegsTable1->item(1, 1)->text(), "N/A");
    EXPECT_EQ(ui->physRegsTable1->item(0, 2)->text(), "1Gbps FDX");
    EXPECT_EQ(ui->physRegsTable1->item(1, 2)->text(), "Slave");
    EXPECT_EQ(ui->physRegsTable2->item(4, 2)->text(), "Yes");
    EXPECT_EQ(ui->physRegsTable2->item(4, 1)->text(), "N/A");
    EXPECT_EQ(ui->physRegsTable3->item(5, 1)->text(), "17");
    EXPECT_EQ(ui->physRegsTable3->item(17, 1)->text(), "8");
    EXPECT_EQ(ui->physRegsTable3->item(17, 2)->text(), "2");
    EXPECT_EQ(ui->physRegsTable3->item(0, 0)->text(), "Parallel detection fault");  // the form's names stay

    info.linkStatus.portA.speed = NerivoAPILinkSpeed_Down;
    feed(info);
    EXPECT_EQ(ui->physRegsTable1->item(0, 1)->text(), "Down");
    EXPECT_EQ(ui->physRegsTable3->item(2, 1)->text(), "N/A");
    // A port that is down starts its sum again, while port B goes on to 3. After the link returns,
    // port A begins with 4 and not 12.
    EXPECT_EQ(ui->physRegsTable3->item(17, 1)->text(), "0");
    EXPECT_EQ(ui->physRegsTable3->item(17, 2)->text(), "3");
    info.linkStatus.portA.speed = NerivoAPILinkSpeed_100M;
    feed(info);
    EXPECT_EQ(ui->physRegsTable3->item(17, 1)->text(), "4");

    // The record still carries the RJ45 type, so it is the window's current device type that
    // decides whether the tables are filled.
    window->currentDeviceType = kNoPhyType;
    feed(info);
    for (QTableWidget* table : {ui->physRegsTable1, ui->physRegsTable2, ui->physRegsTable3}) {
        for (int row = 0; row < table->rowCount(); ++row) {
            // The cells remain and only their texts are emptied, so the items can be read without
            // a null check.
            EXPECT_EQ(table->item(row, 1)->text(), "");
            EXPECT_EQ(table->item(row, 2)->text(), "");
        }
    }
}

TEST_F(LiveStatusTest, DroppedCountOfTheCurrentDeviceOnly) {
    StatsThreadInfo info = record(1000);
    // Larger than 32 bits can hold, so a narrower type on the way to the label would show.
    info.statistics.softwareDroppedPackets = 12345678901ull;
    window->droppedUpdate(info);
    EXPECT_EQ(ui->features_sw_dropped->text(), "12345678901");
    info.handle = kHandle + 1;
    info.statistics.softwareDroppedPackets = 5;
    window->droppedUpdate(info);
    EXPECT_EQ(ui->features_sw_dropped->text(), "12345678901");
    // With no device type the label goes back to 0, even though the record matches the handle and
    // carries a count of 5.
    window->currentDeviceType = 0;
    info.handle = kHandle;
    window->droppedUpdate(info);
    EXPECT_EQ(ui->features_sw_dropped->text(), "0");
}

// Adds the timing records to the same window and clock. They go in through timingStatusUpdate, so
// no statistics baseline is needed and the first record already gives a chart point.
class TimingPageTest : public LiveStatusTest {
protected:
    // A record with a full fix and both GPS and PPS present; only the external PPS is missing. The
    // deviation is the value the chart plots.
    StatsThreadInfo timing(double deviation) const {
        StatsThreadInfo info = StatsThreadInfo::forDevice(kHandle);
        info.timingStatus.fix = 2;
        info.timingStatus.gpsPps = 1;
        info.timingStatus.externalPps = 0;
        info.timingStatus.timestampSync = 1;
        info.timingStatus.gpsSatellites = 8;
        info.timingStatus.glonassSatellites = 3;
        info.timingStatus.usedSatellites = 10;
        info.timingStatus.precision = 20;
        info.timingStatus.deviation = deviation;
        info.timingStatus.timeSource = NerivoAPITimeSource_GPS;
        info.timingStatus.year = 2026;
        info.timingStatus.month = 12;
        info.timingStatus.day = 17;
        info.timingStatus.hour = 5;
        info.timingStatus.minute = 30;
        info.timingStatus.second = 1;
        return info;
    }
    void feedTiming(const StatsThreadInfo& info) {
        window->timingStatusUpdate(info);
        // As in feed, the clock moves on afterwards, so the point just added lies at now - 1.
        ++now;
    }
    static bool shows(QLabel* label, const char* picture) {
        // The null check comes first because a label without a picture and a mistyped path would
        // both give empty images, which compare as equal.
        return !label->pixmap(Qt::ReturnByValue).isNull() &&
               label->pixmap(Qt::ReturnByValue).toImage() == QPixmap(picture).toImage();
    }
    QCPGraph* chart() const { return ui->TimingChart->graph(0); }
};

// The first record shows the good state. The second weakens the fix, the PPS and the time source,
// while the satellite counts stay, so the detected bullet remains green.
TEST_F(TimingPageTest, BulletsTextsAndClock) {
    feedTiming(timing(-3.5));
    EXPECT_TRUE(shows(ui->GPSDetectedBullet, ":/gps/green.png"));
    EXPECT_TRUE(shows(ui->GPSFixBullet, ":/gps/green.png"));
    EXPECT_TRUE(shows(ui->TRAIMBullet, ":/gps/green.png"));
    EXPECT_TRUE(shows(ui->ExtPPSBullet, ":/gps/red.png"));
    EXPECT_TRUE(shows(ui->OscSyncedBullet, ":/gps/green.png"));
    EXPECT_TRUE(shows(ui->SystemSyncedBullet, ":/gps/green.png"));
    EXPECT_EQ(ui->TimingTimeSource->text(), "GPS");
    // The deviation appears without padding zeros: -3.5 here and plain 1 in the second record.
    EXPECT_EQ(ui->GPSSats->text(),
              "GPS : 8 GLONASS : 3 Satellites used : 10\nGPS PPS estimated accuracy : 20 ns\nDeviation from PPS : -3.5 ns\n");
    // The date follows the locale, but the time is put together with two digits for each part:
    // hour 5 becomes "05".
    EXPECT_EQ(ui->TimingCurrentTime->text(),
              QLocale().toString(QDate(2026, 12, 17), QLocale::ShortFormat) + " 05:30:01 (UTC)");

    StatsThreadInfo unknown = timing(1);
    unknown.timingStatus.fix = 1;
    unknown.timingStatus.gpsPps = 0;
    unknown.timingStatus.timeSource = NerivoAPITimeSource_None;
    feedTiming(unknown);
    EXPECT_TRUE(shows(ui->GPSFixBullet, ":/gps/yellow.png"));
    EXPECT_TRUE(shows(ui->TRAIMBullet, ":/gps/red.png"));
    EXPECT_TRUE(shows(ui->SystemSyncedBullet, ":/gps/red.png"));
    EXPECT_TRUE(shows(ui->GPSDetectedBullet, ":/gps/green.png"));
    EXPECT_EQ(ui->TimingTimeSource->text(), "");
    // Without the PPS and the full fix, the accuracy line is left out completely instead of
    // showing an old or zero value.
    EXPECT_EQ(ui->GPSSats->text(), "GPS : 8 GLONASS : 3 Satellites used : 10\nDeviation from PPS : 1 ns\n");

    // Another device's record changes nothing.
    StatsThreadInfo other = timing(99);
    other.handle = kHandle + 1;
    other.timingStatus.timeSource = NerivoAPITimeSource_SNTP;
    feedTiming(other);
    EXPECT_EQ(ui->TimingTimeSource->text(), "");
    // One point for each of the two records of this device; the third record added none.
    EXPECT_EQ(chart()->data()->size(), 2);
}

// The value axis includes 0 and is at least 4 wide. Deviations from -1 to 1 give -2 to 2, and 5
// and 12 give 0 to 12.
TEST_F(TimingPageTest, ValueAxisRuleAndHundredSecondWindow) {
    for (double deviation : {-1.0, 0.5, 1.0}) {
        feedTiming(timing(deviation));
    }
    EXPECT_DOUBLE_EQ(ui->TimingChart->yAxis->range().lower, -2);
    EXPECT_DOUBLE_EQ(ui->TimingChart->yAxis->range().upper, 2);
    // Empties the chart, so the negative values above do not affect the next range.
    window->slot_timing_graph_reset();
    for (double deviation : {5.0, 12.0}) {
        feedTiming(timing(deviation));
    }
    EXPECT_DOUBLE_EQ(ui->TimingChart->yAxis->range().lower, 0);
    EXPECT_DOUBLE_EQ(ui->TimingChart->yAxis->range().upper, 12);
    // Older points than 100 s go, the axis ends a quarter second after now.
    for (int second = 0; second < 150; ++second) {
        feedTiming(timing(7));
    }
    const double newest = static_cast<double>(now - 1);
    // One point a second over 100 seconds, with both ends counted. The points of 5 and 12 have
    // been dropped by then.
    EXPECT_EQ(chart()->data()->size(), 101);
    EXPECT_DOUBLE_EQ(chart()->data()->constBegin()->key, newest - 100);
    // Measured from newest and not from now, because the axis was set during the last record,
    // before the clock moved on.
    EXPECT_DOUBLE_EQ(ui->TimingChart->xAxis->range().upper, newest + 0.25);
    EXPECT_DOUBLE_EQ(ui->TimingChart->xAxis->range().lower, newest + 0.25 - 100);
    EXPECT_DOUBLE_EQ(ui->TimingChart->yAxis->range().lower, 0);
    EXPECT_GE(ui->TimingChart->yAxis->range().upper, 7);
}

// Sends the mouse events straight to the chart. The widget gets a fixed size first, so that the
// point (100, 70) lies inside it.
TEST_F(TimingPageTest, AClickEmptiesTheChart) {
    ui->TimingChart->resize(400, 140);
    feedTiming(timing(3));
    feedTiming(timing(4));
    ASSERT_EQ(chart()->data()->size(), 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The fourth argument is the set of buttons held after the event: the left one on a press,
        // none on a release.
        QMouseEvent event(type, QPointF(100, 70), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(ui->TimingChart, &event);
    }
    EXPECT_EQ(chart()->data()->size(), 0);
    // The range is kept by the empty fit, then held at 0 and 4 wide at least.
    EXPECT_LE(ui->TimingChart->yAxis->range().lower, 0);
    EXPECT_GE(ui->TimingChart->yAxis->range().size(), 4);
    // The chart goes on taking points after it was emptied.
    feedTiming(timing(1));
    EXPECT_EQ(chart()->data()->size(), 1);
}

// The label turns slider steps into nanoseconds: -215 steps are -50.06 ns, about 0.233 ns a step.
// Moving the slider also has to start the delayed handling of the features.
TEST_F(TimingPageTest, PpsLabelAtTheSlidersEndsRestartsTheFeaturesTimer) {
    ui->TimingPPSDelay->setValue(-215);
    EXPECT_EQ(ui->TimingPPSDelayLabel->text(), "-50.06 ns");
    ui->TimingPPSDelay->setValue(0);
    EXPECT_EQ(ui->TimingPPSDelayLabel->text(), "0.00 ns");
    bool restarted = false;
    // Only timers that belong directly to the window count, so one running inside a child widget
    // cannot satisfy the check.
    for (QTimer* timer : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        restarted = restarted || (timer->isSingleShot() && timer->isActive());
    }
    EXPECT_TRUE(restarted);
}

TEST_F(TimingPageTest, ResyncRequestsAndTheSntpFailureBox) {
    std::vector<StatsThreadInfo> resyncs;
    QObject::connect(window.get(), &MainWindow::signal_timing_resync,
                     [&resyncs](StatsThreadInfo info) { resyncs.push_back(info); });
    // The buttons emit a request signal and do not set the time themselves. The test collects the
    // requests and looks at the source and handle in them.
    ui->TimingSetGPSTime->click();
    ui->TimingSetSNTPTime->click();
    ASSERT_EQ(resyncs.size(), 2u);
    EXPECT_EQ(resyncs[0].timingTime.source, NerivoAPITimeSource_GPS);
    EXPECT_EQ(resyncs[1].timingTime.source, NerivoAPITimeSource_SNTP);
    EXPECT_EQ(resyncs[1].handle, kHandle);
    // A handle of -1 means that no device is selected. The click must then emit nothing, so the
    // count stays at two.
    window->currentHandle = -1;
    ui->TimingSetSNTPTime->click();
    EXPECT_EQ(resyncs.size(), 2u);

    // Has to exist before the slot runs: it records the message box and its texts, where a real
    // one would wait for a user.
    ScriptedPrompts prompts;
    window->slot_sntp_failed("Failed to get time from SNTP server");
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "message");
    EXPECT_EQ(prompts.asked[0].title, "SNTP Time");
    EXPECT_EQ(prompts.asked[0].text, "Failed to get time from SNTP server");
}

}  // namespace
