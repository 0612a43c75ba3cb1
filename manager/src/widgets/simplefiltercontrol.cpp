#include "widgets/simplefiltercontrol.h"

SimpleFilterControl::SimpleFilterControl(QWidget* parent) : QWidget(parent) {}
