// Device arrival, removal and selection. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

void MainWindow::addIface(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::delIface(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::statusUpdate(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::changeDevice(int index) {
    Q_UNUSED(index);
}
