#include "widgets/filtercontrol.h"

FilterControl::FilterControl(QWidget* parent) : QWidget(parent) {}
