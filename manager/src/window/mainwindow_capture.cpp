// Direct capture to file. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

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
