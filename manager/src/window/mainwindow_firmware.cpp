// Firmware catalogue and update. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

void MainWindow::userStartUpdate() {}

void MainWindow::slot_SelectFirmware() {}

void MainWindow::updateProgress(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::updateFinished(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::startFirmwareUpdate(StatsThreadInfo info, const QString& imagePath) {
    Q_UNUSED(info);
    Q_UNUSED(imagePath);
}
