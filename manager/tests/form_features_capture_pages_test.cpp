// The form's features and capture pages: device information and status,
// firmware update and selection, capture format; direct capture settings,
// status values and the multiple-capture device table.

#include "form_inventory.h"
#include "form_states.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QSpinBox>

#include <gtest/gtest.h>

using form_inventory::expectCells;
using form_inventory::expectRows;
using form_inventory::FormPagesTest;
using form_inventory::itemNames;
using form_inventory::kNoLimit;
using form_states::expectOnlyDisabled;
using form_states::itemTexts;

namespace {

TEST_F(FormPagesTest, FeaturesPage) {
    QWidget* page = ui.featuresTab;
    // A row holds the widget, its object name, class, parent and text, then the minimum and
    // maximum size where they matter. For example {0, 60}, {100, 60} fixes the height at 60 and
    // lets the width go up to 100. The parent is the group box and not a layout, because layouts
    // do not own widgets.
    expectRows(page, {
        {ui.groupBox_9, "groupBox_9", "QGroupBox", page, "Status"},
        {ui.tabWidget_2, "tabWidget_2", "QTabWidget", ui.groupBox_9, ""},
        {ui.model_logo, "model_logo", "QLabel", ui.groupBox_9, "", {128, 128}, {133, 128}},
        {ui.groupBox_10, "groupBox_10", "QGroupBox", page, "Firmware Update"},
        {ui.features_firmware_file, "features_firmware_file", "QLineEdit", ui.groupBox_10, "", {0, 0}, {500, kNoLimit}},
        {ui.pushButton_2, "pushButton_2", "QPushButton", ui.groupBox_10, "Browse", {0, 0}, {100, kNoLimit}},
        {ui.features_flash_btn, "features_flash_btn", "QPushButton", ui.groupBox_10, "Flash", {0, 0}, {125, kNoLimit}},
        {ui.progressBar, "progressBar", "QProgressBar", ui.groupBox_10, "", {0, 0}, {900, kNoLimit}},
        {ui.groupBox_11, "groupBox_11", "QGroupBox", page, "Capture Format"},
        {ui.features_timestamps_check, "features_timestamps_check", "QCheckBox", ui.groupBox_11,
         "Enable timestamps in live capture"},
        {ui.features_transmit_crc_check, "features_transmit_crc_check", "QCheckBox", ui.groupBox_11, "Transmit CRC Errors"},
        {ui.features_keep_crc_check, "features_keep_crc_check", "QCheckBox", ui.groupBox_11, "Keep CRC32"},
        {ui.features_disable_porta_check, "features_disable_porta_check", "QCheckBox", ui.groupBox_11, "Disable Port A"},
        {ui.features_disable_portb_check, "features_disable_portb_check", "QCheckBox", ui.groupBox_11, "Disable Port B"},
        {ui.features_packet_slicing_check, "features_packet_slicing_check", "QCheckBox", ui.groupBox_11, "Packet Slicing"},
        {ui.features_packet_slicing_length, "features_packet_slicing_length", "QSpinBox", ui.groupBox_11, ""},
        {ui.line_7, "line_7", "QFrame", ui.groupBox_11, ""},
        {ui.features_save_btn, "features_save_btn", "QPushButton", ui.groupBox_11, "Save", {0, 60}, {100, 60}},
        {ui.restart_device_btn, "restart_device_btn", "QPushButton", ui.groupBox_11, "Restart Device", {0, 60}, {400, 60}},
        {ui.FirmwareSelection, "FirmwareSelection", "QGroupBox", page, "Firmware Selection"},
        {ui.FirmwareSelectionCB, "FirmwareSelectionCB", "QComboBox", ui.FirmwareSelection, "", {0, 0}, {300, kNoLimit}},
        {ui.FirmwareSelectionBT, "FirmwareSelectionBT", "QPushButton", ui.FirmwareSelection, "Set", {0, 0}, {100, kNoLimit}},
        {ui.OSXWarning, "OSXWarning", "QGroupBox", page, ""},
        {ui.label_60, "label_60", "QLabel", ui.OSXWarning, "", {128, 128}, {128, 128}},
        {ui.OSXWarning_Label, "OSXWarning_Label", "QLabel", ui.OSXWarning,
         "<html><head/><body><p>-- Warning text --</p></body></html>"},
    });
    // Names come in layout order, and "-" marks a spacer. The spacer at the end takes up spare
    // height below the groups.
    EXPECT_EQ(itemNames(ui.verticalLayout_5),
              (QStringList{"groupBox_9", "groupBox_10", "groupBox_11", "FirmwareSelection", "OSXWarning", "-"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_38), (QStringList{"tabWidget_2", "-", "model_logo", "-"}));
    // The factors add up to 10, so the inner tabs get 3 parts of the width and the picture 5, as
    // far as their size limits allow. The picture's width is capped at 133.
    const int statusStretch[] = {3, 1, 5, 1};
    for (int item = 0; item < 4; ++item) EXPECT_EQ(ui.horizontalLayout_38->stretch(item), statusStretch[item]);
    EXPECT_EQ(itemNames(ui.horizontalLayout_26), (QStringList{"horizontalLayout_25", "line_7", "horizontalLayout_9"}));
    EXPECT_EQ(ui.horizontalLayout_26->stretch(0), 2);
    // The dividing line has no stretch, so spare width goes in equal parts to the columns on
    // either side of it.
    EXPECT_EQ(ui.horizontalLayout_26->stretch(1), 0);
    EXPECT_EQ(ui.horizontalLayout_26->stretch(2), 2);
    EXPECT_EQ(itemNames(ui.horizontalLayout_9), (QStringList{"-", "features_save_btn", "restart_device_btn", "-"}));
    // With this policy the size hint is the upper limit, so the group does not grow when the page
    // gets taller.
    EXPECT_EQ(ui.groupBox_9->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    // Raised last: the inner tabs, then the model picture.
    EXPECT_EQ(ui.groupBox_9->children().last(), ui.model_logo);

    // The two inner pages: caption and value labels, row by row.
    ASSERT_EQ(ui.tabWidget_2->count(), 2);
    EXPECT_EQ(ui.tabWidget_2->currentIndex(), 0);
    EXPECT_EQ(ui.tabWidget_2->widget(0), ui.deviceInfoTab);
    EXPECT_EQ(ui.tabWidget_2->tabText(0), "Device");
    EXPECT_EQ(ui.tabWidget_2->tabText(1), "Status");
    // A cell gives the widget, its row and its column. Captions are in column 0 and their values
    // beside them in column 1, so a new line of device information needs a pair here.
    expectCells(ui.gridLayout_19, {
        {ui.label_46, 0, 0}, {ui.device_status_model_label, 0, 1}, {ui.label_13, 1, 0},
        {ui.device_status_driver_label, 1, 1}, {ui.label_15, 2, 0}, {ui.device_status_sw_fw_version_label, 2, 1},
        {ui.label_9, 3, 0}, {ui.device_status_hw_fw_version_label, 3, 1}, {ui.label_47, 4, 0},
        {ui.device_status_mac_label, 4, 1}, {ui.label_49, 5, 0}, {ui.device_status_usb_label, 5, 1},
    });
    expectCells(ui.gridLayout_5, {
        {ui.features_link_speed_label, 0, 0}, {ui.label_16, 1, 0}, {ui.features_sw_dropped, 1, 1},
        {ui.label_6, 2, 0}, {ui.features_drop_label, 2, 1}, {ui.label_7, 3, 0}, {ui.features_link_up_label, 3, 1},
        {ui.label_8, 4, 0}, {ui.features_link_down_label, 4, 1},
    });
    // itemAtPosition gives null for an empty cell. The link speed in row 0 stands alone, without a
    // caption and value pair like the rows below it.
    EXPECT_EQ(ui.gridLayout_5->itemAtPosition(0, 1), nullptr);
    for (QGridLayout* grid : {ui.gridLayout_19, ui.gridLayout_5}) {
        // The two spacings differ, and in that case a grid's plain spacing() returns -1. They are
        // therefore read one by one.
        EXPECT_EQ(grid->horizontalSpacing(), 6);
        EXPECT_EQ(grid->verticalSpacing(), 0);
        EXPECT_EQ(grid->contentsMargins().right(), 0);
        EXPECT_EQ(grid->contentsMargins().bottom(), 0);
    }
    struct TextCase {
        QLabel* label;
        const char* text;
    };
    // Texts as the form sets them, with no device present. They are compared exactly, so the " :"
    // that some captions end with and others lack is part of the check.
    const TextCase texts[] = {
        {ui.label_46, "Device"}, {ui.label_13, "Driver Version"}, {ui.label_15, "SW Firmware Version"},
        {ui.label_9, "HW Firmware Version"}, {ui.label_47, "MAC Address"}, {ui.label_49, "USB"},
        {ui.device_status_model_label, "Disconnected"}, {ui.device_status_usb_label, "Not Available"},
        {ui.label_16, "Software Dropped Packets"}, {ui.label_6, "Hardware Dropped Packets :"},
        {ui.label_7, "Link Up Duration :"}, {ui.label_8, "Last Link Down Duration :"},
        {ui.features_sw_dropped, "0"}, {ui.features_link_down_label, "0"}, {ui.features_link_speed_label, ""},
    };
    for (const TextCase& c : texts) EXPECT_EQ(c.label->text(), c.text) << c.label->objectName().toStdString();
    EXPECT_EQ(ui.features_link_speed_label->minimumWidth(), 250);

    QSpinBox* slicing = ui.features_packet_slicing_length;
    EXPECT_EQ(slicing->minimum(), 0);
    EXPECT_EQ(slicing->maximum(), 65535);
    EXPECT_EQ(slicing->value(), 64);
    // text() includes the spin box's suffix, so this checks the unit together with the number,
    // where value() gives only 64.
    EXPECT_EQ(slicing->text(), "64 bytes");
    QProgressBar* progress = ui.progressBar;
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(progress->value(), 0);
    // An empty format means that the bar draws no percentage over itself.
    EXPECT_EQ(progress->format(), "");
    EXPECT_EQ(ui.line_7->frameShape(), QFrame::VLine);
    EXPECT_EQ(ui.restart_device_btn->iconSize(), QSize(16, 16));
    EXPECT_EQ(ui.FirmwareSelectionCB->count(), 0);

    // Pictures kept although their labels get an empty text; only the
    // warning picture is scaled.
    ASSERT_FALSE(ui.model_logo->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(ui.model_logo->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(ui.model_logo->hasScaledContents());
    ASSERT_FALSE(ui.label_60->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(ui.label_60->hasScaledContents());
    // Copies of one icon share a cache key, while icons loaded separately get different keys even
    // from the same picture. Equality therefore means that both buttons were given the same icon
    // object.
    EXPECT_EQ(ui.features_save_btn->icon().cacheKey(), ui.features_save_btn2->icon().cacheKey());
    EXPECT_EQ(ui.FirmwareSelectionBT->icon().cacheKey(), ui.features_flash_btn->icon().cacheKey());

    // The window hides the two groups and enables the buttons; the form does not.
    EXPECT_FALSE(ui.FirmwareSelection->isHidden());
    EXPECT_FALSE(ui.OSXWarning->isHidden());
    // A control that newly starts out disabled, or no longer does, has to be added to this list or
    // taken from it.
    expectOnlyDisabled(page, {ui.features_firmware_file, ui.features_save_btn, ui.restart_device_btn});
    // The search goes through all levels below the group, so a check box added later is covered
    // without a change here.
    for (QCheckBox* box : ui.groupBox_11->findChildren<QCheckBox*>()) EXPECT_FALSE(box->isChecked());
}

// Goes through the layouts from the outside in. A layout named as an item in one check is usually
// opened in a later one, so moving a widget between layouts changes both lists.
TEST_F(FormPagesTest, CapturePageLayoutTree) {
    EXPECT_EQ(itemNames(ui.verticalLayout_39), (QStringList{"groupBox_24", "groupBox_activeDevices", "-"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_27),
              (QStringList{"verticalLayout_capSettings", "-", "line_6", "-", "verticalLayout_251", "-"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_capSettings),
              (QStringList{"-", "horizontalLayout_13", "capture_filename", "horizontalLayout_30", "horizontalLayout_206", "-"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_13), (QStringList{"label_300", "pushButton_CaptureBrowse", "-"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_30), (QStringList{"verticalLayout_31", "-", "gridLayout_16", "-"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_31), (QStringList{"-", "setFileLimitscheckBox", "gridLayout_14", "gridLayout_15"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_206), (QStringList{"label_299", "maxCacheSizeTrackBar", "maxCacheSizeLabel"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_251), (QStringList{"-", "horizontalLayout_34", "label_304", "-"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_34), (QStringList{"-", "capture_start_btn", "-"}));
    // Same pattern as the upper group: content, spacer, line, spacer, buttons, spacer. The stretch
    // table below gives both rows the same factors, so one should not be changed without the
    // other.
    EXPECT_EQ(itemNames(ui.horizontalLayout_36),
              (QStringList{"verticalLayout_28", "-", "line_10", "-", "verticalLayout_140", "-"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_28), (QStringList{"-", "tableDevicesCapturingStatus", "-"}));
    EXPECT_EQ(itemNames(ui.verticalLayout_140),
              (QStringList{"-", "label_294", "horizontalLayout_202", "horizontalLayout_203", "label_295", "-"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_202), (QStringList{"-", "buttonMultipleCaptureStart", "-"}));
    EXPECT_EQ(itemNames(ui.horizontalLayout_203), (QStringList{"-", "buttonMultipleCaptureStop", "-"}));
    // The grids in the order their items are added.
    EXPECT_EQ(itemNames(ui.gridLayout_14),
              (QStringList{"timeValuesSelectioncomboBox", "useCaptureSizeLimitcheckBox", "-", "sizeValuesSelectioncomboBox",
                           "useCaptureDurationLimitcheckBox", "-", "capture_duration", "capture_size"}));
    EXPECT_EQ(itemNames(ui.gridLayout_15),
              (QStringList{"stopCaptureAfterFilesCheckbox", "capture_count", "capture_loop", "label_305",
                           "capture_count_loop", "label_297", "-", "-", "-"}));
    EXPECT_EQ(itemNames(ui.gridLayout_16),
              (QStringList{"label_302", "capture_dropped_label", "capture_written_label", "label_301", "-",
                           "capture_used_cache_label", "-", "label_303", "captured_files_title_label",
                           "capture_nfiles_label"}));

    // Uses a vector because the layouts have different numbers of items. A list shorter than its
    // layout would leave the last items unchecked.
    struct StretchCase {
        QBoxLayout* layout;
        std::vector<int> stretches;
    };
    // In the two wide rows the factors add up to 18: the content gets 10 parts, the button column
    // 4, and the line and each spacer 1. In {6, 0, 6} the Browse button takes no spare width.
    const StretchCase stretches[] = {
        {ui.horizontalLayout_27, {10, 1, 1, 1, 4, 1}}, {ui.horizontalLayout_36, {10, 1, 1, 1, 4, 1}},
        {ui.horizontalLayout_13, {6, 0, 6}},           {ui.horizontalLayout_30, {4, 1, 2, 1}},
    };
    for (const StretchCase& c : stretches) {
        for (size_t item = 0; item < c.stretches.size(); ++item) {
            // The layout's name is printed because a failure would otherwise show only two numbers
            // from somewhere in the table.
            EXPECT_EQ(c.layout->stretch(static_cast<int>(item)), c.stretches[item]) << c.layout->objectName().toStdString();
        }
    }
    // Holds any kind of layout. For a grid, spacing() gives a value only when its horizontal and
    // vertical spacing are equal, so the 6 expected of gridLayout_15 covers both directions.
    struct LayoutCase {
        QLayout* layout;
        int spacing;
        QMargins margins;
    };
    // Margins are in the order left, top, right, bottom. {50, 0, 0, 0} therefore indents the
    // capture settings by 50 on the left only, and {0, 15, 0, 15} puts space above and below the
    // buffer slider.
    const LayoutCase layouts[] = {
        {ui.verticalLayout_39, 6, {11, 11, 11, 11}},       {ui.horizontalLayout_27, 6, {11, 11, 11, 11}},
        {ui.verticalLayout_capSettings, 6, {50, 0, 0, 0}}, {ui.horizontalLayout_13, 4, {0, 5, 0, 0}},
        {ui.horizontalLayout_206, 6, {0, 15, 0, 15}},      {ui.horizontalLayout_36, 6, {11, 11, 11, 11}},
        {ui.verticalLayout_28, 6, {50, 10, 0, 10}},        {ui.gridLayout_15, 6, {0, 0, 0, 0}},
    };
    for (const LayoutCase& c : layouts) {
        EXPECT_EQ(c.layout->spacing(), c.spacing) << c.layout->objectName().toStdString();
        EXPECT_EQ(c.layout->contentsMargins(), c.margins) << c.layout->objectName().toStdString();
    }
    // No widget is in column 0. The spacer there in row 1 gives the column its width, which
    // indents both limits under the check box above them.
    expectCells(ui.gridLayout_14, {{ui.useCaptureDurationLimitcheckBox, 0, 1}, {ui.capture_duration, 0, 2},
                                   {ui.timeValuesSelectioncomboBox, 0, 3}, {ui.useCaptureSizeLimitcheckBox, 1, 1},
                                   {ui.capture_size, 1, 2}, {ui.sizeValuesSelectioncomboBox, 1, 3}});
    // The numbers after row and column are the row span and column span. capture_loop covers
    // columns 0 and 1, so its long text does not push the two count fields in column 2 out of
    // line.
    expectCells(ui.gridLayout_15, {{ui.stopCaptureAfterFilesCheckbox, 0, 0}, {ui.capture_count, 0, 2},
                                   {ui.label_305, 0, 3}, {ui.capture_loop, 1, 0, 1, 2}, {ui.capture_count_loop, 1, 2},
                                   {ui.label_297, 1, 3}});
    // Widgets start at row 1. The longer captions span columns 0 and 1, and all the values stand
    // in column 2, one below the other.
    expectCells(ui.gridLayout_16, {{ui.label_301, 1, 0, 1, 2}, {ui.capture_written_label, 1, 2}, {ui.label_302, 2, 0},
                                   {ui.capture_dropped_label, 2, 2}, {ui.label_303, 3, 0, 1, 2},
                                   {ui.capture_used_cache_label, 3, 2}, {ui.captured_files_title_label, 4, 0},
                                   {ui.capture_nfiles_label, 4, 2}});
    // The two spacers of gridLayout_14: (Expanding, Minimum) then (Minimum, Minimum).
    QSpacerItem* durationEnd = ui.gridLayout_14->itemAtPosition(0, 4)->spacerItem();
    QSpacerItem* sizeIndent = ui.gridLayout_14->itemAtPosition(1, 0)->spacerItem();
    // spacerItem() gives null when the cell holds a widget or a layout, so both pointers are
    // checked before their sizes are read.
    ASSERT_NE(durationEnd, nullptr);
    ASSERT_NE(sizeIndent, nullptr);
    EXPECT_EQ(durationEnd->sizeHint(), QSize(18, 20));
    EXPECT_EQ(sizeIndent->sizeHint(), QSize(28, 20));
    EXPECT_EQ(sizeIndent->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(sizeIndent->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    // Reads item 0 directly as a spacer, which relies on the leading "-" that is expected of
    // verticalLayout_251 further up.
    EXPECT_EQ(ui.verticalLayout_251->itemAt(0)->spacerItem()->sizeHint(), QSize(17, 64));
    // line_6 raised above its siblings.
    EXPECT_EQ(ui.groupBox_24->children().last(), ui.line_6);
}

TEST_F(FormPagesTest, CapturePageWidgetsAndStates) {
    QWidget* page = ui.captureTab;
    // Rows are read as on the features page. A row that gives only {0, 60} sets a minimum height
    // and leaves the maximum at its default. Line breaks and spaces in a text count, such as the
    // space before the break in label_304.
    expectRows(page, {
        {ui.groupBox_24, "groupBox_24", "QGroupBox", page, "Direct Capture to File"},
        {ui.label_300, "label_300", "QLabel", ui.groupBox_24, "Select your output Capture File (.pcapng)", {0, 0}, {250, kNoLimit}},
        {ui.pushButton_CaptureBrowse, "pushButton_CaptureBrowse", "QPushButton", ui.groupBox_24, "Browse"},
        {ui.setFileLimitscheckBox, "setFileLimitscheckBox", "QCheckBox", ui.groupBox_24, "Create a new file automatically after:"},
        {ui.useCaptureSizeLimitcheckBox, "useCaptureSizeLimitcheckBox", "QCheckBox", ui.groupBox_24, ""},
        {ui.useCaptureDurationLimitcheckBox, "useCaptureDurationLimitcheckBox", "QCheckBox", ui.groupBox_24, ""},
        {ui.stopCaptureAfterFilesCheckbox, "stopCaptureAfterFilesCheckbox", "QCheckBox", ui.groupBox_24, "Stop after"},
        {ui.capture_loop, "capture_loop", "QCheckBox", ui.groupBox_24, "Use a ring buffer with"},
        {ui.label_305, "label_305", "QLabel", ui.groupBox_24, "files"},
        {ui.label_297, "label_297", "QLabel", ui.groupBox_24, "files"},
        {ui.label_302, "label_302", "QLabel", ui.groupBox_24, "Dropped :"},
        {ui.capture_dropped_label, "capture_dropped_label", "QLabel", ui.groupBox_24, "0 Bytes"},
        {ui.capture_written_label, "capture_written_label", "QLabel", ui.groupBox_24, "0 Bytes"},
        {ui.label_301, "label_301", "QLabel", ui.groupBox_24, "Written to File :"},
        {ui.capture_used_cache_label, "capture_used_cache_label", "QLabel", ui.groupBox_24, "0 Bytes"},
        {ui.label_303, "label_303", "QLabel", ui.groupBox_24, "Current Buffer:"},
        {ui.captured_files_title_label, "captured_files_title_label", "QLabel", ui.groupBox_24, "Captured Files:"},
        {ui.capture_nfiles_label, "capture_nfiles_label", "QLabel", ui.groupBox_24, "0 Files"},
        {ui.label_299, "label_299", "QLabel", ui.groupBox_24, "Buffer size :"},
        {ui.maxCacheSizeLabel, "maxCacheSizeLabel", "QLabel", ui.groupBox_24, "xx MBytes"},
        {ui.line_6, "line_6", "QFrame", ui.groupBox_24, ""},
        {ui.capture_start_btn, "capture_start_btn", "QPushButton", ui.groupBox_24, "Start Capture", {0, 60}},
        {ui.label_304, "label_304", "QLabel", ui.groupBox_24, "Capturing from this menu \nwill not apply to Ambrel"},
        {ui.groupBox_activeDevices, "groupBox_activeDevices", "QGroupBox", page, "Multiple Capture and Devices Status"},
        {ui.tableDevicesCapturingStatus, "tableDevicesCapturingStatus", "QTableWidget", ui.groupBox_activeDevices, "", {0, 231}},
        {ui.line_10, "line_10", "QFrame", ui.groupBox_activeDevices, ""},
        {ui.label_294, "label_294", "QLabel", ui.groupBox_activeDevices, "Select multiple devices in the table"},
        {ui.buttonMultipleCaptureStart, "buttonMultipleCaptureStart", "QPushButton", ui.groupBox_activeDevices,
         "Start Selected", {0, 41}, {131, 41}},
        {ui.buttonMultipleCaptureStop, "buttonMultipleCaptureStop", "QPushButton", ui.groupBox_activeDevices,
         "Stop Selected", {0, 41}, {131, 41}},
        {ui.label_295, "label_295", "QLabel", ui.groupBox_activeDevices, "Configuration above will be applied"},
    });

    // Units in the order the window compares them; the larger size unit first.
    EXPECT_EQ(itemTexts(ui.timeValuesSelectioncomboBox), (QStringList{"seconds", "minutes", "hours"}));
    EXPECT_EQ(itemTexts(ui.sizeValuesSelectioncomboBox), (QStringList{"megabytes", "kilobytes"}));
    EXPECT_EQ(ui.timeValuesSelectioncomboBox->currentIndex(), 0);
    EXPECT_EQ(ui.sizeValuesSelectioncomboBox->currentIndex(), 0);

    struct RangeCase {
        QSpinBox* box;
        int minimum, maximum, value;
    };
    // Duration and size start at 1, so a limit of zero cannot be entered. The two file counts do
    // allow 0, and only the one for the ring buffer begins at 1.
    const RangeCase ranges[] = {
        {ui.capture_duration, 1, 1000000, 1}, {ui.capture_size, 1, 10000, 1},
        {ui.capture_count, 0, 99999, 0},      {ui.capture_count_loop, 0, 99999, 1},
    };
    for (const RangeCase& c : ranges) {
        // Adds the widget's name to each failure inside this pass of the loop, so the checks need
        // no message of their own.
        SCOPED_TRACE(c.box->objectName().toStdString());
        EXPECT_EQ(c.box->minimum(), c.minimum);
        EXPECT_EQ(c.box->maximum(), c.maximum);
        EXPECT_EQ(c.box->value(), c.value);
    }
    // Compared for equality, so a further hint set beside digits-only would fail as well.
    EXPECT_EQ(ui.capture_duration->inputMethodHints(), Qt::ImhDigitsOnly);
    QSlider* cache = ui.maxCacheSizeTrackBar;
    EXPECT_EQ(cache->minimum(), 1);
    EXPECT_EQ(cache->maximum(), 8192);
    // The slider starts at its minimum of 1. A larger starting size would have to be set after the
    // form has been built.
    EXPECT_EQ(cache->value(), 1);
    EXPECT_EQ(cache->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(cache->orientation(), Qt::Horizontal);

    struct FontCase {
        QWidget* widget;
        int pointSize;  // -1: not set, the page's own
        bool bold, italic;
    };
    // Read from the page at run time, because the default size depends on the platform. A widget
    // whose font sets no size of its own takes this one, even when it sets italic.
    const int inherited = page->font().pointSize();
    const FontCase fonts[] = {
        {ui.label_300, 10, false, true},        {ui.setFileLimitscheckBox, 10, true, false},
        {ui.label_302, inherited, false, true}, {ui.label_301, inherited, false, true},
        {ui.label_303, inherited, false, true}, {ui.captured_files_title_label, inherited, false, true},
        {ui.capture_start_btn, 12, true, false}, {ui.label_304, 9, true, true},
        {ui.label_295, 9, true, true},          {ui.label_294, inherited, false, false},
    };
    for (const FontCase& c : fonts) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->font().pointSize(), c.pointSize);
        EXPECT_EQ(c.widget->font().bold(), c.bold);
        EXPECT_EQ(c.widget->font().italic(), c.italic);
    }
    // AlignCenter means centred in both directions. A label is left-aligned by default, so each of
    // these has to be set explicitly.
    for (QLabel* note : {ui.label_304, ui.label_294, ui.label_295}) EXPECT_EQ(note->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ui.label_294->margin(), 10);
    EXPECT_EQ(ui.label_295->margin(), 10);
    EXPECT_EQ(ui.buttonMultipleCaptureStart->icon().cacheKey(), ui.capture_start_btn->icon().cacheKey());
    EXPECT_FALSE(ui.buttonMultipleCaptureStop->icon().isNull());
    EXPECT_EQ(ui.capture_filename->text(), "");

    // The device table: four centred headers, "Model" not from the texts, no rows.
    QTableWidget* table = ui.tableDevicesCapturingStatus;
    // The headers are read by index below, so a wrong column count ends the test here.
    ASSERT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->rowCount(), 0);
    const char* headers[] = {"Alias", "Model", "MAC", "Capturing"};
    for (int column = 0; column < 4; ++column) {
        // A column without a header item gives null here even though the view still shows a number
        // for it, so the pointer is checked before its text is read.
        ASSERT_NE(table->horizontalHeaderItem(column), nullptr);
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), headers[column]);
        EXPECT_EQ(table->horizontalHeaderItem(column)->textAlignment(), Qt::AlignCenter);
    }
    // With sorting on, setting a cell in the sorted column can move its row at once. Code that
    // fills this table by row number has to allow for that.
    EXPECT_TRUE(table->isSortingEnabled());
    EXPECT_TRUE(table->showGrid());
    EXPECT_EQ(table->gridStyle(), Qt::DashDotLine);
    EXPECT_EQ(table->frameShape(), QFrame::StyledPanel);
    // Without cascading, a column dragged to its minimum width does not go on to shrink its
    // neighbours.
    EXPECT_FALSE(table->horizontalHeader()->cascadingSectionResizes());

    // The two buttons for several devices start out disabled along with their notes, while
    // capture_start_btn is not in the list.
    expectOnlyDisabled(page, {ui.capture_filename, ui.label_304, ui.label_294, ui.label_295,
                              ui.buttonMultipleCaptureStart, ui.buttonMultipleCaptureStop});
    // Searches the whole page, so it covers the file limits, the ring buffer and the stop option
    // together: no limit is switched on by the form itself.
    for (QCheckBox* box : page->findChildren<QCheckBox*>()) EXPECT_FALSE(box->isChecked());
}

}  // namespace
