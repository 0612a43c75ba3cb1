// The device information page, the link line, the hardware firmware choice
// and the firmware offer at a device's arrival.

#include "window/mainwindow.h"

#include "device/capability_bits.h"
#include "device/device_texts.h"
#include "ui/prompts.h"
#include "ui_mainwindow.h"
#include "utils/versions.h"
#include "widgets/sfpdisplay.h"

#include <QDebug>

// Turns a status report of the current device into the texts of the information page, and looks
// after the firmware choice and the update offer. The link line has two writers:
// showDeviceInformation fills it for devices without SFP ports, and showSfpStatus fills it for the
// others. fillFirmwareSelection prepares the combo box when a device is picked, storing with each
// name the index that is later sent as the firmware's id. offerFirmwareUpdate compares an arriving
// device with the catalogue and, if the user agrees, starts the update.
void MainWindow::showDeviceInformation(StatsThreadInfo info) {
    enableByCapabilities(true);
    ui_->device_status_model_label->setText(deviceModelText(currentDeviceType));
    ui_->device_status_driver_label->setText(formatVersion(packVersion(info.versions.deviceVersion)));
    ui_->device_status_sw_fw_version_label->setText(formatVersion(packVersion(info.versions.swFirmwareVersion)));
    // Padded to four digits: version 7 reads 0007.
    ui_->device_status_hw_fw_version_label->setText(
        QString::asprintf("%04u", static_cast<unsigned>(info.versions.hwFirmwareVersion)));
    ui_->device_status_mac_label->setText(macText(info.mac));
    ui_->device_status_usb_label->setText(usbSpeedText(info.extraInfo));

    const NerivoAPICapabilities capabilities = currentCapabilities();
    if (capabilities & capability::SfpPorts) {
        return;  // the SFP status writes the line
    }
    const NerivoAPILinkStatus& link = info.linkStatus;
    // Both ports are listed only with InlineMode 0; otherwise port A speaks for the link. The mode
    // comes from the features last read, not from this status report.
    if ((capabilities & capability::Rj45Phy) && currentFeatures.InlineMode == 0) {
        ui_->features_link_speed_label->setText(portLinkText(link.portA) + QStringLiteral(" / ") +
                                                portLinkText(link.portB));
    } else {
        ui_->features_link_speed_label->setText(singleLinkText(link.portA));
    }
}

void MainWindow::showSfpStatus(StatsThreadInfo info) {
    const SfpInfo sfp = SfpInfo::fromLinkStatus(info.linkStatus);
    // The widget gets a pointer to a local, which is valid only during this call.
    ui_->sfpDisp->showModuleInfo(&sfp);
    ui_->features_link_speed_label->setText(sfpModuleText(sfp.modules[0]) + QStringLiteral(" / ") +
                                            sfpModuleText(sfp.modules[1]));
}

void MainWindow::clearDeviceLabels() {
    ui_->features_link_speed_label->setText(QString());
    ui_->device_status_model_label->setText(QStringLiteral("No Device Connected"));
}

void MainWindow::hideFirmwareSelection() {
    ui_->FirmwareSelection->hide();
    ui_->FirmwareSelectionCB->clear();
}

void MainWindow::hideOsxWarning() { ui_->OSXWarning->hide(); }

void MainWindow::fillFirmwareSelection() {
    // Cleared before the query, so a failed one leaves an empty list instead of another device's
    // names.
    ui_->FirmwareSelectionCB->clear();
    NerivoAPIHwFirmwaresDesc names{};
    if (NerivoAPIGetHwFirmwaresDesc(static_cast<uint32_t>(currentHandle), &names) != 0) {
        return;
    }
    // Keeps the loop within the names array whatever count is reported.
    const int count = qBound(0, static_cast<int>(names.count), NERIVO_API_HW_FIRMWARE_NAMES);
    for (int index = 0; index < count; ++index) {
        const char* name = names.names[index];
        // A name that fills its whole field may lack a terminating zero, so the length is capped.
        // Item position and item data must both equal the index: showTimingFeatures selects by
        // position, slot_set_fw reads the data.
        ui_->FirmwareSelectionCB->addItem(
            QString::fromLatin1(name, static_cast<int>(qstrnlen(name, NERIVO_API_HW_FIRMWARE_NAME_LENGTH))), index);
    }
}

void MainWindow::offerFirmwareUpdate(const StatsThreadInfo& info) {
    // Over an update's result the offer would be a second box at once.
    if (updateResultsShown > 0 || !removedDuringUpdate.isEmpty()) {
        // Stored before the version comparison, so a deferred entry does not yet mean that newer
        // firmware exists.
        deferredOffers.append(info);
        return;
    }
    if (!isNewerFirmware(firmwareCatalogue, info.deviceType, info.versions, info.features.HWFirmwareId)) {
        qDebug("No new version found!");
        return;
    }
    const auto entry = firmwareCatalogue.constFind(info.deviceType);
    if (entry == firmwareCatalogue.constEnd()) {
        return;
    }
    qDebug("New version found!");
    const QMessageBox::StandardButton answer = Prompts::current().message(
        this, QMessageBox::Warning, QStringLiteral("Firmware Update"),
        QStringLiteral("There is a new firmware available for your Nerivo.\nDo you want to update it now?"),
        QMessageBox::Yes | QMessageBox::No,
        {QStringLiteral(":/ambrel_icons/blue_eye.png"), QStringLiteral(":/images/flash.png")});
    // Any answer other than Yes, including a closed box, leaves the device as it is.
    if (answer != QMessageBox::Yes) {
        qDebug("Yes was *not* clicked");
        return;
    }
    qDebug("Yes was clicked");
    ui_->features_firmware_file->setText(entry->name);
    // The handle is that of the arriving device, which need not be the one selected in the tool
    // bar.
    startFirmwareUpdate(info.handle, entry->file);
}
