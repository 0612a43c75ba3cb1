// The settings store's per-device values. The device selector that edits
// friendly names is not built yet: the slot does nothing.

#include "window/mainwindow.h"

void MainWindow::slot_device_friendly_name_changed(NerivoDevice device) {
    Q_UNUSED(device);
}
