#pragma once

// A dial drawn from two pictures: a background, and a needle turned about a
// pivot to show a value between a minimum and a maximum. Until the window
// gives it its pictures it draws nothing.

#include <QPixmap>
#include <QWidget>

#include <memory>

class QGauge : public QWidget {
    Q_OBJECT

public:
    explicit QGauge(QWidget* parent = nullptr);
    ~QGauge() override;

    double minimumAngle() const { return minAngle; }
    double maximumAngle() const { return maxAngle; }
    double minimum() const { return minValue; }
    double maximum() const { return maxValue; }
    double currentValue() const { return value; }
    bool hasPictures() const { return background != nullptr && needle != nullptr; }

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
