#pragma once

// Writes a cell as the live tables do: a new item each time, which the table
// owns and with which it replaces the old one.

#include <QString>
#include <QTableWidget>

inline void setCellText(QTableWidget* table, int row, int column, const QString& text) {
    table->setItem(row, column, new QTableWidgetItem(text));
}
