#pragma once

// The charts' plot widget with one signal more than the library's: clicked(),
// for a left button released less than 5 pixels (Manhattan distance) from
// where the last button was pressed. Every receiver of the library's
// mouseRelease runs before it, and the library's selection handling and
// object click signals of the same release come after it.

#include <qcustomplot.h>

#include <QPoint>

class ClickablePlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit ClickablePlot(QWidget* parent = nullptr);

    static constexpr int kClickDistance = 5;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void processPointSelection(QMouseEvent* event) override;

private:
    void emitPendingClick();

    QPoint pressPosition;
    bool clickPending = false;
};
