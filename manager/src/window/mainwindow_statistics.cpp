// Statistics display: one sample of the current device into the counter
// tables, the status labels, the six gauges, the bandwidth log, the charts
// and the PHY tables; and the resets that restart them.

#include "window/mainwindow.h"

#include "status/phy_texts.h"
#include "ui_mainwindow.h"
#include "utils/text_fit.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace {

// Turns each statistics sample into what the window displays and keeps the state that spans
// samples. showStatistics takes the difference to lastSample for the bandwidth of the interval,
// while tables and labels get the totals. updateAverages then keeps a time-weighted bandwidth and
// a CRC error share per port, counted from that port's last reset. A reset only raises a pending
// flag for these averages; the next sample supplies their new start time and base counts.
constexpr unsigned kMsPerSecond = 1000;
constexpr uint64_t kSecondsPerHour = 3600;
constexpr uint64_t kSecondsPerMinute = 60;
constexpr NerivoAPICapabilities kPortStatistics = 0x100;
constexpr NerivoAPICapabilities kConfigurableCounters = 0x200;
// The PHY tables' port columns at least as the form drew them.
constexpr int kPhyPortColumnWidth = 75;

// Part seconds are dropped and hours do not roll over into days: 3725000 ms gives 3725 s and
// "1:02:05", 90000000 ms gives "25:00:00".
QString durationText(uint64_t milliseconds) {
    uint64_t seconds = milliseconds / kMsPerSecond;
    return QString::asprintf("%d:%02d:%02d", static_cast<int>(seconds / kSecondsPerHour),
                             static_cast<int>(seconds % kSecondsPerHour / kSecondsPerMinute),
                             static_cast<int>(seconds % kSecondsPerMinute));
}

uint64_t framesOf(const NerivoAPIPortStatistics& port) { return port.total_valid + port.total_invalid; }

// The counts are unsigned, so a count below its base, as after a counter restart, gives 0 instead
// of wrapping to a huge number.
uint64_t countSince(uint64_t count, uint64_t base) { return count > base ? count - base : 0; }

// Share of CRC errors since the port's restart, in percent.
double averageCrcErrors(const NerivoAPIPortStatistics& port, uint64_t errorBase, uint64_t frameBase) {
    // The added 1 keeps the divisor above zero right after a reset. With 5 errors in 999 frames
    // this is 500 / 1000, or 0.5 percent.
    return static_cast<double>(countSince(port.crc_error, errorBase) * 100) /
           static_cast<float>(countSince(framesOf(port), frameBase) + 1);
}

}  // namespace

void MainWindow::showStatistics(StatsThreadInfo info) {
    const StatisticsSample sample = statisticsSampleFrom(info.statistics);
    // Runs while lastSample still holds the previous sample.
    logLinkChange(sample);

    StatisticsSample interval{};
    // A zero time marks that there is no earlier sample, the state resetAll leaves. The interval
    // then stays all zero; a difference to an empty sample would count the device's whole totals
    // as traffic of one interval.
    if (lastSample.time_ms == 0) {
        lastSample = sample;
    } else {
        interval = statisticsDifference(sample, lastSample);
        lastSample = sample;
    }
    const double bandwidthA = bandwidthUsage(interval.port_a_statistics);
    const double bandwidthB = bandwidthUsage(interval.port_b_statistics);

    ui_->tableWidget->updateStatistics(lastSample);
    ui_->tableWidget_2->updateStatistics(lastSample);

    ui_->features_drop_label->setText(QString::number(lastSample.port_a_statistics.hardware_dropped_packets +
                                                      lastSample.port_b_statistics.hardware_dropped_packets));
    ui_->features_link_up_label->setText(durationText(lastSample.link_up_duration_ms));
    ui_->features_link_down_label->setText(
        QString::asprintf("%.3f s", static_cast<double>(lastSample.last_link_down_duration_ms) / kMsPerSecond));

    ui_->meters_a_bw_gauge->setValue(bandwidthA);
    ui_->meters_b_bw_gauge->setValue(bandwidthB);
    // Reads the time and counters from lastSample, so it has to come after the new sample is
    // stored there.
    updateAverages(bandwidthA, bandwidthB);
    checkAlarms(bandwidthA, bandwidthB);
    addChartPoints(bandwidthA, bandwidthB);
    showPhyTables(info);
}

void MainWindow::updateAverages(double bandwidthA, double bandwidthB) {
    const uint64_t t = lastSample.time_ms;
    // The reference fields let one loop body update the window's own members for both ports.
    struct PortAverages {
        bool& resetPending;
        uint64_t& start;
        double& bandwidth;
        uint64_t& errorBase;
        uint64_t& frameBase;
        const NerivoAPIPortStatistics& counters;
        double latestBandwidth;
        QGauge* bandwidthGauge;
        QGauge* crcGauge;
    };
    PortAverages ports[] = {
        {resetPortAPending, averageStartA, averageBandwidthA, crcErrorBaseA, crcPacketBaseA,
         lastSample.port_a_statistics, bandwidthA, ui_->meters_a_avbw_gauge, ui_->meters_a_avcrc_gauge},
        {resetPortBPending, averageStartB, averageBandwidthB, crcErrorBaseB, crcPacketBaseB,
         lastSample.port_b_statistics, bandwidthB, ui_->meters_b_avbw_gauge, ui_->meters_b_avcrc_gauge},
    };
    for (PortAverages& port : ports) {
        // The bases come from this sample's counters, so a reset asked for between samples starts
        // at the next one.
        if (port.resetPending) {
            port.start = t;
            port.bandwidth = 0;
            port.errorBase = port.counters.crc_error;
            port.frameBase = framesOf(port.counters);
            port.resetPending = false;
        }
    }
    for (PortAverages& port : ports) {
        // Weighted by time, so a late sample counts for the time it covers.
        if (t != port.start) {
            // Example: start 1000, previous sample 3000, now 4000, average 10, latest 40 gives
            // (1000 * 40 + 2000 * 10) / 3000 = 20. On the sample of a reset t equals start, so the
            // step is skipped to avoid dividing by zero and the gauge keeps its old reading.
            port.bandwidth = (static_cast<double>(t - previousSampleTime) * port.latestBandwidth +
                              static_cast<double>(previousSampleTime - port.start) * port.bandwidth) /
                             static_cast<double>(t - port.start);
            port.bandwidthGauge->setValue(port.bandwidth);
        }
        // Also set on the sample of a reset, where the errors equal their base and the gauge falls
        // to 0.
        port.crcGauge->setValue(averageCrcErrors(port.counters, port.errorBase, port.frameBase));
    }
    // Moved on only after both ports have used the old time.
    previousSampleTime = t;
}

void MainWindow::droppedUpdate(StatsThreadInfo info) {
    if (info.handle != currentHandle) {
        return;
    }
    // Either capability is enough; a device type with neither shows "0" whatever the sample
    // carries.
    const bool counts = (NerivoAPIGetDeviceCapabilities(currentDeviceType) & (kPortStatistics | kConfigurableCounters)) != 0;
    ui_->features_sw_dropped->setText(counts ? QString::number(info.statistics.softwareDroppedPackets)
                                             : QStringLiteral("0"));
}

void MainWindow::counters_reset() {
    counters_resetA();
    counters_resetB();
}

void MainWindow::counters_resetA() {
    ui_->tableWidget->resetCounters();
    // The table restarts at once, but the averages wait for updateAverages to see this flag.
    resetPortAPending = true;
}

void MainWindow::counters_resetB() {
    ui_->tableWidget_2->resetCounters();
    resetPortBPending = true;
}

void MainWindow::resetAll(bool resetLog) {
    counters_reset();
    ui_->tableWidget->clearAll();
    ui_->tableWidget_2->clearAll();
    resetCounterPanels();
    graphs_clear();
    chartBaselinesPending = true;
    if (resetLog) {
        ui_->log_txt->clear();
    }
    // Makes the next sample count as the first. previousSampleTime needs no clearing: the pending
    // flags set by counters_reset make that sample skip the weighted average, and it then stores
    // its own time.
    lastSample = StatisticsSample{};
    clearTimingChart();
}

void MainWindow::setUpGauges() {
    for (QGauge* gauge : {ui_->meters_a_bw_gauge, ui_->meters_a_avbw_gauge, ui_->meters_a_avcrc_gauge,
                          ui_->meters_b_bw_gauge, ui_->meters_b_avbw_gauge, ui_->meters_b_avcrc_gauge}) {
        gauge->setNeedle(QPixmap(QStringLiteral(":/gauge/needle.png")));
        gauge->setBackground(QPixmap(QStringLiteral(":/gauge/gauge.png")));
        gauge->setCenter(287, 299);
        gauge->setMinAngle(0);
        gauge->setMaxAngle(93);
    }
}

void MainWindow::setUpStatisticsTables() {
    ui_->tableWidget->setLinkedTable(ui_->tableWidget_3);
    ui_->tableWidget_2->setLinkedTable(ui_->tableWidget_4);
    // The casts give all four entries one pointer type, which the braced list needs.
    for (QTableWidget* table : {static_cast<QTableWidget*>(ui_->tableWidget), static_cast<QTableWidget*>(ui_->tableWidget_2),
                                ui_->tableWidget_3, ui_->tableWidget_4}) {
        table->verticalHeader()->setFixedWidth(150);
    }
    fitPhyTables();
}

// The form's widths suit another font: the row names and every word a port
// can show stay whole, and the port titles stay above their columns.
void MainWindow::fitPhyTables() {
    const std::array<QTableWidget*, 3> tables = {ui_->physRegsTable1, ui_->physRegsTable2, ui_->physRegsTable3};
    // Measured with the first table's cells but used for all three, so their port columns line up.
    const int portWidth = std::max(kPhyPortColumnWidth, cellWidthFor(tables[0], phyCellTexts()));
    // The widest row name of any table counts, so the three get a common minimum for column 0.
    int namesWidth = 0;
    for (QTableWidget* table : tables) {
        namesWidth = std::max(namesWidth, cellWidthFor(table, columnTexts(table, 0)));
    }
    for (QTableWidget* table : tables) {
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        table->setColumnWidth(1, portWidth);
        table->setColumnWidth(2, portWidth);
        // Column 0 stretches over what the port columns leave, so the minimum must include its
        // names: 120 for names, 75 per port and a frame of 1 give 120 + 150 + 2 = 272.
        table->setMinimumWidth(namesWidth + 2 * portWidth + 2 * table->frameWidth());
    }
    ui_->label_25->setFixedWidth(portWidth);
    ui_->label_24->setFixedWidth(portWidth);
    growToText(ui_->label_26);
    growToText(ui_->label_27);
    // Wide enough for the tables beside its vertical scroll bar.
    QScrollArea* area = ui_->scrollArea;
    // Comes last because the contents' size hint depends on the widths set above.
    area->setMinimumWidth(ui_->scrollAreaWidgetContents->minimumSizeHint().width() +
                          area->verticalScrollBar()->sizeHint().width() + 2 * area->frameWidth());
}
