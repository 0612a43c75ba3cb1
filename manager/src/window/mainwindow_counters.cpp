// Configurable counters page. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

void MainWindow::counterV2ConfigChanged(int number) {
    Q_UNUSED(number);
}

void MainWindow::showCounterV2Values(StatsThreadInfo info) {
    Q_UNUSED(info);
}

void MainWindow::loadCounterV2Configs(NerivoDevice device) {
    Q_UNUSED(device);
}
