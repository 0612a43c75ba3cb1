// Packet filter page. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

void MainWindow::on_enableSimpleFiltersCB_toggled(bool checked) {
    Q_UNUSED(checked);
}

void MainWindow::on_setSimpleFiltersBT_clicked() {}

void MainWindow::on_saveSimpleFiltersBT_clicked() {}

void MainWindow::on_enableFiltersCheckBox_toggled(bool checked) {
    Q_UNUSED(checked);
}

void MainWindow::on_setFiltersButton_clicked() {}

void MainWindow::on_saveFiltersButton_clicked() {}

void MainWindow::slot_simpleFilterReceived(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::slot_DPIFilterReceived(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::slot_filterChanged() {}
