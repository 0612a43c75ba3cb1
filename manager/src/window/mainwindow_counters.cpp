// Configurable counters page. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

void MainWindow::counterV2ConfigChanged(int number) {
    Q_UNUSED(number);
}
