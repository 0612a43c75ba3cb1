// Sizes the form fixed for the font it was drawn with, grown to what their
// texts need in the desktop's font. The PHY tables and the capture table size
// their columns where they are set up; the panels of their own classes
// (SFP, counters, filters) grow their own.

#include "window/mainwindow.h"

#include "ui_mainwindow.h"
#include "utils/text_fit.h"

void MainWindow::fitTextsToFont() {
    for (QWidget* widget : {static_cast<QWidget*>(ui_->groupBox),  // the counters' clear buttons
                            static_cast<QWidget*>(ui_->groupBox_4),  // the charts' controls
                            static_cast<QWidget*>(ui_->groupBox_8),  // the bandwidth log's controls
                            static_cast<QWidget*>(ui_->label_29), static_cast<QWidget*>(ui_->label_18),
                            static_cast<QWidget*>(ui_->label_36), static_cast<QWidget*>(ui_->label_300),
                            static_cast<QWidget*>(ui_->buttonMultipleCaptureStart),
                            static_cast<QWidget*>(ui_->buttonMultipleCaptureStop)}) {
        growToText(widget);
    }
}
