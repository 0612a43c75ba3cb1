#pragma once

// The charts' plot widget with one signal more than the library's: clicked(),
// for a left button released close to where it was pressed. It comes right
// after the library's mouseRelease and before the library's own selection
// handling and object click signals of the same release.

#include <qcustomplot.h>

#include <QPoint>

class ClickablePlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit ClickablePlot(QWidget* parent = nullptr);

    // A release nearer than this (Manhattan distance) to its press is a click.
    static constexpr int kClickDistance = 5;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void emitClickOnRelease(QMouseEvent* event);

private:
    QPoint pressPosition;
};
