// Firmware update: choosing an image, starting the update of a device, its
// progress and its result; and the window staying open while one runs.

#include "window/mainwindow.h"

#include "core/manager_end_log.h"
#include "ui/prompts.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"

#include <QCloseEvent>
#include <QDebug>

#include <cstring>
#include <utility>

void MainWindow::userStartUpdate() {
    if (currentHandle == -1) {
        return;
    }
    startFirmwareUpdate(currentHandle, ui_->features_firmware_file->text());
}

void MainWindow::slot_SelectFirmware() {
    ui_->features_firmware_file->setText(Prompts::current().openFileName(
        this, tr("Open Firmware File"), QStringLiteral("/home"), QStringLiteral("Nerivo Firmware File (*.img)")));
}

void MainWindow::updateProgress(StatsThreadInfo info) {
    if (info.handle != currentHandle) {
        return;
    }
    ui_->progressBar->setValue(info.updateProgress);
}

void MainWindow::updateFinished(StatsThreadInfo info) {
    // Whatever device is selected: the update started here has ended.
    if (!updatingDevices.contains(info.handle)) {
        return;
    }
    const QString deviceText = updatingDevices.take(info.handle);
    const bool removed =
        removedDuringUpdate.remove(info.handle) || info.updateResult == NerivoAPIRet_NoDevice;
    if (updatingDevices.isEmpty()) {
        updateRunning = false;
        enableByCapabilities(true);
    }
    const QString device = deviceText.isEmpty() ? QString() : QStringLiteral("\n\n") + deviceText;
    ++updateResultsShown;
    // An unplugged device fails whatever the file: blaming the file would
    // send the user looking for the wrong fault. A device that went away
    // mid-flash is never taken as updated, whatever the result says.
    if (info.updateSuccess == 0 || removed) {
        const QString reason = removed ? QStringLiteral("The device was removed during the update. Please "
                                                        "reconnect it and start the update again.")
                                       : QStringLiteral("Please check the specified file exists and is a Nerivo "
                                                        "Firmware.");
        Prompts::current().message(this, QMessageBox::Critical, QStringLiteral("Firmware Update"),
                                   QStringLiteral("Firmware update failed.\n") + reason + device, QMessageBox::Ok);
    } else {
        Prompts::current().message(this, QMessageBox::Information, QStringLiteral("Firmware Update"),
                                   QStringLiteral("Firmware successfully updated.\nPlease disconnect and reconnect "
                                                  "your Nerivo device.") +
                                       device,
                                   QMessageBox::Ok);
    }
    --updateResultsShown;
    offerDeferredUpdates();
}

void MainWindow::offerDeferredUpdates() {
    if (updateResultsShown > 0 || !removedDuringUpdate.isEmpty()) {
        return;
    }
    const QList<StatsThreadInfo> offers = std::exchange(deferredOffers, {});
    for (const StatsThreadInfo& info : offers) {
        // A device unplugged again meanwhile is offered when it comes back.
        if (indexOfDevice(info.handle) >= 0) {
            offerFirmwareUpdate(info);
        }
    }
}

void MainWindow::startFirmwareUpdate(int64_t handle, QString imagePath) {
    // The library refuses a second update of a device being flashed, and its
    // refusal would end the first one's wait here.
    if (handle == -1 || updatingDevices.contains(handle)) {
        return;
    }
    StatsThreadInfo request = StatsThreadInfo::forDevice(handle);
    const QByteArray path = imagePath.toLocal8Bit();
    // Never cut: a shortened path could name another file.
    if (static_cast<size_t>(path.size()) >= sizeof request.firmwarePath) {
        showMessage(QStringLiteral("The firmware file's path is too long."), QStringLiteral("Firmware Update"),
                    QMessageBox::Warning);
        return;
    }
    std::memcpy(request.firmwarePath, path.constData(), static_cast<size_t>(path.size()) + 1);
    updateRunning = true;
    const int listed = indexOfDevice(handle);
    updatingDevices.insert(
        handle, listed >= 0 ? DeviceComboBox::formatDeviceText(deviceSelector->deviceAt(listed)) : QString());
    enableByCapabilities(false);
    emit signal_start_update(request);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A device left half-flashed may not start again.
    if (updateRunning) {
        showMessage(QStringLiteral("A firmware update is in progress.\nPlease wait until it ends before closing."),
                    QStringLiteral("Firmware Update"), QMessageBox::Warning);
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    logManagerEnd(tabLogger_.get(), endCause_.isEmpty()
                                        ? QStringLiteral("the window was closed (by the user or the window system)")
                                        : endCause_);
}

void MainWindow::setEndCause(const QString& cause) { endCause_ = cause; }
