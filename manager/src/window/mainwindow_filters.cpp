// Packet filter page: the simple filter and the pattern filter are switched,
// applied ("Set") and stored in the device ("Save") from here; the device is
// their only store, read again at every selection.

#include "ui/prompts.h"
#include "ui_mainwindow.h"
#include "widgets/filtercontrol.h"
#include "widgets/simplefiltercontrol.h"
#include "window/mainwindow.h"

namespace {

constexpr int32_t kFilterOn = 1;

}  // namespace

void MainWindow::sendSimpleFilter() {
    StatsThreadInfo info = StatsThreadInfo::forDevice(currentHandle);
    const bool on = ui_->enableSimpleFiltersCB->isChecked();
    // Turning the filter off goes out even with bad fields (sent as zero):
    // otherwise the device would go on filtering behind a page that shows
    // the filter off.
    if (ui_->simpleFilterCtrl->readFilter(info.simpleFilter) == -1 && on) {
        Prompts::current().message(this, QMessageBox::Critical, QStringLiteral("Ambrel Manager"),
                                   QStringLiteral("Invalid parameter.\nPlease correct the highlighted values."),
                                   QMessageBox::Ok);
        return;
    }
    info.simpleFilter.enable = on ? kFilterOn : 0;
    emit signal_set_simplefilter(info);
}

void MainWindow::sendDpiFilter() {
    StatsThreadInfo info = StatsThreadInfo::forDevice(currentHandle);
    info.dpiFilter.enable = ui_->filterCtrl->isEnabledTo(ui_->filtersTab) ? kFilterOn : 0;
    ui_->filterCtrl->readFilter(info.dpiFilter);
    emit signal_set_dpifilter(info);
}

void MainWindow::saveSimpleFilter() {
    emit signal_save_simplefilter(StatsThreadInfo::forDevice(currentHandle));
}

void MainWindow::saveDpiFilter() {
    emit signal_save_dpifilter(StatsThreadInfo::forDevice(currentHandle));
}

void MainWindow::on_enableSimpleFiltersCB_toggled(bool checked) {
    ui_->simpleFilterCtrl->setEnabled(checked);
    ui_->setSimpleFiltersBT->setEnabled(checked);
    sendSimpleFilter();
    ui_->saveSimpleFiltersBT->setEnabled(true);
}

void MainWindow::on_setSimpleFiltersBT_clicked() {
    sendSimpleFilter();
    ui_->saveSimpleFiltersBT->setEnabled(true);
}

void MainWindow::on_saveSimpleFiltersBT_clicked() {
    sendSimpleFilter();
    saveSimpleFilter();
    ui_->saveSimpleFiltersBT->setEnabled(false);
}

void MainWindow::on_enableFiltersCheckBox_toggled(bool checked) {
    ui_->filterCtrl->setEnabled(checked);
    ui_->setFiltersButton->setEnabled(checked);
    sendDpiFilter();
    ui_->saveFiltersButton->setEnabled(true);
}

void MainWindow::on_setFiltersButton_clicked() {
    sendDpiFilter();
    ui_->saveFiltersButton->setEnabled(true);
}

void MainWindow::on_saveFiltersButton_clicked() {
    sendDpiFilter();
    saveDpiFilter();
    ui_->saveFiltersButton->setEnabled(false);
}

// Checking the box here runs its toggled slot, which sends the filter just
// shown back to the device.
void MainWindow::slot_simpleFilterReceived(StatsThreadInfo info) {
    if (info.handle != currentHandle) {
        return;
    }
    ui_->simpleFilterCtrl->setFilter(info.simpleFilter);
    const bool on = info.simpleFilter.enable == kFilterOn;
    ui_->enableSimpleFiltersCB->setChecked(on);
    ui_->setSimpleFiltersBT->setEnabled(on);
    ui_->simpleFilterCtrl->setEnabled(on);
}

void MainWindow::slot_DPIFilterReceived(StatsThreadInfo info) {
    if (info.handle != currentHandle) {
        return;
    }
    ui_->filterCtrl->setFilter(info.dpiFilter, FilterControl::kPatternLength);
    const bool on = info.dpiFilter.enable == kFilterOn;
    ui_->enableFiltersCheckBox->setChecked(on);
    ui_->setFiltersButton->setEnabled(on);
    ui_->filterCtrl->setEnabled(on);
}

void MainWindow::slot_filterChanged() {
    ui_->setFiltersButton->setEnabled(true);
}
