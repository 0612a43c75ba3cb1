/*
 * Fills one port's table, and the linked table if there is one, from successive device samples.
 * Each sample is compared with two earlier ones: the baseline gives the totals, the previous
 * sample gives the interval behind rates and shares. clearAll and resetCounters write the idle
 * texts and set a flag; the next updateStatistics call acts on that flag by storing a baseline and
 * showing nothing, so figures return with the sample after it.
 */
#include "widgets/sqtablewidget.h"

#include "widgets/table_cells.h"

#include <algorithm>

namespace {

constexpr int kOwnRows = 5;
constexpr int kLinkedRows = 4;
constexpr int kTotalColumn = 0;
constexpr int kRateColumn = 1;
constexpr int kShareColumn = 2;
// The share cell of this row holds the bandwidth usage instead of a share of frames, so only rows
// 0 to 3 of the own table go through shareText.
constexpr int kBytesRow = 4;

using Counter = uint64_t NerivoAPIPortStatistics::*;

// The counters of the own table's rows and of the linked table's rows.
constexpr Counter kOwnCounters[kOwnRows] = {&NerivoAPIPortStatistics::total_valid,
                                            &NerivoAPIPortStatistics::less_than_64,
                                            &NerivoAPIPortStatistics::between_64_and_1518,
                                            &NerivoAPIPortStatistics::more_than_1518,
                                            &NerivoAPIPortStatistics::bytes};
constexpr Counter kLinkedCounters[kLinkedRows] = {
    &NerivoAPIPortStatistics::total_invalid, &NerivoAPIPortStatistics::collision,
    &NerivoAPIPortStatistics::crc_error, &NerivoAPIPortStatistics::jabber};

const QString kNoShare = QStringLiteral("-");

}  // namespace

SQTableWidget::SQTableWidget(QWidget* parent) : QTableWidget(parent) {}

void SQTableWidget::refill() {
    for (int row = 0; row < rowCount(); ++row) {
        setCellText(this, row, kTotalColumn, QStringLiteral("0"));
        setCellText(this, row, kRateColumn, QStringLiteral("0"));
        setCellText(this, row, kShareColumn, kNoShare);
    }
    if (linkedTable != nullptr) {
        for (int row = 0; row < kLinkedRows; ++row) {
            setCellText(linkedTable, row, kTotalColumn, QStringLiteral("0"));
            setCellText(linkedTable, row, kRateColumn, QStringLiteral("0"));
            setCellText(linkedTable, row, kShareColumn, kNoShare);
        }
    }
}

void SQTableWidget::clearAll() {
    refill();
    zeroBaselinePending = true;
}

void SQTableWidget::resetCounters() {
    refill();
    takeBaselinePending = true;
}

void SQTableWidget::updateStatistics(const StatisticsSample& sample) {
    if (zeroBaselinePending || takeBaselinePending) {
        // If both flags are set, the sample wins over the zero baseline. With 1000 valid frames in
        // this sample and 1500 in a later one, the total then reads 500; from a zero baseline it
        // reads 1500.
        baseline = takeBaselinePending ? sample : StatisticsSample{};
        zeroBaselinePending = false;
        takeBaselinePending = false;
        // Stored before the early return too, or the next interval would reach back past the reset
        // and distort its rates and shares.
        previousSample = sample;
        return;
    }
    const NerivoAPIPortStatistics totals = statisticsDifference(sample, baseline).port(portIndex);
    const StatisticsSample interval = statisticsDifference(sample, previousSample);
    const NerivoAPIPortStatistics& d = interval.port(portIndex);
    // Both tables divide by all frames of the interval: 30 valid and 10 invalid, all of them CRC
    // errors, give 75.00 and 25.00.
    const uint64_t frames = d.total_valid + d.total_invalid;

    // Two samples with one time stamp have no rate to show.
    auto rateText = [&](Counter counter) {
        return interval.time_ms == 0 ? kNoShare
                                     : QString::asprintf("%.0lf", ratePerSecond(d.*counter, interval.time_ms));
    };
    auto shareText = [&](Counter counter) {
        return frames == 0 ? kNoShare
                           : QString::asprintf("%.2lf", static_cast<double>(d.*counter) /
                                                            static_cast<double>(frames) * 100);
    };
    auto fill = [&](QTableWidget* table, const Counter* counters, int rows, int shareRows) {
        for (int row = 0; row < rows; ++row) {
            setCellText(table, row, kTotalColumn, QString::number(totals.*counters[row]));
            setCellText(table, row, kRateColumn, rateText(counters[row]));
            if (row < shareRows) {
                setCellText(table, row, kShareColumn, shareText(counters[row]));
            }
        }
    };
    fill(this, kOwnCounters, kOwnRows, kBytesRow);
    setCellText(this, kBytesRow, kShareColumn,
            QString::asprintf("%.2lf", static_cast<double>(static_cast<float>(bandwidthUsage(d)))));
    if (linkedTable != nullptr) {
        fill(linkedTable, kLinkedCounters, kLinkedRows, kLinkedRows);
    }
    previousSample = sample;
}
