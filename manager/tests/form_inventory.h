#pragma once

// Checks the form's pages share: one row per widget (name, class, parent,
// text, size limits), the order of a layout's items, the check and enabled
// states of a page, and every text a page shows.

#include "form_host.h"
#include "ui/resources.h"
#include "ui_mainwindow.h"

#include <QGridLayout>
#include <QLayout>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

class QAbstractButton;
class QTabWidget;

namespace form_inventory {

constexpr int kNoLimit = QWIDGETSIZE_MAX;

struct WidgetRow {
    QWidget* widget;
    const char* name;
    const char* className;
    QWidget* parent;
    QString text;  // a button's or label's text, a group box's title; empty for others
    QSize minimum{0, 0};
    QSize maximum{kNoLimit, kNoLimit};
};

// Each row's widget is the one of that name inside page, with that class,
// parent, text and size limits.
void expectRows(QWidget* page, const std::vector<WidgetRow>& rows);

// A button and the one slot a click on it runs.
struct SenderCase {
    QAbstractButton* sender;
    const char* slot;
};

struct GridCell {
    QWidget* widget;
    int row;
    int column;
    int rowSpan = 1;
    int columnSpan = 1;
};

// Each widget stands in its cell of grid.
void expectCells(QGridLayout* grid, const std::vector<GridCell>& cells);

// The items of a layout in order: a widget's or layout's object name, "-" for
// a spacer.
QStringList itemNames(QLayout* layout);

// Every check box and radio button of the page is unchecked but those named,
// and every widget of the page is enabled.
void expectOnlyChecked(QWidget* page, std::initializer_list<QWidget*> checked);

// Every text the form sets on the page: captions, titles, combo items, table
// headers and items, and the page's tab title (the custom panels' own texts
// are theirs, not the form's).
QStringList pageTexts(QTabWidget* tabs, QWidget* page);

// The form built on a window whose slots count their calls.
class FormPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadManagerResources();
        ui.setupUi(&window);
    }

    manager_testing::FormHost window;
    Ui_MainWindow ui;
};

}  // namespace form_inventory
