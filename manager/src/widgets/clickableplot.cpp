#include "widgets/clickableplot.h"

#include <QMouseEvent>

ClickablePlot::ClickablePlot(QWidget* parent) : QCustomPlot(parent) {
    // The library emits mouseRelease first thing in its release handler: a
    // direct connection to it runs before anything else of that release.
    connect(this, &QCustomPlot::mouseRelease, this, &ClickablePlot::emitClickOnRelease, Qt::DirectConnection);
}

void ClickablePlot::mousePressEvent(QMouseEvent* event) {
    pressPosition = event->pos();
    QCustomPlot::mousePressEvent(event);
}

void ClickablePlot::emitClickOnRelease(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && (pressPosition - event->pos()).manhattanLength() < kClickDistance) {
        emit clicked();
    }
}
