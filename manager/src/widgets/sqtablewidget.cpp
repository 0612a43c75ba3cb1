#include "widgets/sqtablewidget.h"

SQTableWidget::SQTableWidget(QWidget* parent) : QTableWidget(parent) {}
