#include "widgets/clickableplot.h"

#include <QMouseEvent>

ClickablePlot::ClickablePlot(QWidget* parent) : QCustomPlot(parent) {}

void ClickablePlot::mousePressEvent(QMouseEvent* event) {
    pressPosition = event->pos();
    QCustomPlot::mousePressEvent(event);
}

// The library emits mouseRelease first, then, for a release it takes as a
// click, hands a left one to processPointSelection before anything else. A
// release it does not take as a click (the mouse went further away on the
// way) has no selection or click signals, so the click comes last.
void ClickablePlot::mouseReleaseEvent(QMouseEvent* event) {
    clickPending = event->button() == Qt::LeftButton &&
                   (pressPosition - event->pos()).manhattanLength() < kClickDistance;
    QCustomPlot::mouseReleaseEvent(event);
    emitPendingClick();
}

void ClickablePlot::processPointSelection(QMouseEvent* event) {
    emitPendingClick();
    QCustomPlot::processPointSelection(event);
}

void ClickablePlot::emitPendingClick() {
    if (clickPending) {
        clickPending = false;
        emit clicked();
    }
}
