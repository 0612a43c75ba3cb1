#pragma once

// One port's statistics table on the first Counters page: totals since its
// own baseline, rates and percentages, and the port's error counts in a
// linked second table. The form gives it its columns, rows and headers; the
// window gives it its port and its linked table.

#include <QTableWidget>

class SQTableWidget : public QTableWidget {
    Q_OBJECT

public:
    explicit SQTableWidget(QWidget* parent = nullptr);

    QTableWidget* linked() const { return linkedTable; }
    bool zeroBaselineIsPending() const { return zeroBaselinePending; }
    bool takeBaselineIsPending() const { return takeBaselinePending; }
    int port() const { return portIndex; }

private:
    QTableWidget* linkedTable = nullptr;  // not owned
    // The first sample counts from the device's own zero.
    bool zeroBaselinePending = true;
    bool takeBaselinePending = false;
    int portIndex = 0;
};
