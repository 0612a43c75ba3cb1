// Sizes the form fixed for the font it was drawn with, grown to what their
// texts need in the desktop's font. The PHY tables and the capture table size
// their columns where they are set up; the panels of their own classes
// (SFP, counters, filters) grow their own.

#include "window/mainwindow.h"

#include "ui_mainwindow.h"
#include "utils/text_fit.h"

#include <initializer_list>

void MainWindow::fitTextsToFont() {
    const std::initializer_list<QWidget*> fixed = {
        ui_->groupBox,    // the counters page's clear buttons
        ui_->groupBox_4,  // the charts page's controls
        ui_->groupBox_8,  // the bandwidth log's controls
        ui_->label_29,    ui_->label_18, ui_->label_36,  // the timing page
        ui_->label_300,   ui_->buttonMultipleCaptureStart, ui_->buttonMultipleCaptureStop,  // the capture page
        ui_->AmbrelEditES, ui_->AmbrelEditQL, ui_->AmbrelEditServer, ui_->AmbrelBrowse,
        ui_->AmbrelBrowse_2,  // the suite's settings
    };
    for (QWidget* widget : fixed) {
        growToText(widget);
    }
    showToolBoxPagesWhole(ui_->settingsToolBox);
}
