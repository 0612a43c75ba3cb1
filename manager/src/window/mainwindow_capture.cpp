// Direct capture to file. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

#include "ui_mainwindow.h"

#include <algorithm>

void MainWindow::on_capture_start_btn_clicked() {}

void MainWindow::on_maxCacheSizeTrackBar_valueChanged(int value) {
    Q_UNUSED(value);
}

void MainWindow::slot_capture_loop_checkbox_changed(int state) {
    Q_UNUSED(state);
}

void MainWindow::slot_capture_limits_checkbox_changed(int state) {
    Q_UNUSED(state);
}

void MainWindow::slot_capture_stop_after_checkbox_changed(int state) {
    Q_UNUSED(state);
}

void MainWindow::slot_capture_use_capture_duration_limit_checkbox_changed(int state) {
    Q_UNUSED(state);
}

void MainWindow::slot_capture_use_capture_size_limit_checkbox_changed(int state) {
    Q_UNUSED(state);
}

void MainWindow::slot_capture_started_save_values() {}

void MainWindow::slot_capture_table_multicheck_enable_cap() {}

void MainWindow::slot_startstop_multiple_capture(const int& action) {
    Q_UNUSED(action);
}

void MainWindow::slot_capture_browse() {}

void MainWindow::showDirectCaptureStatus(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::slot_refresh_devices_capturing_table() {}

// The rules that tie the capture limit widgets together; the capture slots
// and the store's loading apply them.
void MainWindow::applyCaptureLimitsRule(bool limited) {
    const QList<QWidget*> limitWidgets = {
        ui_->useCaptureDurationLimitcheckBox, ui_->useCaptureSizeLimitcheckBox, ui_->capture_duration,
        ui_->capture_size, ui_->timeValuesSelectioncomboBox, ui_->sizeValuesSelectioncomboBox,
        ui_->stopCaptureAfterFilesCheckbox, ui_->capture_count};
    for (QWidget* widget : limitWidgets) {
        widget->setEnabled(limited);
    }
    if (!limited) {
        ui_->capture_count->setValue(0);
    }
}

void MainWindow::applyDurationLimitRule() {
    ui_->useCaptureSizeLimitcheckBox->setChecked(false);
    ui_->useCaptureSizeLimitcheckBox->setEnabled(false);
    ui_->capture_size->setEnabled(false);
    ui_->sizeValuesSelectioncomboBox->setEnabled(false);
}

void MainWindow::applySizeLimitRule() {
    ui_->useCaptureDurationLimitcheckBox->setChecked(false);
    ui_->useCaptureDurationLimitcheckBox->setEnabled(false);
    ui_->capture_duration->setEnabled(false);
    ui_->timeValuesSelectioncomboBox->setEnabled(false);
}

void MainWindow::applyCaptureLoopRule(bool loop) {
    if (!loop) {
        ui_->stopCaptureAfterFilesCheckbox->setEnabled(true);
        ui_->capture_count->setEnabled(true);
        ui_->capture_count_loop->setMinimum(0);
        return;
    }
    ui_->setFileLimitscheckBox->setChecked(true);
    if (ui_->useCaptureSizeLimitcheckBox->isChecked()) {
        ui_->capture_size->setValue(std::max(ui_->capture_size->value(), 1));
    } else if (ui_->useCaptureDurationLimitcheckBox->isChecked()) {
        ui_->capture_duration->setValue(std::max(ui_->capture_duration->value(), 1));
    } else {
        ui_->useCaptureDurationLimitcheckBox->setChecked(true);
        ui_->capture_duration->setValue(std::max(ui_->capture_duration->value(), 1));
    }
    ui_->capture_count_loop->setValue(std::max(ui_->capture_count_loop->value(), 1));
    ui_->capture_count_loop->setMinimum(1);
    ui_->capture_duration->setMinimum(1);
    ui_->stopCaptureAfterFilesCheckbox->setEnabled(false);
    ui_->capture_count->setEnabled(false);
}
