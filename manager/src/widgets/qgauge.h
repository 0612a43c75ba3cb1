#pragma once

// A dial drawn from two pictures: a background, and a needle turned about a
// pivot to show a value between a minimum and a maximum. The background is
// scaled to fit the widget, keeping its proportions, and centred.

#include <QPixmap>
#include <QSize>
#include <QTransform>
#include <QWidget>

#include <memory>

class QPaintEvent;

// Where the dial picture goes in a widget: scale, then offset.
struct GaugePlacement {
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
};

// The placement of a dial of dialSize in a widget of widgetSize; without a
// dial (an empty size) unscaled at the top-left corner.
GaugePlacement gaugePlacement(const QSize& widgetSize, const QSize& dialSize);
QTransform gaugeBackgroundTransform(const GaugePlacement& placement);
// The needle, drawn in the dial's coordinates, turned by angle degrees about
// (centerX, centerY); positive angles turn clockwise on screen.
QTransform gaugeNeedleTransform(const GaugePlacement& placement, double centerX, double centerY, double angle);
double gaugeAngle(double value, double minValue, double maxValue, double minAngle, double maxAngle);

class QGauge : public QWidget {
    Q_OBJECT

public:
    explicit QGauge(QWidget* parent = nullptr);
    ~QGauge() override;

    void setBackground(QPixmap picture);
    void setNeedle(QPixmap picture);
    void setCenter(double x, double y);
    void setMinAngle(double angle);
    void setMaxAngle(double angle);
    // Clamped to the gauge's range.
    void setValue(double v);

    double minimumAngle() const { return minAngle; }
    double maximumAngle() const { return maxAngle; }
    double minimum() const { return minValue; }
    double maximum() const { return maxValue; }
    double currentValue() const { return value; }
    double needleAngle() const { return gaugeAngle(value, minValue, maxValue, minAngle, maxAngle); }
    QPointF center() const { return QPointF(centerX, centerY); }
    bool hasPictures() const { return background != nullptr && needle != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QPixmap> background;
    std::unique_ptr<QPixmap> needle;
    double centerX = 0;
    double centerY = 0;
    double minAngle = 0;
    double maxAngle = 360.0;
    double minValue = 0;
    double maxValue = 100.0;
    double value = 0;
};
