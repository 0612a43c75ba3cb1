// The settings store's values that the window reads and writes: device
// aliases and the capture values.

#include "window/mainwindow.h"

#include "settings/capture_settings.h"
#include "settings/settings_store.h"
#include "ui_mainwindow.h"

#include <algorithm>
#include <cstdio>

// Carries values between the settings store and the window: device aliases, looked up by MAC
// address, and the capture folders and limits. loadCaptureSettings sets each box and then applies
// the rule that goes with it; saveCaptureSettings gathers the same widgets into one CaptureLimits
// and writes it with the folders.
QString MainWindow::deviceAlias(NerivoDevice device) { return readFriendlyName(*settings_, device.mac); }

void MainWindow::slot_device_friendly_name_changed(NerivoDevice device) {
    writeFriendlyName(*settings_, device.mac, device.alias);
}

void MainWindow::loadCaptureSettings() {
    const SuiteFolders folders = readSuiteFolders(*settings_);
    const CaptureLimits limits = readCaptureLimits(*settings_);

    ui_->setFileLimitscheckBox->setChecked(limits.limitsChecked);
    // Called explicitly because setChecked signals only a change: a box already in the stored
    // state would trigger nothing.
    applyCaptureLimitsRule(limits.limitsChecked);
    // The duration limit wins: if both limits are stored as checked, the size box is not touched
    // here.
    if (limits.durationLimitChecked) {
        ui_->useCaptureDurationLimitcheckBox->setChecked(true);
        if (ui_->setFileLimitscheckBox->isChecked()) {
            applyDurationLimitRule();
        }
    } else if (limits.sizeLimitChecked) {
        ui_->useCaptureSizeLimitcheckBox->setChecked(true);
        if (ui_->setFileLimitscheckBox->isChecked()) {
            applySizeLimitRule();
        }
    }
    ui_->capture_loop->setChecked(limits.loop);
    applyCaptureLoopRule(limits.loop);
    ui_->capture_size->setValue(limits.size);
    ui_->capture_count->setValue(limits.fileCount);
    ui_->capture_count_loop->setValue(limits.loopFileCount);
    ui_->capture_duration->setValue(limits.fileDuration);
    // With no stored buffer size the slider keeps its position; saving always stores one.
    if (limits.bufferSize) {
        ui_->maxCacheSizeTrackBar->setValue(*limits.bufferSize);
    }

    ui_->AmbrelCapturePath->setText(folders.captures);
    ui_->AmbrelAnalyzePath->setText(folders.analyzedCaptures);
    ui_->https_ambrel_checkbox->setChecked(isDashboardHttps());
}

void MainWindow::saveCaptureSettings() {
    // A line of its own: whatever the program writes next would run on in it.
    std::printf("Saving Analyzed path: %s\n", ui_->AmbrelAnalyzePath->text().toUtf8().constData());
    // Sends the line out at once, even when stdout is buffered to a pipe or file.
    std::fflush(stdout);
    CaptureLimits limits;
    limits.limitsChecked = ui_->setFileLimitscheckBox->isChecked();
    limits.durationLimitChecked = ui_->useCaptureDurationLimitcheckBox->isChecked();
    limits.sizeLimitChecked = ui_->useCaptureSizeLimitcheckBox->isChecked();
    limits.loop = ui_->capture_loop->isChecked();
    limits.size = ui_->capture_size->value();
    limits.fileCount = ui_->capture_count->value();
    limits.loopFileCount = ui_->capture_count_loop->value();
    limits.fileDuration = ui_->capture_duration->value();
    limits.bufferSize = ui_->maxCacheSizeTrackBar->value();
    // The folders are filled by position, captures first; both are plain text, so a swap would
    // still compile.
    writeCaptureSettings(*settings_, {ui_->AmbrelCapturePath->text(), ui_->AmbrelAnalyzePath->text()}, limits);
}
