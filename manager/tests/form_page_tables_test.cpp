// The statistics and PHY status tables hold exactly the items the form
// gives them, and the texts of the first six pages follow retranslateUi.

#include "context_translator.h"
#include "form_inventory.h"

#include <QHeaderView>

#include <gtest/gtest.h>

#include <algorithm>

using form_inventory::FormPagesTest;

namespace {

// Row headers of the two port tables, from top to bottom. The order matters, because headerTexts
// returns the sections in order and the lists are compared whole.
const QStringList kPortRows{"Valid packets", "< 64", "64 - 1522", "> 1522", "Valid bytes"};
const QStringList kErrorRows{"Invalid packets", "< 64", "64 - 1522", "> 1522"};
const QStringList kPhy1{"Link", "Master/Slave resolution"};
// Twelve labels, which also fix the table's row count, as the test takes it from the longer of the
// two lists.
const QStringList kPhy2{"Link Partner Auto-Neg capable", "Link Partner Next Page capable", "Next Page request",
                        "Acknowledge", "Advertise 1000BASE-T FDX", "Advertise 1000BASE-T HDX",
                        "Advertise 100BASE-TX FDX", "Advertise 100BASE-TX HDX", "Advertise 10BASE-T FDX",
                        "Advertise 10BASE-T HDX", "Advertise Asymmetric pause", "Advertise Symmetric pause"};
const QStringList kPhy3{"Parallel detection fault", "Remote fault", "Master / Slave fault", "Local receiver",
                        "Remote receiver", "Idle error count", "100BASE-TX lock error", "100BASE-TX receive error",
                        "100BASE-TX transmit error", "100BASE-TX SSD error", "100BASE-TX ESD error",
                        "1000BASE-T lock error", "1000BASE-T receive error", "1000BASE-T transmit error",
                        "1000BASE-T SSD error", "1000BASE-T ESD error", "1000BASE-T carrier extension error",
                        "MDI crossover error"};

// What one table should hold. An empty list is itself an expectation: it matches only when the
// reading function finds no item at all.
struct TableCase {
    QTableWidget* table;
    QStringList columnHeaders;  // empty: no header items
    QStringList rowHeaders;     // empty: no header items
    QStringList labels;         // column 0 items; empty: no cell items at all
};

// Sections without an item are skipped rather than added as empty text. A table with three columns
// but no header items therefore gives an empty list, not three empty strings.
QStringList headerTexts(QTableWidget* table, Qt::Orientation orientation) {
    QStringList texts;
    int count = orientation == Qt::Horizontal ? table->columnCount() : table->rowCount();
    for (int section = 0; section < count; ++section) {
        QTableWidgetItem* item =
            orientation == Qt::Horizontal ? table->horizontalHeaderItem(section) : table->verticalHeaderItem(section);
        if (item != nullptr) texts << item->text();
    }
    return texts;
}

// Reads column 0 only and skips rows without an item there, so a table whose rows have only
// headers gives an empty list.
QStringList columnLabels(QTableWidget* table) {
    QStringList labels;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0) != nullptr) labels << table->item(row, 0)->text();
    }
    return labels;
}

// The order of the cases matters to the retranslation test, which turns sorting on by position in
// this list.
std::vector<TableCase> tableCases(Ui_MainWindow& ui) {
    const QStringList columns{"Total", "Rate (/s)", "Percentage"};
    return {
        {ui.tableWidget, columns, kPortRows, {}},   {ui.tableWidget_2, columns, kPortRows, {}},
        {ui.tableWidget_3, {}, kErrorRows, {}},     {ui.tableWidget_4, {}, kErrorRows, {}},
        {ui.physRegsTable1, {}, {}, kPhy1},         {ui.physRegsTable2, {}, {}, kPhy2},
        {ui.physRegsTable3, {}, {}, kPhy3},
    };
}

TEST_F(FormPagesTest, TablesHoldExactlyTheirItems) {
    for (const TableCase& c : tableCases(ui)) {
        SCOPED_TRACE(c.table->objectName().toStdString());
        EXPECT_EQ(c.table->columnCount(), 3);
        // A table here is described by row headers or by labels, so the longer list gives its
        // height: max(5, 0) = 5 for tableWidget and max(0, 2) = 2 for physRegsTable1.
        EXPECT_EQ(c.table->rowCount(), std::max(c.rowHeaders.size(), c.labels.size()));
        EXPECT_EQ(headerTexts(c.table, Qt::Horizontal), c.columnHeaders);
        EXPECT_EQ(headerTexts(c.table, Qt::Vertical), c.rowHeaders);
        EXPECT_EQ(columnLabels(c.table), c.labels);
        // The value columns start without items. Column 0 is left out because columnLabels has
        // already covered it.
        for (int row = 0; row < c.table->rowCount(); ++row) {
            for (int column = 1; column < 3; ++column) {
                EXPECT_EQ(c.table->item(row, column), nullptr) << row << ", " << column;
            }
        }
    }
}

TEST_F(FormPagesTest, TableHeadersAndEditing) {
    struct HeaderCase {
        QTableWidget* table;
        bool columnHeaderShown;
        bool rowHeaderShown;
        // For this field and minimumRowSection, 0 means that the form sets nothing and the default
        // of a fresh header applies.
        int columnSection;
        int rowSection;
        int minimumRowSection;
        bool editable;
    };
    const HeaderCase cases[] = {
        {ui.tableWidget, true, true, 150, 26, 0, false},     {ui.tableWidget_2, true, true, 150, 26, 0, false},
        {ui.tableWidget_3, false, true, 150, 26, 21, true},  {ui.tableWidget_4, false, true, 150, 26, 0, true},
        {ui.physRegsTable1, false, false, 0, 20, 20, true},  {ui.physRegsTable2, false, false, 0, 20, 20, true},
        {ui.physRegsTable3, false, false, 0, 20, 20, true},
    };
    // These defaults depend on the style in use, so they are read from fresh headers instead of
    // being written as numbers.
    const int defaultMinimum = QHeaderView(Qt::Vertical).minimumSectionSize();
    const int defaultColumn = QHeaderView(Qt::Horizontal).defaultSectionSize();
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.table->objectName().toStdString());
        // isHidden() tells whether the header was hidden explicitly, so it works although the
        // window is not shown here; isVisible() would be false for each header.
        EXPECT_EQ(c.table->horizontalHeader()->isHidden(), !c.columnHeaderShown);
        EXPECT_EQ(c.table->verticalHeader()->isHidden(), !c.rowHeaderShown);
        EXPECT_EQ(c.table->horizontalHeader()->defaultSectionSize(), c.columnSection ? c.columnSection : defaultColumn);
        EXPECT_EQ(c.table->verticalHeader()->defaultSectionSize(), c.rowSection);
        EXPECT_EQ(c.table->verticalHeader()->minimumSectionSize(),
                  c.minimumRowSection ? c.minimumRowSection : defaultMinimum);
        // The form either forbids editing outright or leaves some trigger on; which triggers those
        // are is not checked.
        EXPECT_EQ(c.table->editTriggers() != QAbstractItemView::NoEditTriggers, c.editable);
        EXPECT_FALSE(c.table->isSortingEnabled());
    }
    EXPECT_EQ(ui.tableWidget_3->horizontalHeader()->minimumSectionSize(), 57);
    EXPECT_FALSE(ui.tableWidget_3->horizontalHeader()->isSortIndicatorShown());
    EXPECT_FALSE(ui.tableWidget_3->alternatingRowColors());
    for (QTableWidget* phy : {ui.physRegsTable1, ui.physRegsTable2, ui.physRegsTable3}) {
        EXPECT_EQ(phy->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(phy->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(phy->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(phy->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }
    EXPECT_TRUE(ui.physRegsTable3->hasAutoScroll());
}

TEST_F(FormPagesTest, RetranslatingRewritesTableLabelsAndKeepsSorting) {
    // The expected texts are constants, not read from the tables, so overwriting the items below
    // does not alter them.
    const std::vector<TableCase> cases = tableCases(ui);
    // Every second table sorts; the texts are stale and a value cell is filled.
    for (size_t index = 0; index < cases.size(); ++index) {
        QTableWidget* table = cases[index].table;
        // Odd positions sort: tableWidget_2, tableWidget_4 and physRegsTable2. This puts both
        // states among the tables with row headers and among those with labels.
        table->setSortingEnabled(index % 2 == 1);
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0) != nullptr) table->item(row, 0)->setText("stale");
            if (table->verticalHeaderItem(row) != nullptr) table->verticalHeaderItem(row)->setText("stale");
        }
        // The table takes ownership of the item. Sorting may later carry it to another row, but
        // not to another column.
        table->setItem(0, 1, new QTableWidgetItem("value"));
    }

    ui.retranslateUi(&window);

    for (size_t index = 0; index < cases.size(); ++index) {
        const TableCase& c = cases[index];
        SCOPED_TRACE(c.table->objectName().toStdString());
        // Filling labels into a sorting table could move rows between two writes, so sorting has
        // to be off meanwhile; this checks that the earlier state comes back in either case.
        EXPECT_EQ(c.table->isSortingEnabled(), index % 2 == 1);
        EXPECT_EQ(headerTexts(c.table, Qt::Vertical), c.rowHeaders);
        QStringList labels = columnLabels(c.table);
        QStringList expected = c.labels;
        if (c.table->isSortingEnabled()) {
            // A sorting table puts its rows in order again afterwards.
            std::sort(labels.begin(), labels.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(labels, expected);
        // The value item is looked for in each row because sorting may have moved it from row 0.
        // Exactly one must remain, so retranslating neither drops nor copies it.
        int values = 0;
        for (int row = 0; row < c.table->rowCount(); ++row) values += c.table->item(row, 1) != nullptr;
        EXPECT_EQ(values, 1);
    }
}

TEST_F(FormPagesTest, PagesTextsFollowATranslatorOfTheWindowsContextOnly) {
    using manager_testing::ContextTranslator;
    QWidget* pages[] = {ui.countersTab, ui.chartsTab, ui.LogTab, ui.countersTab_2, ui.networkPortsTab, ui.sfpTab};
    std::vector<QStringList> original;
    // Recorded before a translator is installed, so these are the source texts for both
    // comparisons below.
    for (QWidget* page : pages) original.push_back(form_inventory::pageTexts(ui.tabWidget, page));

    {
        // A translator for another context must change nothing, which shows that the form looks
        // its texts up under its own context.
        ContextTranslator other("Other");
        QCoreApplication::installTranslator(&other);
        ui.retranslateUi(&window);
        // The translator is removed before it goes out of scope. The comparison still works,
        // because the widgets keep the strings that retranslateUi stored in them.
        QCoreApplication::removeTranslator(&other);
        for (size_t index = 0; index < std::size(pages); ++index) {
            EXPECT_EQ(form_inventory::pageTexts(ui.tabWidget, pages[index]), original[index]) << index;
        }
    }
    {
        ContextTranslator own("MainWindow");
        QCoreApplication::installTranslator(&own);
        ui.retranslateUi(&window);
        QCoreApplication::removeTranslator(&own);
        for (size_t index = 0; index < std::size(pages); ++index) {
            QStringList expected;
            // Each text gains the prefix, so "Save" becomes "T:Save". Empty entries come from
            // widgets without a text and stay empty. A text set without translation would lack the
            // prefix and fail here.
            for (const QString& text : original[index]) expected << (text.isEmpty() ? text : "T:" + text);
            EXPECT_EQ(form_inventory::pageTexts(ui.tabWidget, pages[index]), expected) << index;
        }
    }
}

}  // namespace
