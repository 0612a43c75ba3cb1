/*
 * Draws a dial and its needle from two pictures that share one coordinate system. The free
 * functions compute the geometry without a widget: the placement fits the background to the
 * widget, and the transforms build on it, the needle's adding a turn about the pivot. The setters
 * store a value and schedule a repaint; paintEvent() then derives everything afresh from the
 * current size, so nothing needs updating on a resize.
 */
#include "widgets/qgauge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

void preparePainter(QPainter& painter, const QTransform& transform) {
    // Qt 5.15 folds high-quality antialiasing into the plain hint.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(transform);
}

}  // namespace

GaugePlacement gaugePlacement(const QSize& widgetSize, const QSize& dialSize) {
    if (dialSize.isEmpty()) {
        return GaugePlacement{};
    }
    // The smaller ratio makes the whole dial fit, and the spare room is halved on the other axis:
    // a 100 x 100 dial in a 300 x 200 widget gets scale 2 and offsets 50 and 0.
    double scale = std::min(static_cast<double>(widgetSize.width()) / dialSize.width(),
                            static_cast<double>(widgetSize.height()) / dialSize.height());
    return GaugePlacement{scale, (widgetSize.width() - dialSize.width() * scale) * 0.5,
                          (widgetSize.height() - dialSize.height() * scale) * 0.5};
}

QTransform gaugeBackgroundTransform(const GaugePlacement& placement) {
    QTransform transform;
    transform.translate(placement.offsetX, placement.offsetY);
    transform.scale(placement.scale, placement.scale);
    return transform;
}

QTransform gaugeNeedleTransform(const GaugePlacement& placement, double centerX, double centerY, double angle) {
    QTransform transform = gaugeBackgroundTransform(placement);
    // QTransform applies the last call to a point first: the pivot moves to the origin, the needle
    // turns there and moves back, and only then is it scaled and offset.
    transform.translate(centerX, centerY);
    transform.rotate(angle, Qt::ZAxis);
    transform.translate(-centerX, -centerY);
    return transform;
}

// Linear, with no clamping: 25 in 0 to 100 over 0 to 360 degrees gives 90. The two values must
// differ, or this divides by zero.
double gaugeAngle(double value, double minValue, double maxValue, double minAngle, double maxAngle) {
    return minAngle + (value - minValue) * (maxAngle - minAngle) / (maxValue - minValue);
}

QGauge::QGauge(QWidget* parent) : QWidget(parent) {}

QGauge::~QGauge() = default;

void QGauge::setBackground(QPixmap picture) {
    background = std::make_unique<QPixmap>(std::move(picture));
    update();
}

void QGauge::setNeedle(QPixmap picture) {
    needle = std::make_unique<QPixmap>(std::move(picture));
    update();
}

void QGauge::setCenter(double x, double y) {
    centerX = x;
    centerY = y;
    update();
}

void QGauge::setMinAngle(double angle) {
    minAngle = angle;
    update();
}

void QGauge::setMaxAngle(double angle) {
    maxAngle = angle;
    update();
}

void QGauge::setValue(double v) {
    // NaN needs its own case, since std::clamp would pass it through to the angle.
    value = std::isnan(v) ? minValue : std::clamp(v, minValue, maxValue);
    update();
}

void QGauge::paintEvent(QPaintEvent*) {
    GaugePlacement placement = gaugePlacement(size(), background ? background->size() : QSize());
    // Each painter lives in its own block, because a widget takes only one active painter at a
    // time.
    if (background) {
        QPainter painter(this);
        preparePainter(painter, gaugeBackgroundTransform(placement));
        painter.drawPixmap(0, 0, *background);
    }
    if (needle) {
        QPainter painter(this);
        preparePainter(painter, gaugeNeedleTransform(placement, centerX, centerY, needleAngle()));
        painter.drawPixmap(0, 0, *needle);
    }
}
