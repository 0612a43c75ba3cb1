/*
 * Compares form pages with tables of expected values and gathers the texts they hold. expectRows
 * and expectCells walk their table and look each entry up on the live page, so a widget left out
 * of the table goes unnoticed, while expectOnlyChecked and pageTexts walk the page itself. Those
 * two leave out what lies inside a custom panel, which insidePanel decides. Failures go straight
 * to the running test, not back to the caller.
 */
#include "form_inventory.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace form_inventory {

namespace {

// QAbstractButton covers push buttons, check boxes and radio buttons alike. Another kind of widget
// yields an empty string, which expectRows compares with the row's empty text.
QString shownText(const QWidget* widget) {
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    return QString();
}

void appendItem(QStringList& texts, const QTableWidgetItem* item) {
    if (item != nullptr) texts << item->text();
}

// The order is column headers, then for each row its header and its cells from left to right.
// Positions without an item add nothing, so the list's length depends on which items exist.
void appendTableTexts(QStringList& texts, const QTableWidget* table) {
    for (int column = 0; column < table->columnCount(); ++column) appendItem(texts, table->horizontalHeaderItem(column));
    for (int row = 0; row < table->rowCount(); ++row) {
        appendItem(texts, table->verticalHeaderItem(row));
        for (int column = 0; column < table->columnCount(); ++column) appendItem(texts, table->item(row, column));
    }
}

// The walk starts at the parent, so a panel itself does not count as inside and its own state is
// still checked. inherits() goes by class name and accepts subclasses too.
bool insidePanel(const QWidget* widget, const QWidget* page) {
    for (const QWidget* parent = widget->parentWidget(); parent != nullptr && parent != page;
         parent = parent->parentWidget()) {
        if (parent->inherits("CounterV2Control") || parent->inherits("SFPDisplay") ||
            parent->inherits("SimpleFilterControl") || parent->inherits("FilterControl")) {
            return true;
        }
    }
    return false;
}

}  // namespace

void expectRows(QWidget* page, const std::vector<WidgetRow>& rows) {
    for (const WidgetRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A null widget ends this function, since the lines below dereference it, and the rows
        // after it go unchecked.
        ASSERT_NE(row.widget, nullptr);
        EXPECT_EQ(row.widget->objectName(), row.name);
        EXPECT_EQ(page->findChild<QWidget*>(row.name), row.widget);
        EXPECT_STREQ(row.widget->metaObject()->className(), row.className);
        EXPECT_EQ(row.widget->parentWidget(), row.parent);
        EXPECT_EQ(shownText(row.widget), row.text);
        EXPECT_EQ(row.widget->minimumSize(), row.minimum);
        EXPECT_EQ(row.widget->maximumSize(), row.maximum);
    }
}

void expectCells(QGridLayout* grid, const std::vector<GridCell>& cells) {
    for (const GridCell& cell : cells) {
        SCOPED_TRACE(cell.widget->objectName().toStdString());
        int index = grid->indexOf(cell.widget);
        ASSERT_GE(index, 0);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, cell.row);
        EXPECT_EQ(column, cell.column);
        EXPECT_EQ(rowSpan, cell.rowSpan);
        EXPECT_EQ(columnSpan, cell.columnSpan);
    }
}

QStringList itemNames(QLayout* layout) {
    QStringList names;
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem* item = layout->itemAt(index);
        if (item->widget() != nullptr) {
            names << item->widget()->objectName();
        } else if (item->layout() != nullptr) {
            names << item->layout()->objectName();
        } else {
            names << "-";
        }
    }
    return names;
}

void expectOnlyChecked(QWidget* page, std::initializer_list<QWidget*> checked) {
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        if (!button->isCheckable() || insidePanel(button, page)) continue;
        bool expected = std::find(checked.begin(), checked.end(), button) != checked.end();
        EXPECT_EQ(button->isChecked(), expected) << button->objectName().toStdString();
    }
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (insidePanel(widget, page)) continue;
        // isEnabled() is also false when an ancestor is disabled.
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    }
}

QStringList pageTexts(QTabWidget* tabs, QWidget* page) {
    // The tab title comes first. Widgets without text still add an empty entry, so two lists taken
    // from one page line up by position.
    QStringList texts{tabs->tabText(tabs->indexOf(page))};
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (insidePanel(widget, page)) continue;
        texts << shownText(widget);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int index = 0; index < combo->count(); ++index) texts << combo->itemText(index);
        }
        if (auto* table = qobject_cast<QTableWidget*>(widget)) appendTableTexts(texts, table);
    }
    return texts;
}

}  // namespace form_inventory
