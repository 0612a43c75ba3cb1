// Devices coming, going and being picked in the tool bar, and the dispatch
// of the current device's status to the pages that show it.

#include "window/mainwindow.h"

#include "device/capability_bits.h"
#include "device/device_texts.h"
#include "device/version_check.h"
#include "ui/prompts.h"
#include "ui_mainwindow.h"
#include "utils/device_types.h"
#include "utils/versions.h"
#include "widgets/devicecombobox.h"

#include <QDebug>
#include <QPixmap>

namespace {

// Follows devices from arrival to removal and spreads the selected one's status over the pages.
// currentHandle is the shared state: -1 means that no device is bound, and otherwise it names the
// device that requests go to and whose status is accepted. addIface and delIface keep the selector
// in step with the devices present, and a changed selection leads to changeDevice, which rebinds
// the window and requests the device's settings. statusUpdate then passes each report on by
// capability.
constexpr int kLogoSize = 128;
// Text of the placeholder item that showNoDevice puts into the empty selector; no device record
// belongs to it.
const QString kNoDevice = QStringLiteral("No device connected");

}  // namespace

void MainWindow::addIface(StatsThreadInfo info) {
    // The driver is judged before the library and the first refusal ends the call, so the user
    // sees one box at most and the device is not listed.
    for (const std::optional<VersionRefusal>& refusal :
         {checkDriverVersion(packVersion(info.versions.deviceVersion)), checkLibraryVersion(NerivoAPIGetVersion())}) {
        if (refusal) {
            Prompts::current().message(this, QMessageBox::Critical, refusal->title, refusal->text, QMessageBox::Ok);
            return;
        }
    }
    if (currentHandle == -1) {
        // Before the first item goes in: adding it selects it at once, and
        // changeDevice must then see a device-bound window.
        currentHandle = info.handle;
        currentDeviceType = info.deviceType;
        resetAll(true);
        // Removes the placeholder item, which would otherwise stay listed beside the first device.
        deviceSelector->clear();
        deviceSelector->setEnabled(true);
    }
    NerivoDevice device;
    device.handle = info.handle;
    device.mac = macText(info.mac);
    device.type = info.deviceType;
    // Comes last because the alias is looked up from the record filled in above.
    device.alias = deviceAlias(device);
    // The library announces every present device again after a failed event
    // wait; such a device keeps its one item and is not offered an update
    // again (it may be the one being flashed).
    const int listed = indexOfDevice(info.handle);
    if (listed >= 0) {
        deviceSelector->setItemData(listed, QVariant::fromValue(device), Qt::UserRole);
        deviceSelector->setItemText(listed, DeviceComboBox::formatDeviceText(device));
    } else {
        deviceSelector->addDevice(device);
    }
    slot_refresh_devices_capturing_table();
    // The offer waits until the selector and the capture table already know the device, as it may
    // open a prompt.
    if (listed < 0) {
        offerFirmwareUpdate(info);
    }
}

// The handle identifies a device; -1 tells addIface that it is new.
int MainWindow::indexOfDevice(int64_t handle) const {
    for (int index = 0; index < deviceSelector->count(); ++index) {
        if (deviceSelector->deviceAt(index).handle == handle) {
            return index;
        }
    }
    return -1;
}

void MainWindow::delIface(StatsThreadInfo info) {
    // Remembered because an update is running on it; while the set is not empty,
    // offerFirmwareUpdate defers its offers.
    if (updatingDevices.contains(info.handle)) {
        removedDuringUpdate.insert(info.handle);
    }
    // Each removal may select another item, which runs changeDevice at once.
    for (int index = 0; index < deviceSelector->count(); ++index) {
        if (deviceSelector->deviceAt(index).handle == info.handle) {
            deviceSelector->removeItem(index);
            slot_refresh_devices_capturing_table();
        }
    }
    if (deviceSelector->count() == 0) {
        showNoDevice();
    }
}

void MainWindow::showNoDevice() {
    // Must precede addItem: the placeholder gets selected at once, and changeDevice then returns
    // early instead of reading a device from it.
    currentHandle = -1;
    clearDeviceLabels();
    enableByCapabilities(false);
    deviceSelector->addItem(kNoDevice);
    deviceSelector->setEnabled(false);
    showModelLogo(0);
    hideFirmwareSelection();
}

void MainWindow::showModelLogo(NerivoAPIDeviceType type) {
    // scaled ignores the aspect ratio by default, so an icon that is not square gets stretched to
    // 128 by 128.
    ui_->model_logo->setPixmap(QPixmap(deviceTypeIconPath(type)).scaled(kLogoSize, kLogoSize));
}

void MainWindow::changeDevice(int index) {
    // The index is negative when the selector is empty, and the handle is -1 while only the
    // placeholder is listed.
    if (index < 0 || currentHandle == -1) {
        qDebug("Device change no intf or no index\n");
        updateTabs(0);
        showModelLogo(0);
        return;
    }
    const NerivoDevice device = deviceSelector->deviceAt(index);
    hideOsxWarning();
    // Handle and type are set before the calls below, which build their requests and look up
    // capabilities from them.
    currentHandle = device.handle;
    currentDeviceType = device.type;
    showModelLogo(currentDeviceType);
    const NerivoAPICapabilities capabilities = NerivoAPIGetDeviceCapabilities(currentDeviceType);
    updateTabs(static_cast<int>(capabilities));
    emit signal_get_features(StatsThreadInfo::forDevice(currentHandle));
    resetAll(true);
    if (capabilities & capability::ConfigurableCounters) {
        loadCounterV2Configs(deviceSelector->deviceAt(deviceSelector->currentIndex()));
        // Sends what the panels hold, so it has to follow the load.
        sendCounterV2Configs();
    }
    if (capabilities & capability::Filters) {
        emit signal_get_simplefilter(StatsThreadInfo::forDevice(currentHandle));
        emit signal_get_dpifilter(StatsThreadInfo::forDevice(currentHandle));
    }
    fillFirmwareSelection();
}

void MainWindow::statusUpdate(StatsThreadInfo info) {
    // A report may still arrive for a device that is no longer selected; showing it would mix two
    // devices on one page.
    if (info.handle != currentHandle) {
        return;
    }
    // Runs first and leaves the link line alone for SFP devices, whose text showSfpStatus writes
    // further down.
    showDeviceInformation(info);
    if (info.capabilities & capability::PortStatistics) {
        showStatistics(info);
        droppedUpdate(info);
    }
    if (info.capabilities & capability::ConfigurableCounters) {
        showCounterV2Values(info);
        droppedUpdate(info);
    }
    if (info.capabilities & capability::SfpPorts) {
        showSfpStatus(info);
    }
    if (info.capabilities & capability::Timing) {
        timingStatusUpdate(info);
    }
    if (info.capabilities & capability::Settings) {
        showDirectCaptureStatus(info);
    }
}
