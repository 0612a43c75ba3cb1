#pragma once

// Reads the SFP panel as a person does: the text of the label in one cell of
// one of its grids, found by the grid's object name.

#include "widgets/sfpdisplay.h"

#include <QGridLayout>
#include <QLabel>

#include <gtest/gtest.h>

inline QString textAt(const SFPDisplay& panel, const char* grid, int row, int column) {
    auto* layout = panel.findChild<QGridLayout*>(grid);
    EXPECT_NE(layout, nullptr) << grid;
    QLayoutItem* item = layout != nullptr ? layout->itemAtPosition(row, column) : nullptr;
    auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label != nullptr ? label->text() : QStringLiteral("<no label>");
}
