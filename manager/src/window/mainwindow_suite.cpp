// The suite page. Its page is not built yet: the slots do nothing.

#include "window/mainwindow.h"

void MainWindow::slot_ambrel_startstop() {}

void MainWindow::slot_ambrel_update_greybullets() {}

void MainWindow::slot_access_ambrel_web() {}

void MainWindow::slot_status_changed_dashboard_https(int state) {
    Q_UNUSED(state);
}

void MainWindow::slot_ambrel_directory_changed() {}

void MainWindow::slot_ambrel_select_captures_directory() {}

void MainWindow::slot_ambrel_select_analyzed_captures_directory() {}

void MainWindow::slot_edit_ambrel_server_file() {}

void MainWindow::slot_edit_ambrel_ql_file() {}

void MainWindow::slot_edit_ambrel_es_file() {}
