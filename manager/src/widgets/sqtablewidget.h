#pragma once

// One port's statistics table on the first Counters page: totals since its
// own baseline, rates and percentages, and the port's error counts in a
// linked second table. The form gives it its columns, rows and headers; the
// window gives it its port and its linked table.

#include "status/statistics_sample.h"

#include <QTableWidget>

class SQTableWidget : public QTableWidget {
    Q_OBJECT

public:
    explicit SQTableWidget(QWidget* parent = nullptr);

    void setPort(int index) { portIndex = index; }
    void setLinkedTable(QTableWidget* table) { linkedTable = table; }

    // Every cell back to "0", "0", "-"; the next sample is taken as counted
    // from the device's own zero.
    void clearAll();
    // The same cells; the next sample becomes the baseline, so totals restart.
    void resetCounters();
    void updateStatistics(const StatisticsSample& sample);

    QTableWidget* linked() const { return linkedTable; }
    bool zeroBaselineIsPending() const { return zeroBaselinePending; }
    bool takeBaselineIsPending() const { return takeBaselinePending; }
    int port() const { return portIndex; }

private:
    void refill();

    QTableWidget* linkedTable = nullptr;  // not owned
    StatisticsSample previousSample{};
    StatisticsSample baseline{};
    // The first sample counts from the device's own zero.
    bool zeroBaselinePending = true;
    bool takeBaselinePending = false;
    int portIndex = 0;
};
