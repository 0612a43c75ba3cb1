#include "widgets/qgauge.h"

QGauge::QGauge(QWidget* parent) : QWidget(parent) {}

QGauge::~QGauge() = default;
