// The form's statistics pages: Counters, Charts, Bandwidth logs and the
// counter panels, as the window's code finds them.

#include "form_inventory.h"
#include "widgets/counterv2control.h"
#include "widgets/qgauge.h"
#include "widgets/sqtablewidget.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QScrollArea>
#include <QTextEdit>

#include <gtest/gtest.h>

using form_inventory::expectCells;
using form_inventory::expectOnlyChecked;
using form_inventory::expectRows;
using form_inventory::FormPagesTest;
using form_inventory::itemNames;
using form_inventory::kNoLimit;

namespace {

// Goes from the static form to the state of its widgets: the row table first, then item order in
// the layouts, grid cells, stacking, shared icons, and last the gauges and tables. The body sets
// nothing on a widget, so each check sees the form as it was built, and a new check can go
// anywhere here.
TEST_F(FormPagesTest, CountersPage) {
    QWidget* page = ui.countersTab;
    // A row ties a ui pointer to the object name, class, parent and text expected of it, with
    // optional size pairs at the end. The pairs are positional: label_5 limits only its height,
    // yet has to spell out {0, 0} before {kNoLimit, 20}, or the limit would land in the first
    // pair.
    expectRows(page, {
        {ui.groupBox, "groupBox", "QGroupBox", page, "Controls", {100, 0}, {100, kNoLimit}},
        {ui.conters_clear_all_btn, "conters_clear_all_btn", "QPushButton", ui.groupBox, "Clear All"},
        {ui.conters_clear_a_btn, "conters_clear_a_btn", "QPushButton", ui.groupBox, "Clear A"},
        {ui.conters_clear_b_btn, "conters_clear_b_btn", "QPushButton", ui.groupBox, "Clear B"},
        {ui.groupBox_2, "groupBox_2", "QGroupBox", page, "Port A"},
        {ui.groupBox_3, "groupBox_3", "QGroupBox", page, "Port B"},
        {ui.tableWidget, "tableWidget", "SQTableWidget", ui.groupBox_2, "", {0, 157}, {kNoLimit, 157}},
        {ui.tableWidget_3, "tableWidget_3", "QTableWidget", ui.groupBox_2, "", {0, 106}, {kNoLimit, 106}},
        {ui.tableWidget_2, "tableWidget_2", "SQTableWidget", ui.groupBox_3, "", {0, 157}, {kNoLimit, 157}},
        {ui.tableWidget_4, "tableWidget_4", "QTableWidget", ui.groupBox_3, "", {0, 106}, {kNoLimit, 106}},
        {ui.meters_a_bw_gauge, "meters_a_bw_gauge", "QGauge", page, "", {300, 0}},
        {ui.meters_a_avbw_gauge, "meters_a_avbw_gauge", "QGauge", page, ""},
        {ui.meters_a_avcrc_gauge, "meters_a_avcrc_gauge", "QGauge", page, ""},
        {ui.meters_b_bw_gauge, "meters_b_bw_gauge", "QGauge", page, ""},
        {ui.meters_b_avbw_gauge, "meters_b_avbw_gauge", "QGauge", page, ""},
        {ui.meters_b_avcrc_gauge, "meters_b_avcrc_gauge", "QGauge", page, ""},
        {ui.label_5, "label_5", "QLabel", page, "Bandwidth Usage", {0, 0}, {kNoLimit, 20}},
        {ui.label_11, "label_11", "QLabel", page, "Average Bandwidth", {0, 0}, {kNoLimit, 20}},
        {ui.label_12, "label_12", "QLabel", page, "Average CRC Errors", {0, 0}, {kNoLimit, 20}},
        {ui.label_10, "label_10", "QLabel", page, "Bandwidth Usage", {0, 0}, {kNoLimit, 20}},
        {ui.label_19, "label_19", "QLabel", page, "Average Bandwidth", {0, 0}, {kNoLimit, 20}},
        {ui.label_20, "label_20", "QLabel", page, "Average CRC Errors", {0, 0}, {kNoLimit, 20}},
        {ui.line_8, "line_8", "QFrame", page, "", {0, 10}},
    });
    expectOnlyChecked(page, {});
    // A nested layout shows up under its own object name, here gridLayout_12, next to the widgets.
    // A "-" in the lists below stands for a spacer.
    EXPECT_EQ(itemNames(ui.horizontalLayout), (QStringList{"groupBox", "gridLayout_12"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_2),
              (QStringList{"conters_clear_all_btn", "conters_clear_a_btn", "conters_clear_b_btn", "-"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_6), (QStringList{"tableWidget", "-", "tableWidget_3", "-"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_7), (QStringList{"tableWidget_2", "-", "tableWidget_4", "-"}));
    EXPECT_EQ(ui.gridLayout_12->spacing(), 0);
    EXPECT_EQ(ui.gridLayout_12->contentsMargins(), QMargins(0, 0, 0, 0));
    // Cells read row, column, row span, column span. groupBox_2 covers rows 0 to 3 and groupBox_3
    // rows 4 to 8. The separator line_8 takes row 4 on the right, so port B's gauges and captions
    // sit five rows below port A's: 0, 1, 2, 3 become 5, 6, 7, 8, and groupBox_3 needs a span of 5
    // where groupBox_2 needs 4.
    expectCells(ui.gridLayout_12, {{ui.groupBox_2, 0, 0, 4, 1},       {ui.meters_a_bw_gauge, 0, 1, 1, 2},
                                   {ui.label_5, 1, 1, 1, 2},          {ui.meters_a_avbw_gauge, 2, 1, 1, 1},
                                   {ui.meters_a_avcrc_gauge, 2, 2, 1, 1}, {ui.label_11, 3, 1, 1, 1},
                                   {ui.label_12, 3, 2, 1, 1},         {ui.groupBox_3, 4, 0, 5, 1},
                                   {ui.line_8, 4, 1, 1, 2},           {ui.meters_b_bw_gauge, 5, 1, 1, 2},
                                   {ui.label_10, 6, 1, 1, 2},         {ui.meters_b_avbw_gauge, 7, 1, 1, 1},
                                   {ui.meters_b_avcrc_gauge, 7, 2, 1, 1}, {ui.label_19, 8, 1, 1, 1},
                                   {ui.label_20, 8, 2, 1, 1}});
    EXPECT_EQ(ui.label_5->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_EQ(ui.line_8->frameShape(), QFrame::HLine);
    EXPECT_EQ(ui.meters_a_bw_gauge->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);

    // Raised in the order all, B, A: the last one raised is on top.
    QList<QWidget*> stacked = ui.groupBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // raise() moves a widget to the end of its parent's child list, so that list is also the
    // stacking order. It differs on purpose from the layout check above, where the column reads
    // all, A, B. Asking for QWidget leaves out layout objects, which can be children too, and the
    // list comparison is sensitive to order.
    EXPECT_EQ(stacked, (QList<QWidget*>{ui.conters_clear_all_btn, ui.conters_clear_b_btn, ui.conters_clear_a_btn}));
    // One icon object for every clear button of the form.
    qint64 clearIcon = ui.conters_clear_all_btn->icon().cacheKey();
    // Copies of one QIcon share a cache key, while loading the same picture twice gives two keys,
    // so equal looks are not enough to pass. The list reaches past this page: graphs_clear_btn
    // belongs to the charts page and log_clear_btn to the bandwidth logs page.
    for (QPushButton* button : {ui.conters_clear_a_btn, ui.conters_clear_b_btn, ui.graphs_clear_btn, ui.log_clear_btn,
                                ui.clearLog_button}) {
        EXPECT_EQ(button->icon().cacheKey(), clearIcon) << button->objectName().toStdString();
    }

    // The gauges are found by type, not by name, so one added to the page later is held to the
    // same 0 to 360 degree and 0 to 100 ranges. The trace puts the gauge's name into a failure
    // message, which the values alone would not show.
    for (QGauge* gauge : page->findChildren<QGauge*>()) {
        SCOPED_TRACE(gauge->objectName().toStdString());
        EXPECT_EQ(gauge->minimumAngle(), 0);
        EXPECT_EQ(gauge->maximumAngle(), 360.0);
        EXPECT_EQ(gauge->minimum(), 0);
        EXPECT_EQ(gauge->maximum(), 100.0);
        EXPECT_EQ(gauge->currentValue(), 0);
        EXPECT_FALSE(gauge->hasPictures());
    }
    // The loop above would pass on a page without gauges, so the count is pinned too: three for
    // each of the two ports.
    EXPECT_EQ(page->findChildren<QGauge*>().size(), 6);
    // Just the first table of each port group is an SQTableWidget. tableWidget_3 and tableWidget_4
    // are expected as plain QTableWidget and have no such state to ask for.
    for (SQTableWidget* table : {ui.tableWidget, ui.tableWidget_2}) {
        EXPECT_EQ(table->linked(), nullptr);
        EXPECT_TRUE(table->zeroBaselineIsPending());
        EXPECT_FALSE(table->takeBaselineIsPending());
    }
}

// The eighteen series boxes follow one naming pattern, so a loop adds them to both the expected
// rows and the expected column instead of listing them twice. The click on a radio button has to
// stay at the end, because it changes the checked state that expectOnlyChecked looks at.
TEST_F(FormPagesTest, ChartsPage) {
    QWidget* page = ui.chartsTab;
    // Both ports use these captions in the same order: box n carries series[n - 1]. Boxes 7 to 9,
    // expected to start checked further down, are therefore Valid Packets, Invalid Packets and
    // Bandwidth Usage.
    const char* series[] = {"Size < 64",  "64 < Size < 1518", "Size > 1518",   "Collisions",     "CRC Errors",
                            "Jabbers",    "Valid Packets",    "Invalid Packets", "Bandwidth Usage"};
    std::vector<form_inventory::WidgetRow> rows = {
        {ui.groupBox_4, "groupBox_4", "QGroupBox", page, "Controls", {0, 0}, {175, kNoLimit}},
        {ui.graphs_clear_btn, "graphs_clear_btn", "QPushButton", ui.groupBox_4, "Clear All"},
        {ui.graphs_resolution_dropdown, "graphs_resolution_dropdown", "QComboBox", ui.groupBox_4, ""},
        {ui.label, "label", "QLabel", ui.groupBox_4, "Port A"},
        {ui.label_2, "label_2", "QLabel", ui.groupBox_4, "Port B"},
        {ui.graphs_ps_radio, "graphs_ps_radio", "QRadioButton", ui.groupBox_4, "pac&kets/s"},
        {ui.graphs_per_radio, "graphs_per_radio", "QRadioButton", ui.groupBox_4, "percentage"},
        {ui.groupBox_5, "groupBox_5", "QGroupBox", page, "Port A"},
        {ui.groupBox_6, "groupBox_6", "QGroupBox", page, "Port B"},
        {ui.graphs_a, "graphs_a", "ClickablePlot", ui.groupBox_5, ""},
        {ui.graphs_b, "graphs_b", "ClickablePlot", ui.groupBox_6, ""},
    };
    // First index is the port, second the box number less one, so boxes[1][2] is graphs_3_b_check.
    // The order has to match the names built in the loop, or a pointer is compared with another
    // box's name.
    QCheckBox* const boxes[2][9] = {
        {ui.graphs_1_a_check, ui.graphs_2_a_check, ui.graphs_3_a_check, ui.graphs_4_a_check, ui.graphs_5_a_check,
         ui.graphs_6_a_check, ui.graphs_7_a_check, ui.graphs_8_a_check, ui.graphs_9_a_check},
        {ui.graphs_1_b_check, ui.graphs_2_b_check, ui.graphs_3_b_check, ui.graphs_4_b_check, ui.graphs_5_b_check,
         ui.graphs_6_b_check, ui.graphs_7_b_check, ui.graphs_8_b_check, ui.graphs_9_b_check}};
    std::vector<QByteArray> names;  // the series boxes' expected names, alive for the rows
    // Two ports with nine boxes each make 18, so the vector never has to grow while the rows are
    // being filled.
    names.reserve(18);
    QStringList column{"graphs_clear_btn", "graphs_resolution_dropdown", "line", "-", "label"};
    for (int port = 0; port < 2; ++port) {
        for (int n = 1; n <= 9; ++n) {
            // For port 1 and n = 3 this gives "graphs_3_b_check". Both branches of the conditional
            // are char, so arg() inserts the letter and not its character code.
            names.push_back(QString("graphs_%1_%2_check").arg(n).arg(port == 0 ? 'a' : 'b').toLatin1());
            rows.push_back({boxes[port][n - 1], names.back().constData(), "QCheckBox", ui.groupBox_4, series[n - 1]});
            column << names.back();
        }
        // What follows a port's boxes differs: after port A come a spacer, a line and label_2,
        // which heads port B's boxes, while after port B only a spacer and a line remain before
        // the unit buttons. With 5 entries in front, 12 and 11 from the two rounds and 3 at the
        // end, the column has 31 items.
        column << (port == 0 ? QStringList{"-", "line_2", "label_2"} : QStringList{"-", "line_3"});
    }
    column << "graphs_ps_radio" << "graphs_per_radio" << "-";
    expectRows(page, rows);
    expectOnlyChecked(page, {ui.graphs_7_a_check, ui.graphs_8_a_check, ui.graphs_9_a_check, ui.graphs_7_b_check,
                             ui.graphs_8_b_check, ui.graphs_9_b_check, ui.graphs_per_radio});
    EXPECT_EQ(itemNames(ui.verticalLayout_3), column);
    EXPECT_EQ(ui.verticalLayout_3->spacing(), 0);
    EXPECT_EQ(itemNames(ui.verticalLayout_4), (QStringList{"groupBox_5", "groupBox_6"}));
    EXPECT_EQ(ui.verticalLayout_4->contentsMargins(), QMargins(0, 0, 0, 0));
    // The rows above name the plots' own class, ClickablePlot. inherits() also walks the base
    // classes, so this adds that they are still QCustomPlot widgets underneath.
    EXPECT_TRUE(ui.graphs_a->inherits("QCustomPlot"));
    EXPECT_TRUE(ui.graphs_b->inherits("QCustomPlot"));
    EXPECT_EQ(ui.graphs_a->graphCount(), 0);

    QComboBox* resolution = ui.graphs_resolution_dropdown;
    // Stops the test if the count is off, so the loop compares exactly the four captions and a
    // fifth entry cannot go unnoticed.
    ASSERT_EQ(resolution->count(), 4);
    const char* scales[] = {"10s/division", "60s/division", "10min/division", "60min/division"};
    for (int index = 0; index < 4; ++index) EXPECT_EQ(resolution->itemText(index), scales[index]);
    EXPECT_EQ(resolution->currentIndex(), 0);

    // The two unit buttons exclude each other through their shared parent.
    ui.graphs_ps_radio->click();
    // graphs_per_radio was the checked one of the pair in the check above, so finding it unchecked
    // now shows that the click moved the choice.
    EXPECT_TRUE(ui.graphs_ps_radio->isChecked());
    EXPECT_FALSE(ui.graphs_per_radio->isChecked());
}

// Runs through rows, layouts and then the four thresholds, whose defaults are read before the loop
// writes to them. The text box checks at the end do not depend on those writes.
TEST_F(FormPagesTest, BandwidthLogsPage) {
    QWidget* page = ui.LogTab;
    QWidget* group = ui.groupBox_8;
    expectRows(page, {
        {group, "groupBox_8", "QGroupBox", page, "Controls", {190, 0}, {175, kNoLimit}},
        {ui.log_clear_btn, "log_clear_btn", "QPushButton", group, "Clear Log"},
        {ui.label_3, "label_3", "QLabel", group, "Port A"},
        {ui.label_4, "label_4", "QLabel", group, "Port B"},
        {ui.log_a_bw_check, "log_a_bw_check", "QCheckBox", group, "Bandwidth usage >"},
        {ui.log_a_crc_check, "log_a_crc_check", "QCheckBox", group, "CRC error % >"},
        {ui.log_b_bw_check, "log_b_bw_check", "QCheckBox", group, "Bandwidth usage >"},
        {ui.log_b_crc_check, "log_b_crc_check", "QCheckBox", group, "CRC error % >"},
        {ui.log_a_bw_val, "log_a_bw_val", "QDoubleSpinBox", group, ""},
        {ui.log_a_crc_val, "log_a_crc_val", "QDoubleSpinBox", group, ""},
        {ui.log_b_bw_val, "log_b_bw_val", "QDoubleSpinBox", group, ""},
        {ui.log_b_crc_val, "log_b_crc_val", "QDoubleSpinBox", group, ""},
        {ui.line_4, "line_4", "QFrame", group, ""},
        {ui.line_5, "line_5", "QFrame", group, ""},
        {ui.log_txt, "log_txt", "QTextEdit", page, ""},
    });
    expectOnlyChecked(page, {});
    EXPECT_EQ(itemNames(ui.horizontalLayout_8), (QStringList{"groupBox_8", "log_txt"}));
    // Each port is a block of line, label and two pairs, every check box directly followed by its
    // threshold. Spacers set the blocks off from the clear button, from each other and from the
    // bottom of the column.
    EXPECT_EQ(itemNames(ui.verticalLayout_9),
              (QStringList{"log_clear_btn", "-", "line_4", "label_3", "log_a_bw_check", "log_a_bw_val",
                           "log_a_crc_check", "log_a_crc_val", "-", "line_5", "label_4", "log_b_bw_check",
                           "log_b_bw_val", "log_b_crc_check", "log_b_crc_val", "-"}));
    // These limits, decimals and step are the defaults of QDoubleSpinBox, so a range set on one of
    // the four boxes would show up here.
    for (QDoubleSpinBox* threshold : {ui.log_a_bw_val, ui.log_a_crc_val, ui.log_b_bw_val, ui.log_b_crc_val}) {
        SCOPED_TRACE(threshold->objectName().toStdString());
        EXPECT_EQ(threshold->minimum(), 0.0);
        EXPECT_EQ(threshold->maximum(), 99.99);
        EXPECT_EQ(threshold->decimals(), 2);
        EXPECT_EQ(threshold->singleStep(), 1.0);
        EXPECT_EQ(threshold->value(), 0.0);
        // A value above the maximum is clamped, not refused: 150 becomes 99.99. Code that sets a
        // threshold can thus read back a different number from the one it passed.
        threshold->setValue(150);
        EXPECT_EQ(threshold->value(), 99.99);
    }
    EXPECT_TRUE(ui.log_txt->isReadOnly());
    // With undo off the document keeps no history of edits, which would otherwise grow along with
    // the text.
    EXPECT_FALSE(ui.log_txt->isUndoRedoEnabled());
    EXPECT_TRUE(ui.log_txt->toPlainText().isEmpty());
}

// The row table covers the scroll area and the header labels. The sixteen panels are left out of
// it and checked by their position in the layout instead, because position is how they are told
// apart.
TEST_F(FormPagesTest, CounterPanelsPage) {
    QWidget* page = ui.countersTab_2;
    QWidget* container = ui.countersV2Container;
    std::vector<form_inventory::WidgetRow> rows = {
        {ui.scrollArea_2, "scrollArea_2", "QScrollArea", page, ""},
        {ui.label_32, "label_32", "QLabel", container, "", {674, 15}, {634, 15}},
        {ui.label_42, "label_42", "QLabel", container, "Total", {134, 15}, {134, 15}},
        {ui.label_43, "label_43", "QLabel", container, "Rate", {90, 15}, {90, 15}},
        {ui.label_44, "label_44", "QLabel", container, "", {0, 15}, {kNoLimit, 15}},
    };
    expectRows(page, rows);
    EXPECT_EQ(ui.scrollArea_2->widget(), container);
    EXPECT_TRUE(ui.scrollArea_2->widgetResizable());
    EXPECT_EQ(container->objectName(), "countersV2Container");
    EXPECT_EQ(ui.label_42->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ui.label_43->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ui.horizontalLayout_19->spacing(), 0);
    EXPECT_EQ(itemNames(ui.horizontalLayout_19), (QStringList{"label_32", "label_42", "label_43", "label_44"}));

    // The window finds counter n only as item n + 1 of the container's
    // vertical box.
    auto* panels = qobject_cast<QVBoxLayout*>(container->layout());
    // The cast gives null for any other layout class, and the lines below dereference the result,
    // so the test has to stop here.
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(panels, ui.verticalLayout_16);
    EXPECT_EQ(panels->contentsMargins(), QMargins(0, 0, 0, 0));
    // One header row plus sixteen panels. A wrong count ends the test before the loop asks for
    // items past the end, for which itemAt() returns null.
    ASSERT_EQ(panels->count(), 17);
    EXPECT_EQ(panels->itemAt(0)->layout(), ui.horizontalLayout_19);
    // Counter 0 is item 1 and named widget_3, counter 15 is item 16 and named widget_18. Anything
    // inserted above or between the panels shifts this mapping.
    for (int counter = 0; counter < 16; ++counter) {
        // widget() is null for a spacer or nested layout, and qobject_cast passes null through, so
        // the one assertion below catches both a non-widget item and a widget of another class.
        auto* panel = qobject_cast<CounterV2Control*>(panels->itemAt(counter + 1)->widget());
        ASSERT_NE(panel, nullptr) << counter;
        EXPECT_EQ(panel->objectName(), QString("widget_%1").arg(counter + 3));
        EXPECT_EQ(panel->parentWidget(), container);
        // The cast would accept a subclass as well, while the class name has to match exactly.
        EXPECT_STREQ(panel->metaObject()->className(), "CounterV2Control");
        // All sixteen panels start with number 0, so the number cannot identify a panel until
        // something assigns it.
        EXPECT_EQ(panel->getNumber(), 0);
        EXPECT_FALSE(panel->getHidden());
        NerivoAPICounterV2 config = panel->getConfig();
        EXPECT_EQ(config.isIPv4, NerivoAPIState_DontCare);
        EXPECT_EQ(config.isDropped, NerivoAPIState_DontCare);
        EXPECT_EQ(config.sizeMode, -1);
        EXPECT_EQ(config.mode, 0);
        EXPECT_EQ(panel->layout()->spacing(), 0);
        EXPECT_EQ(panel->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    }
    // Tabs are addressed by fixed index, so moving one in the form changes what is checked. Equal
    // keys mean that tabs 0 and 3 hold copies of the same icon.
    EXPECT_EQ(ui.tabWidget->tabIcon(3).cacheKey(), ui.tabWidget->tabIcon(0).cacheKey());
    EXPECT_EQ(ui.tabWidget->tabText(3), "Counters");
}

}  // namespace
