// The form's port pages: Network ports (RJ45 port settings, PHY status,
// Power over Ethernet) and SFP.

#include "form_inventory.h"
#include "widgets/sfpdisplay.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QScrollArea>

#include <gtest/gtest.h>

using form_inventory::expectCells;
using form_inventory::expectOnlyChecked;
using form_inventory::expectRows;
using form_inventory::FormPagesTest;
using form_inventory::itemNames;
using form_inventory::kNoLimit;

namespace {

// Widgets are listed first, the repeated port boxes are added to that list by a loop, and only
// then is the whole list checked. The layouts follow, since expectRows says nothing about where a
// widget stands.
TEST_F(FormPagesTest, NetworkPortsPage) {
    QWidget* page = ui.networkPortsTab;
    // Not const, because the loop over the port boxes appends to it. Texts must match exactly,
    // including the space at the end of "Voltage : ".
    std::vector<form_inventory::WidgetRow> rows = {
        {ui.groupBox_14, "groupBox_14", "QGroupBox", page, "Power over Ethernet"},
        {ui.groupBox_18, "groupBox_18", "QGroupBox", ui.groupBox_14, "Port A"},
        {ui.groupBox_19, "groupBox_19", "QGroupBox", ui.groupBox_14, "Port B"},
        {ui.label_21, "label_21", "QLabel", ui.groupBox_18, "Voltage : "},
        {ui.label_22, "label_22", "QLabel", ui.groupBox_18, "Current : "},
        {ui.label_23, "label_23", "QLabel", ui.groupBox_18, "Power : "},
        {ui.net_poe_V_A, "net_poe_V_A", "QLabel", ui.groupBox_18, "0.000 V"},
        {ui.net_poe_A_A, "net_poe_A_A", "QLabel", ui.groupBox_18, "0.000 A"},
        {ui.net_poe_W_A, "net_poe_W_A", "QLabel", ui.groupBox_18, "0.000 W"},
        {ui.label_30, "label_30", "QLabel", ui.groupBox_19, "Voltage : "},
        {ui.label_28, "label_28", "QLabel", ui.groupBox_19, "Current : "},
        {ui.label_31, "label_31", "QLabel", ui.groupBox_19, "Power : "},
        {ui.net_poe_V_B, "net_poe_V_B", "QLabel", ui.groupBox_19, "0.000 V"},
        {ui.net_poe_A_B, "net_poe_A_B", "QLabel", ui.groupBox_19, "0.000 A"},
        {ui.net_poe_W_B, "net_poe_W_B", "QLabel", ui.groupBox_19, "0.000 W"},
        {ui.groupBox_15, "groupBox_15", "QGroupBox", page, "Ports control"},
        {ui.label_59, "label_59", "QLabel", ui.groupBox_15, "Any change to this panel immediately affect the network link"},
        {ui.widget, "widget", "QWidget", ui.groupBox_15, ""},
        {ui.spanModeCheckbox, "spanModeCheckbox", "QCheckBox", ui.widget, "Span Mode"},
        {ui.loopbackCheckBox, "loopbackCheckBox", "QCheckBox", ui.widget, "Loopback"},
        {ui.features_save_btn2, "features_save_btn2", "QPushButton", ui.widget, "Save"},
        {ui.network_default_button, "network_default_button", "QPushButton", ui.widget, "Default"},
        {ui.widget_2, "widget_2", "QWidget", ui.groupBox_15, ""},
        {ui.groupBox_12, "groupBox_12", "QGroupBox", ui.widget_2, "Port A Configuration"},
        {ui.groupBox_13, "groupBox_13", "QGroupBox", ui.widget_2, "Port B Configuration"},
        {ui.groupBox_20, "groupBox_20", "QGroupBox", page, "Status"},
        {ui.scrollArea, "scrollArea", "QScrollArea", ui.groupBox_20, ""},
        {ui.label_25, "label_25", "QLabel", ui.scrollAreaWidgetContents, "PortA", {75, 0}, {75, kNoLimit}},
        {ui.label_24, "label_24", "QLabel", ui.scrollAreaWidgetContents, "Port B", {75, 0}, {75, kNoLimit}},
        {ui.label_26, "label_26", "QLabel", ui.scrollAreaWidgetContents, "Link Partner Status", {150, 0}, {150, kNoLimit}},
        {ui.label_27, "label_27", "QLabel", ui.scrollAreaWidgetContents, "Fault Status", {150, 0}, {150, kNoLimit}},
        {ui.physRegsTable1, "physRegsTable1", "QTableWidget", ui.scrollAreaWidgetContents, "", {0, 42}, {kNoLimit, 42}},
        {ui.physRegsTable2, "physRegsTable2", "QTableWidget", ui.scrollAreaWidgetContents, "", {0, 242}, {kNoLimit, 242}},
        {ui.physRegsTable3, "physRegsTable3", "QTableWidget", ui.scrollAreaWidgetContents, "", {0, 302}, {kNoLimit, 542}},
    };

    // The port boxes: the same cells and captions in both port groups.
    struct PortBox {
        // One entry describes two check boxes, one in each port group. They differ only in their
        // name's prefix and their parent.
        QCheckBox* portA;
        QCheckBox* portB;
        // Follows "portA" or "portB" to form the object name: "1000F" gives portA1000F and
        // portB1000F.
        const char* suffix;
        // The cell is the same in both grids, so a box moved in one port group but not in the
        // other fails.
        int row, column;
        const char* caption;
    };
    const PortBox boxes[] = {
        {ui.portA1000F, ui.portB1000F, "1000F", 2, 0, "1000TX-FD"},
        {ui.portAAN, ui.portBAN, "AN", 2, 1, "Auto negotiation"},
        {ui.portA100F, ui.portB100F, "100F", 3, 0, "100TX-FD"},
        {ui.portA100H, ui.portB100H, "100H", 3, 1, "100TX-HD"},
        {ui.portA10F, ui.portB10F, "10F", 4, 0, "10TX-FD"},
        {ui.portA10H, ui.portB10H, "10H", 4, 1, "10TX-HD"},
        {ui.portAAPause, ui.portBAPause, "APause", 6, 0, "Asymmetric\nPause"},
        {ui.portASPause, ui.portBSPause, "SPause", 6, 1, "Symmetric\nPause"},
        {ui.portAForceMS, ui.portBForceMS, "ForceMS", 7, 0, "Force\nMaster/Slave"},
        {ui.portAMaster, ui.portBMaster, "Master", 7, 1, "Master"},
    };
    std::vector<QByteArray> names;  // the boxes' expected names, alive for the rows
    // Ten boxes with two names each make 20. The rows keep bare pointers into these byte arrays,
    // so the arrays must stay unchanged until expectRows has run.
    names.reserve(20);
    for (const PortBox& box : boxes) {
        // The name is stored before its pointer is taken, because a pointer into a temporary byte
        // array would dangle once the statement ends.
        names.push_back(QByteArray("portA") + box.suffix);
        rows.push_back({box.portA, names.back().constData(), "QCheckBox", ui.groupBox_12, box.caption});
        names.push_back(QByteArray("portB") + box.suffix);
        rows.push_back({box.portB, names.back().constData(), "QCheckBox", ui.groupBox_13, box.caption});
        // The cells are checked inside the loop, so a failure here is reported before the box's
        // name and parent have been compared.
        expectCells(ui.gridLayout_8, {{box.portA, box.row, box.column, 1}});
        expectCells(ui.gridLayout_10, {{box.portB, box.row, box.column, 1}});
    }
    // Runs after the loop, when the list also holds the twenty port boxes.
    expectRows(page, rows);
    // An empty list means that no check box on the page starts checked.
    expectOnlyChecked(page, {});

    // Rows 0 and 1 of the port grids stay empty; row 5 holds the fixed gap.
    for (QGridLayout* grid : {ui.gridLayout_8, ui.gridLayout_10}) {
        // itemAtPosition() returns null for an empty cell, and spacerItem() returns null for an
        // item that is not a spacer. Both are asserted before use, as a null would crash the
        // checks after them.
        QLayoutItem* gap = grid->itemAtPosition(5, 0);
        ASSERT_NE(gap, nullptr);
        ASSERT_NE(gap->spacerItem(), nullptr);
        EXPECT_EQ(gap->sizeHint(), QSize(20, 10));
        // With a fixed vertical policy the gap stays 10 pixels high, however tall the group grows.
        EXPECT_EQ(gap->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        for (int column = 0; column < 2; ++column) {
            EXPECT_EQ(grid->itemAtPosition(0, column), nullptr);
            EXPECT_EQ(grid->itemAtPosition(1, column), nullptr);
        }
    }
    // Status over four rows on the left, cell (0, 1) empty, then the two
    // groups and the spacer on the right.
    expectCells(ui.gridLayout_11, {{ui.groupBox_20, 0, 0, 4}, {ui.groupBox_15, 1, 1, 1}, {ui.groupBox_14, 2, 1, 1}});
    // The status group spans rows 0 to 3 of column 0 only, so this cell beside it has no item.
    EXPECT_EQ(ui.gridLayout_11->itemAtPosition(0, 1), nullptr);
    ASSERT_NE(ui.gridLayout_11->itemAtPosition(3, 1), nullptr);
    // The spacer stands below the two groups in the right column, in the last row that the status
    // group spans.
    EXPECT_NE(ui.gridLayout_11->itemAtPosition(3, 1)->spacerItem(), nullptr);
    EXPECT_EQ(ui.gridLayout_11->contentsMargins().right(), 0);
    EXPECT_EQ(ui.gridLayout_11->contentsMargins().bottom(), 0);

    // Voltage, current and power from top to bottom in each port's group.
    struct FormRow {
        // A row number counts within its own form layout, so both ports use rows 0 to 2.
        QFormLayout* form;
        int row;
        QWidget* label;
        QWidget* field;
    };
    const FormRow formRows[] = {
        {ui.formLayout, 0, ui.label_21, ui.net_poe_V_A},   {ui.formLayout, 1, ui.label_22, ui.net_poe_A_A},
        {ui.formLayout, 2, ui.label_23, ui.net_poe_W_A},   {ui.formLayout_2, 0, ui.label_30, ui.net_poe_V_B},
        {ui.formLayout_2, 1, ui.label_28, ui.net_poe_A_B}, {ui.formLayout_2, 2, ui.label_31, ui.net_poe_W_B},
    };
    for (const FormRow& row : formRows) {
        SCOPED_TRACE(row.field->objectName().toStdString());
        // Label and field are checked as a pair, so a value shown beside the wrong caption fails
        // even when both widgets exist. The row must exist, as the item is used without a null
        // check.
        EXPECT_EQ(row.form->itemAt(row.row, QFormLayout::LabelRole)->widget(), row.label);
        EXPECT_EQ(row.form->itemAt(row.row, QFormLayout::FieldRole)->widget(), row.field);
    }
    EXPECT_EQ(ui.formLayout->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);

    // itemNames gives the order on screen, which parent and name alone do not show.
    EXPECT_EQ(itemNames(ui.verticalLayout_14), (QStringList{"label_59", "widget", "widget_2"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_4),
              (QStringList{"spanModeCheckbox", "loopbackCheckBox", "features_save_btn2", "network_default_button"}));
    // Captions and tables alternate. The captions sit in nested layouts, which is why names of
    // layouts stand between those of the tables.
    EXPECT_EQ(itemNames(ui.verticalLayout),
              (QStringList{"horizontalLayout_5", "physRegsTable1", "horizontalLayout_16", "physRegsTable2",
                           "horizontalLayout_17", "physRegsTable3"}));
    // The leading "-" is a spacer, which comes before the two port captions.
    EXPECT_EQ(itemNames(ui.horizontalLayout_5), (QStringList{"-", "label_25", "label_24"}));
    // The captions and tables above have this contents widget as their parent, so they scroll only
    // if it is the one the area holds.
    EXPECT_EQ(ui.scrollArea->widget(), ui.scrollAreaWidgetContents);
    EXPECT_TRUE(ui.scrollArea->widgetResizable());
    EXPECT_FALSE(ui.features_save_btn2->icon().isNull());
    EXPECT_FALSE(ui.network_default_button->icon().isNull());
    // Copies of one icon share a cache key, so differing keys show that the two buttons were given
    // different icons.
    EXPECT_NE(ui.network_default_button->icon().cacheKey(), ui.features_save_btn2->icon().cacheKey());
}

// The display's inner widgets are left to the panel: expectRows names only the panel itself, and
// expectOnlyChecked skips what is inside it.
TEST_F(FormPagesTest, SfpPage) {
    QWidget* page = ui.sfpTab;
    expectRows(page, {
        {ui.groupBox_23, "groupBox_23", "QGroupBox", page, "Status"},
        {ui.sfpDisp, "sfpDisp", "SFPDisplay", ui.groupBox_23, ""},
        {ui.groupBox_22, "groupBox_22", "QGroupBox", page, "Ports Control"},
        {ui.spanModeCheckbox2, "spanModeCheckbox2", "QCheckBox", ui.groupBox_22, "Span Mode"},
        {ui.loopbackCheckBox2, "loopbackCheckBox2", "QCheckBox", ui.groupBox_22, "Loopback"},
        {ui.features_save_btn3, "features_save_btn3", "QPushButton", ui.groupBox_22, "Save", {0, 0}, {100, kNoLimit}},
    });
    expectOnlyChecked(page, {});
    EXPECT_EQ(itemNames(ui.verticalLayout_20), (QStringList{"groupBox_23", "groupBox_22"}));
    // The control group keeps its height, so extra height on the page goes to the status group
    // above it.
    EXPECT_EQ(ui.groupBox_22->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(ui.groupBox_22->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    // The last number is the row span: the two check boxes take one row each, and the save button
    // stands beside them over rows 0 and 1.
    expectCells(ui.gridLayout_13,
                {{ui.spanModeCheckbox2, 0, 0, 1}, {ui.loopbackCheckBox2, 1, 0, 1}, {ui.features_save_btn3, 0, 1, 2}});
    // Every save button of the form shares one icon.
    EXPECT_EQ(ui.features_save_btn3->icon().cacheKey(), ui.features_save_btn2->icon().cacheKey());
    // The panel's own buttons, port A first in each pair.
    EXPECT_EQ(ui.sfpDisp->buttons().size(), 6);
    // Tab indexes start at 0, so this is the sixth tab.
    EXPECT_EQ(ui.tabWidget->tabText(5), "SFP");
}

}  // namespace
