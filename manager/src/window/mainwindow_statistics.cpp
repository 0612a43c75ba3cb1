// Statistics display: counters, gauges, charts, bandwidth log. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

void MainWindow::counters_reset() {}

void MainWindow::counters_resetA() {}

void MainWindow::counters_resetB() {}

void MainWindow::graphs_display() {}

void MainWindow::graphs_clear() {}

void MainWindow::on_log_clear_btn_clicked() {}
