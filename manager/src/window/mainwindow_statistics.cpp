// Statistics display: counters, gauges, charts, bandwidth log. The displays
// are not fed yet: only the bandwidth log's clear button acts.

#include "window/mainwindow.h"

#include "ui_mainwindow.h"

void MainWindow::counters_reset() {}

void MainWindow::counters_resetA() {}

void MainWindow::counters_resetB() {}

void MainWindow::graphs_display() {}

void MainWindow::graphs_clear() {}

void MainWindow::on_log_clear_btn_clicked() { ui_->log_txt->setText(QString()); }

void MainWindow::resetAll(bool clearCharts) {
    Q_UNUSED(clearCharts);
}

void MainWindow::showStatistics(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::droppedUpdate(StatsThreadInfo info) {
    Q_UNUSED(info);
}
