// The form's filters and timing pages: the two filter editors with their
// rows of controls, the timing settings and the timing status group.

#include "form_inventory.h"
#include "form_states.h"
#include "widgets/clickableplot.h"
#include "widgets/filtercontrol.h"
#include "widgets/simplefiltercontrol.h"

#include <QGridLayout>

#include <gtest/gtest.h>

using form_inventory::expectCells;
using form_inventory::expectOnlyChecked;
using form_inventory::expectRows;
using form_inventory::FormPagesTest;
using form_inventory::itemNames;
using form_inventory::kNoLimit;
using form_states::itemTexts;

namespace {

// Checks the freshly built form in layers: first the widgets with their parents, texts and size
// limits, then their order inside the layouts, then margins, icon sharing and check states. The
// checks are EXPECT ones, so one mismatch does not stop those after it.
TEST_F(FormPagesTest, FiltersPage) {
    QWidget* page = ui.filtersTab;
    // Minimum and maximum agree on a height of 25, which fixes the height of these controls, while
    // the width may run from 0 to kNoLimit.
    const QSize rowMin{0, 25}, rowMax{kNoLimit, 25};
    // The fourth column is the parent widget. Controls placed in the nested horizontal layouts
    // still have the group box as parent, because a Qt layout positions widgets but never becomes
    // their parent.
    expectRows(page, {
        {ui.groupBox_17, "groupBox_17", "QGroupBox", page, "Filter"},
        {ui.simpleFilterCtrl, "simpleFilterCtrl", "SimpleFilterControl", ui.groupBox_17, ""},
        {ui.enableSimpleFiltersCB, "enableSimpleFiltersCB", "QCheckBox", ui.groupBox_17, "Enable filter", rowMin, rowMax},
        {ui.setSimpleFiltersBT, "setSimpleFiltersBT", "QPushButton", ui.groupBox_17, "Set", rowMin, rowMax},
        {ui.saveSimpleFiltersBT, "saveSimpleFiltersBT", "QPushButton", ui.groupBox_17, "Save", rowMin, rowMax},
        {ui.groupBox_21, "groupBox_21", "QGroupBox", page, "Deep Packet Inspection"},
        {ui.label_45, "label_45", "QLabel", ui.groupBox_21, "Keep packets containing :"},
        {ui.filterCtrl, "filterCtrl", "FilterControl", ui.groupBox_21, ""},
        {ui.enableFiltersCheckBox, "enableFiltersCheckBox", "QCheckBox", ui.groupBox_21,
         "Enable deep packet inspection", rowMin, rowMax},
        {ui.setFiltersButton, "setFiltersButton", "QPushButton", ui.groupBox_21, "Set", rowMin, rowMax},
        {ui.saveFiltersButton, "saveFiltersButton", "QPushButton", ui.groupBox_21, "Save", rowMin, rowMax},
    });
    // A "-" holds the place of an item without a name of its own. It counts in the comparison, so
    // adding, dropping or moving such an item fails the test just as moving a widget does.
    EXPECT_EQ(itemNames(ui.verticalLayout_18), (QStringList{"groupBox_17", "groupBox_21", "-"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_17), (QStringList{"simpleFilterCtrl", "horizontalLayout_21"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_19), (QStringList{"label_45", "filterCtrl", "horizontalLayout_22"}));
    // Both editors keep the same order: the enabling check box, the nameless item, then Set and
    // Save.
    EXPECT_EQ(itemNames(ui.horizontalLayout_21),
              (QStringList{"enableSimpleFiltersCB", "-", "setSimpleFiltersBT", "saveSimpleFiltersBT"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_22),
              (QStringList{"enableFiltersCheckBox", "-", "setFiltersButton", "saveFiltersButton"}));

    EXPECT_EQ(ui.horizontalLayout_22->contentsMargins().top(), 0);
    // The casts give the braced list one element type, QLayout*, which the range-for needs to
    // deduce it. The layout's name is streamed below because a failure in a loop would otherwise
    // not tell which layout was wrong.
    for (QLayout* layout : {static_cast<QLayout*>(ui.verticalLayout_18), static_cast<QLayout*>(ui.verticalLayout_17),
                            static_cast<QLayout*>(ui.verticalLayout_19)}) {
        EXPECT_EQ(layout->contentsMargins(), QMargins(11, 11, 11, 11)) << layout->objectName().toStdString();
    }

    // Icons: the tab and the simple filter's Set share one object; every Save
    // shares the network ports page's.
    QTabWidget* tabs = ui.tabWidget;
    // Copies of a QIcon keep the same cacheKey, while icons built separately get different keys
    // even from the same picture, so equality here proves sharing and not just a similar look.
    // Were the page not in the tab widget, indexOf would give -1 and tabIcon an empty icon.
    EXPECT_EQ(tabs->tabIcon(tabs->indexOf(page)).cacheKey(), ui.setSimpleFiltersBT->icon().cacheKey());
    EXPECT_EQ(ui.saveSimpleFiltersBT->icon().cacheKey(), ui.features_save_btn2->icon().cacheKey());
    EXPECT_EQ(ui.saveFiltersButton->icon().cacheKey(), ui.features_save_btn2->icon().cacheKey());
    // An empty icon has a key of its own and would pass this inequality, so the isNull check that
    // follows is needed to show that the button really has a different picture.
    EXPECT_NE(ui.setFiltersButton->icon().cacheKey(), ui.setSimpleFiltersBT->icon().cacheKey());
    EXPECT_FALSE(ui.setFiltersButton->icon().isNull());

    // Nothing disabled, nothing checked: the window sets both from the device.
    expectOnlyChecked(page, {});
}

// Works through the page as the filters test does, then adds the start values of the controls,
// since the slider and the combo boxes have a state that the rows cannot express.
TEST_F(FormPagesTest, TimingPage) {
    QWidget* page = ui.timingTab;
    // Used as both minimum and maximum, so each bullet is held at exactly 24 by 24.
    const QSize bullet{24, 24};
    // Equal widths in both limits fix a column, as with {75, 0} and {75, kNoLimit}: width 75,
    // height free. The chart does the reverse with height 140, and TimingTimeSource has width 50
    // with a height of at most 48. The XXX texts are compared literally, as the form's initial
    // contents.
    expectRows(page, {
        {ui.groupBox_7, "groupBox_7", "QGroupBox", page, "Control"},
        {ui.label_34, "label_34", "QLabel", ui.groupBox_7, "Port A :"},
        {ui.TimingPPSDelayLabel, "TimingPPSDelayLabel", "QLabel", ui.groupBox_7, "XXX ns", {75, 0}, {75, kNoLimit}},
        {ui.label_29, "label_29", "QLabel", ui.groupBox_7, "PPS compensation :", {150, 0}, {150, kNoLimit}},
        {ui.TimingSetSNTPTime, "TimingSetSNTPTime", "QPushButton", ui.groupBox_7, "Set time from SNTP"},
        {ui.TimingSave, "TimingSave", "QPushButton", ui.groupBox_7, "Save"},
        {ui.label_35, "label_35", "QLabel", ui.groupBox_7, "Port B :"},
        {ui.TimingPPSDelay, "TimingPPSDelay", "QSlider", ui.groupBox_7, ""},
        {ui.TimingWaitForSync, "TimingWaitForSync", "QCheckBox", ui.groupBox_7, "Wait for sync"},
        {ui.label_18, "label_18", "QLabel", ui.groupBox_7, "Timestamp Initialization :", {180, 0}, {180, kNoLimit}},
        {ui.TimingPortBTStamp, "TimingPortBTStamp", "QComboBox", ui.groupBox_7, ""},
        {ui.label_33, "label_33", "QLabel", ui.groupBox_7, "Timestamp on :"},
        {ui.timestampInitSourceCB, "timestampInitSourceCB", "QComboBox", ui.groupBox_7, ""},
        {ui.forcePPSGenerationCB, "forcePPSGenerationCB", "QCheckBox", ui.groupBox_7, "Force PPS generation"},
        {ui.TimingSetGPSTime, "TimingSetGPSTime", "QPushButton", ui.groupBox_7, "Set time from GPS"},
        {ui.TimingPPSOutput, "TimingPPSOutput", "QCheckBox", ui.groupBox_7, "PPS port output"},
        {ui.TimingPortATStamp, "TimingPortATStamp", "QComboBox", ui.groupBox_7, ""},
        {ui.label_48, "label_48", "QLabel", ui.groupBox_7, "Current GPS time :"},
        {ui.TimingCurrentTime, "TimingCurrentTime", "QLabel", ui.groupBox_7, ""},
        {ui.groupBox_16, "groupBox_16", "QGroupBox", page, "Status"},
        {ui.GPSSats, "GPSSats", "QLabel", ui.groupBox_16,
         "GPS : XXX GLONASS : XXX\nSatellites used : XXX\nGPS PPS estimated accuracy : XX ns\nDeviation from UTC : XX.XX ns"},
        {ui.label_40, "label_40", "QLabel", ui.groupBox_16, "Timestamp initialized"},
        {ui.SystemSyncedBullet, "SystemSyncedBullet", "QLabel", ui.groupBox_16, "", bullet, bullet},
        {ui.OscSyncedBullet, "OscSyncedBullet", "QLabel", ui.groupBox_16, "", bullet, bullet},
        {ui.GPSFixBullet, "GPSFixBullet", "QLabel", ui.groupBox_16, "", bullet, bullet},
        {ui.GPSDetectedBullet, "GPSDetectedBullet", "QLabel", ui.groupBox_16, "", bullet, bullet},
        {ui.label_37, "label_37", "QLabel", ui.groupBox_16, "GPS fix"},
        {ui.TRAIMBullet, "TRAIMBullet", "QLabel", ui.groupBox_16, "", bullet, bullet},
        {ui.label_38, "label_38", "QLabel", ui.groupBox_16, "GPS PPS"},
        {ui.ExtPPSBullet, "ExtPPSBullet", "QLabel", ui.groupBox_16, "", bullet, bullet},
        {ui.label_41, "label_41", "QLabel", ui.groupBox_16, "Timestamp synced"},
        {ui.label_39, "label_39", "QLabel", ui.groupBox_16, "External PPS"},
        {ui.label_36, "label_36", "QLabel", ui.groupBox_16, "GPS module detected", {150, 0}, {150, kNoLimit}},
        {ui.TimingChart, "TimingChart", "ClickablePlot", ui.groupBox_16, "", {0, 140}, {kNoLimit, 140}},
        {ui.TimingTimeSource, "TimingTimeSource", "QLabel", ui.groupBox_16, "System clock", {50, 0}, {50, 48}},
    });
    // Creation order is focus order: the groups' children in the Part's order.
    EXPECT_EQ(ui.groupBox_7->children().indexOf(ui.label_34) + 1, ui.groupBox_7->children().indexOf(ui.TimingPPSDelayLabel));
    // Only the relative order matters here, so other children may come between the two; the check
    // above demands direct neighbours.
    EXPECT_LT(ui.groupBox_16->children().indexOf(ui.TimingChart), ui.groupBox_16->children().indexOf(ui.TimingTimeSource));

    // The numbers are row and column, then optional row and column spans. The slider at 0, 3 with
    // spans 1, 2 covers columns 3 and 4, so its value label comes at column 5. Those two columns
    // also hold the Port A and Port B labels, each above its own combo box.
    expectCells(ui.gridLayout_2, {
        {ui.label_18, 0, 0}, {ui.timestampInitSourceCB, 0, 1}, {ui.label_29, 0, 2}, {ui.TimingPPSDelay, 0, 3, 1, 2},
        {ui.TimingPPSDelayLabel, 0, 5}, {ui.TimingWaitForSync, 2, 0}, {ui.forcePPSGenerationCB, 2, 1},
        {ui.label_34, 2, 3}, {ui.label_35, 2, 4}, {ui.TimingPPSOutput, 4, 0}, {ui.label_33, 4, 2},
        {ui.TimingPortATStamp, 4, 3}, {ui.TimingPortBTStamp, 4, 4}, {ui.TimingSetSNTPTime, 5, 0},
        {ui.TimingSetGPSTime, 5, 1}, {ui.TimingSave, 5, 2}, {ui.label_48, 5, 3}, {ui.TimingCurrentTime, 5, 4},
    });
    // Rows pair a bullet with its label, and the names do not always match: TRAIMBullet belongs to
    // "GPS PPS", SystemSyncedBullet to "Timestamp initialized" and OscSyncedBullet to "Timestamp
    // synced". In column 4, GPSSats covers rows 0 to 2 and the chart rows 3 to 6, so they meet
    // without overlapping.
    expectCells(ui.gridLayout_3, {
        {ui.label_36, 0, 0}, {ui.GPSDetectedBullet, 0, 1}, {ui.GPSSats, 0, 4, 3, 1}, {ui.label_37, 1, 0},
        {ui.GPSFixBullet, 1, 1}, {ui.label_38, 2, 0}, {ui.TRAIMBullet, 2, 1}, {ui.label_39, 3, 0},
        {ui.ExtPPSBullet, 3, 1}, {ui.TimingChart, 3, 4, 4, 1}, {ui.label_40, 4, 0}, {ui.SystemSyncedBullet, 4, 1},
        {ui.TimingTimeSource, 4, 2}, {ui.label_41, 5, 0}, {ui.OscSyncedBullet, 5, 1},
    });
    for (QGridLayout* grid : {ui.gridLayout_2, ui.gridLayout_3}) {
        EXPECT_EQ(grid->horizontalSpacing(), 12);
        EXPECT_EQ(grid->verticalSpacing(), 6);
        EXPECT_EQ(grid->contentsMargins(), QMargins(11, 11, 11, 11));
    }
    EXPECT_EQ(itemNames(ui.verticalLayout_15), (QStringList{"groupBox_7", "groupBox_16", "-"}));

    // The slider: -215 to 0, page step 5, at its right end.
    QSlider* delay = ui.TimingPPSDelay;
    EXPECT_EQ(delay->minimum(), -215);
    EXPECT_EQ(delay->maximum(), 0);
    EXPECT_EQ(delay->singleStep(), 1);
    EXPECT_EQ(delay->pageStep(), 5);
    EXPECT_EQ(delay->value(), 0);
    // With tracking on, valueChanged is emitted while the handle is being dragged; without it,
    // only on release.
    EXPECT_TRUE(delay->hasTracking());
    EXPECT_EQ(delay->orientation(), Qt::Horizontal);

    // The index of the source box is not the source number: the window maps it.
    EXPECT_EQ(itemTexts(ui.timestampInitSourceCB), (QStringList{"Do not initialize", "Initialize from RTC",
                                                                "Initialize from GPS", "Initialize from System Time"}));
    // Both ports must offer the same texts in the same order, so an index means the same choice
    // for either; index 0 is "Capture (default)".
    for (QComboBox* port : {ui.TimingPortATStamp, ui.TimingPortBTStamp}) {
        EXPECT_EQ(itemTexts(port), (QStringList{"Capture (default)", "Ingress", "Egress"}));
        EXPECT_EQ(port->currentIndex(), 0);
    }
    // Index 0 is "Do not initialize", so an untouched form selects no initialization source.
    EXPECT_EQ(ui.timestampInitSourceCB->currentIndex(), 0);

    // Bullets: fixed squares that scale the picture the window gives them.
    for (QLabel* bullet : {ui.GPSDetectedBullet, ui.GPSFixBullet, ui.TRAIMBullet, ui.ExtPPSBullet,
                           ui.SystemSyncedBullet, ui.OscSyncedBullet}) {
        EXPECT_TRUE(bullet->hasScaledContents()) << bullet->objectName().toStdString();
        // This overload returns a QPixmap by value, a null one when no picture is set, so no
        // pointer has to be tested first.
        EXPECT_TRUE(bullet->pixmap(Qt::ReturnByValue).isNull());
    }
    // AlignLeading and AlignLeft are the same flag in Qt, so the expected value is simply left
    // plus vertically centred.
    EXPECT_EQ(ui.TimingTimeSource->alignment(), Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    // Wrapping lets "System clock" break at its space within the fixed width of 50.
    EXPECT_TRUE(ui.TimingTimeSource->wordWrap());
    // The form creates the plot empty; graphs have to be added before they can be given data.
    EXPECT_EQ(ui.TimingChart->graphCount(), 0);

    QTabWidget* tabs = ui.tabWidget;
    EXPECT_EQ(tabs->tabIcon(tabs->indexOf(page)).cacheKey(), ui.TimingSetSNTPTime->icon().cacheKey());
    EXPECT_EQ(ui.TimingSave->icon().cacheKey(), ui.features_save_btn2->icon().cacheKey());
    // Only the presence of an icon is required here, whereas the two checks above require a shared
    // one.
    EXPECT_FALSE(ui.TimingSetGPSTime->icon().isNull());
    expectOnlyChecked(page, {});
}

}  // namespace
