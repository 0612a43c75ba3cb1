// Timing page. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

void MainWindow::timingPPSDelayChanged(int value) {
    Q_UNUSED(value);
}

void MainWindow::slot_timing_graph_reset() {}

void MainWindow::slot_sntp_failed(QString text) {
    Q_UNUSED(text);
}

void MainWindow::on_TimingSetSNTPTime_clicked() {}

void MainWindow::on_TimingSetGPSTime_clicked() {}

void MainWindow::timingStatusUpdate(StatsThreadInfo info) {
    Q_UNUSED(info);
}
