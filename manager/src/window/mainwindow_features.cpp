// Device features and ports. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

void MainWindow::userChangedFeatures() {}

void MainWindow::userSaveFeatures() {}

void MainWindow::featuresUpdate(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::slot_load_network_default() {}

void MainWindow::slot_restart_device() {}
