/*
 * Finds a grid cell's label; the cast turns any other kind of widget into null.
 */
#include "widgets/grid_label.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>

QLabel* gridLabel(const QGridLayout* grid, int row, int column) {
    QLayoutItem* item = grid->itemAtPosition(row, column);
    return item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}
