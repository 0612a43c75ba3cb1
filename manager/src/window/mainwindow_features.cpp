// Device features and ports: the widgets to the settings records and back,
// the port interlocks, save, restart and the hardware firmware choice.

#include "window/mainwindow.h"

#include "device/nerivo_result_text.h"
#include "log/tablogger.h"
#include "ui/prompts.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QTimer>

#include <array>

namespace {

// Carries device settings between the widgets and the records exchanged with the device. A user's
// change runs through userChangedFeatures, which applies the port interlocks, rebuilds
// currentFeatures from the widgets and emits a write followed by a read. In the other direction
// featuresUpdate hands a report to showTimingFeatures, which stores it as the current state and
// fills the widgets with their signals blocked, so that showing a record does not count as a
// change. Saving on the device, restarting it and choosing its hardware firmware are separate
// requests, two of them with a result slot here.
constexpr NerivoAPICapabilities kSpanMode = 0x4;
constexpr NerivoAPICapabilities kTiming = 0x8;
constexpr NerivoAPICapabilities kSfpPorts = 0x40;
constexpr NerivoAPICapabilities kPortControl = 0x400;
constexpr NerivoAPICapabilities kLoopback = 0x800;
constexpr NerivoAPICapabilities kSlicingLength = 0x10000;
constexpr NerivoAPICapabilities kHwFirmwareChoice = 0x40000;

// One port's boxes in the order of NerivoAPIPortSpeed's flags.
enum PortFlag { AutoNeg, Full1000, Full100, Half100, Full10, Half10, AsymPause, SymPause, Master, ForceMs, kFlags };
using PortBoxes = std::array<QCheckBox*, kFlags>;
// Position i must mean the same flag here, in PortFlag and in the lists of portABoxes and
// portBBoxes; readPort and showPort pair them by index alone, so a swap would compile and mix up
// settings.
constexpr std::array<NerivoAPIState NerivoAPIPortSpeed::*, kFlags> kPortFields = {
    &NerivoAPIPortSpeed::auto_negotiation, &NerivoAPIPortSpeed::_1000tx_fd,       &NerivoAPIPortSpeed::_100tx_fd,
    &NerivoAPIPortSpeed::_100tx_hd,        &NerivoAPIPortSpeed::_10tx_fd,         &NerivoAPIPortSpeed::_10tx_hd,
    &NerivoAPIPortSpeed::asymmetric_pause, &NerivoAPIPortSpeed::symmetric_pause,  &NerivoAPIPortSpeed::master,
    &NerivoAPIPortSpeed::force_master_slave};
// Forced speeds, fastest first.
constexpr std::array<PortFlag, 4> kForcedSpeeds = {Full100, Half100, Full10, Half10};

PortBoxes portABoxes(Ui_MainWindow& ui) {
    return {ui.portAAN,    ui.portA1000F,  ui.portA100F,   ui.portA100H,  ui.portA10F,
            ui.portA10H,   ui.portAAPause, ui.portASPause, ui.portAMaster, ui.portAForceMS};
}

PortBoxes portBBoxes(Ui_MainWindow& ui) {
    return {ui.portBAN,    ui.portB1000F,  ui.portB100F,   ui.portB100H,  ui.portB10F,
            ui.portB10H,   ui.portBAPause, ui.portBSPause, ui.portBMaster, ui.portBForceMS};
}

// The blocker lasts until the function returns, so slots tied to the box do not run for changes
// made by the program.
void setCheckedSilently(QCheckBox* box, bool checked) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

NerivoAPIState flag(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

NerivoAPIPortSpeed readPort(const PortBoxes& boxes) {
    NerivoAPIPortSpeed port{};
    for (int i = 0; i < kFlags; ++i) {
        port.*kPortFields[i] = flag(boxes[i]);
    }
    return port;
}

void showPort(const PortBoxes& boxes, const NerivoAPIPortSpeed& port) {
    for (int i = 0; i < kFlags; ++i) {
        // Only the value 1 ticks the box; any other state shows as off.
        setCheckedSilently(boxes[i], port.*kPortFields[i] == 1);
    }
}

// Without auto-negotiation a port runs one forced speed below 1 Gb/s.
void applyPortInterlocks(const PortBoxes& boxes, QObject* sender) {
    // Acts only for a box of this port, so updatePortCheckboxes can call it for both ports with
    // the same sender.
    const bool autoNeg = boxes[AutoNeg]->isChecked();
    if (sender == boxes[AutoNeg]) {
        for (PortFlag dependent : {AsymPause, SymPause, Master, ForceMs, Full1000}) {
            boxes[dependent]->setEnabled(autoNeg);
            if (!autoNeg) {
                // These settings need auto-negotiation, so they are cleared as well as disabled; a
                // disabled box left ticked would still be read by readPort.
                setCheckedSilently(boxes[dependent], false);
            }
        }
        if (!autoNeg) {
            // Keeps the fastest ticked speed and clears the slower ones. With Half100 and Full10
            // ticked, Full100 is passed over, Half100 sets kept, and Full10 is cleared. The test
            // comes before the update so that the kept box does not clear itself.
            bool kept = false;
            for (PortFlag speed : kForcedSpeeds) {
                if (kept) {
                    setCheckedSilently(boxes[speed], false);
                }
                kept = kept || boxes[speed]->isChecked();
            }
            if (!kept) {
                // With no forced speed ticked the port would be left without any, so Full100 steps
                // in.
                setCheckedSilently(boxes[Full100], true);
            }
        }
    }
    // With auto-negotiation several speeds may be ticked together, so the exclusive choice below
    // does not apply.
    if (autoNeg) {
        return;
    }
    for (PortFlag speed : kForcedSpeeds) {
        if (sender == boxes[speed]) {
            setCheckedSilently(boxes[Full1000], false);
            for (PortFlag other : kForcedSpeeds) {
                // Also ticks the sender again: clicking the one ticked speed cannot leave the port
                // without a speed.
                setCheckedSilently(boxes[other], other == speed);
            }
        }
    }
}

// Item index of the time-source combo to the field and back.
constexpr std::array<NerivoAPITimeSource, 4> kTimeSourceByItem = {3, 1, 2, 0};

// Inverse of kTimeSourceByItem: item 0 stands for 3, and item 3 for 0. An unknown source also
// shows as item 0, so the next change by the user writes 3 in its place.
int timeSourceItem(NerivoAPITimeSource source) {
    switch (source) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
    }
}

// Values other than 1 and 2 show as item 0.
int momentItem(NerivoAPITimestampMoment moment) { return moment == 1 || moment == 2 ? moment : 0; }

void readMoment(const QComboBox* combo, NerivoAPITimestampMoment& moment) {
    const int item = combo->currentIndex();
    // Without a selection the index is -1, and the field keeps the value last read.
    if (item >= 0 && item <= 2) {
        moment = item;
    }
}

QString ppsDelayText(int sliderValue) {
    // Slider steps are 1/4294967296 of a second: 43 gives 10.01 ns, and -43 gives -10.01 ns.
    return QStringLiteral("%1 ns").arg(sliderValue * 1000000000.0 / 4294967296.0, 0, 'f', 2);
}

}  // namespace

bool MainWindow::currentTypeHas(NerivoAPICapabilities bit) const {
    // Asks by device type, so the answer does not depend on a status or feature report having
    // arrived.
    return (NerivoAPIGetDeviceCapabilities(currentDeviceType) & bit) != 0;
}

void MainWindow::userChangedFeatures() {
    if (currentHandle == -1) {
        return;
    }
    // Has to come before the boxes are read, so that the request carries the corrected combination
    // and not the one just clicked.
    updatePortCheckboxes(sender());
    Ui_MainWindow& ui = *ui_;
    // Edited in place: fields without a widget here, or whose capability is missing, mostly go
    // back as last read.
    NerivoAPIDeviceFeatures& f = currentFeatures;
    f.TransmitCrcErrors = flag(ui.features_transmit_crc_check);
    f.KeepCRC32Field = flag(ui.features_keep_crc_check);
    f.DisablePortA = flag(ui.features_disable_porta_check);
    f.DisablePortB = flag(ui.features_disable_portb_check);
    f.Slicing = flag(ui.features_packet_slicing_check);
    f.SlicingLength =
        currentTypeHas(kSlicingLength) ? static_cast<uint16_t>(ui.features_packet_slicing_length->value()) : 0;
    f.EnableTimestamps = flag(ui.features_timestamps_check);
    const bool sfp = currentTypeHas(kSfpPorts);
    // SFP devices have their own copies of the loopback and span boxes, so the type decides which
    // copy counts.
    f.Loopback = currentTypeHas(kLoopback) ? flag(sfp ? ui.loopbackCheckBox2 : ui.loopbackCheckBox) : 0;
    if (currentTypeHas(kSpanMode)) {
        // The box is the reverse of the field: span mode ticked means InlineMode 0.
        f.InlineMode = (sfp ? ui.spanModeCheckbox2 : ui.spanModeCheckbox)->isChecked() ? 0 : 1;
    }
    if (currentTypeHas(kTiming)) {
        const int sourceItem = ui.timestampInitSourceCB->currentIndex();
        if (sourceItem >= 0 && sourceItem < static_cast<int>(kTimeSourceByItem.size())) {
            f.TimeInitSource = kTimeSourceByItem[sourceItem];
        }
        f.WaitForSync = flag(ui.TimingWaitForSync);
        f.PPSOutput = flag(ui.TimingPPSOutput);
        f.ForcePPSGeneration = flag(ui.forcePPSGenerationCB);
        readMoment(ui.TimingPortATStamp, f.PortATimestampMoment);
        readMoment(ui.TimingPortBTStamp, f.PortBTimestampMoment);
        // The slider holds the negated compensation: position -43 is sent as 43, and
        // showTimingFeatures negates it back.
        f.PPSCompensation = static_cast<uint16_t>(-ui.TimingPPSDelay->value());
        ui.TimingPPSDelayLabel->setText(ppsDelayText(ui.TimingPPSDelay->value()));
    }

    StatsThreadInfo request = StatsThreadInfo::forDevice(currentHandle);
    // Without port control the speeds last read go back unchanged: the
    // library's port write covers every port bit.
    request.portsSpeed = currentPortsSpeed;
    if (currentTypeHas(kPortControl)) {
        request.portsSpeed.portA = readPort(portABoxes(ui));
        // In inline mode port B takes port A's settings, and its own boxes are not read.
        request.portsSpeed.portB = f.InlineMode == 1 ? request.portsSpeed.portA : readPort(portBBoxes(ui));
    }
    request.features = f;
    emit signal_set_features(request);
    // Emitted after the write, so that the read asks for the state that the write has led to.
    emit signal_get_features(request);
    for (QPushButton* save : {ui.features_save_btn, ui.features_save_btn2, ui.features_save_btn3, ui.TimingSave}) {
        save->setEnabled(true);
    }
}

void MainWindow::updatePortCheckboxes(QObject* sender) {
    // Without a sender there is no clicked box to judge by, and without port control the boxes are
    // not sent.
    if (sender == nullptr || !currentTypeHas(kPortControl)) {
        return;
    }
    applyPortInterlocks(portABoxes(*ui_), sender);
    applyPortInterlocks(portBBoxes(*ui_), sender);
}

void MainWindow::featuresUpdate(StatsThreadInfo info) {
    // An answer for a device selected earlier must not overwrite the current one's state.
    if (info.handle != currentHandle) {
        return;
    }
    showTimingFeatures(info);
}

void MainWindow::showTimingFeatures(const StatsThreadInfo& info) {
    Ui_MainWindow& ui = *ui_;
    // Both records are kept because userChangedFeatures starts from them and sends the speeds back
    // unchanged where port control is missing.
    currentFeatures = info.features;
    currentPortsSpeed = info.portsSpeed;
    const NerivoAPIDeviceFeatures& f = currentFeatures;
    setCheckedSilently(ui.features_transmit_crc_check, f.TransmitCrcErrors == 1);
    setCheckedSilently(ui.features_keep_crc_check, f.KeepCRC32Field == 1);
    setCheckedSilently(ui.features_disable_porta_check, f.DisablePortA == 1);
    setCheckedSilently(ui.features_disable_portb_check, f.DisablePortB == 1);
    setCheckedSilently(ui.features_packet_slicing_check, f.Slicing == 1);
    setCheckedSilently(ui.features_timestamps_check, f.EnableTimestamps == 1);
    {
        const QSignalBlocker blocker(ui.features_packet_slicing_length);
        const bool lengthShown = currentTypeHas(kSlicingLength);
        ui.features_packet_slicing_length->setVisible(lengthShown);
        // The length can be edited only while slicing is on; the field shows 0 for types without a
        // length.
        ui.features_packet_slicing_length->setEnabled(lengthShown && f.Slicing == 1);
        ui.features_packet_slicing_length->setValue(lengthShown ? f.SlicingLength : 0);
    }
    // Loopback shows as ticked only outside inline mode, even if the record has it set. Both
    // copies of the box are filled, so it does not matter which one the device's page uses.
    const bool loopback = currentTypeHas(kLoopback) && f.Loopback == 1 && f.InlineMode == 0;
    setCheckedSilently(ui.loopbackCheckBox, loopback);
    setCheckedSilently(ui.loopbackCheckBox2, loopback);
    const bool span = currentTypeHas(kSpanMode) && f.InlineMode != 1;
    setCheckedSilently(ui.spanModeCheckbox, span);
    setCheckedSilently(ui.spanModeCheckbox2, span);
    showPort(portABoxes(ui), info.portsSpeed.portA);
    showPort(portBBoxes(ui), info.portsSpeed.portB);
    if (currentTypeHas(kTiming)) {
        {
            const QSignalBlocker blocker(ui.timestampInitSourceCB);
            ui.timestampInitSourceCB->setCurrentIndex(timeSourceItem(f.TimeInitSource));
        }
        setCheckedSilently(ui.TimingWaitForSync, f.WaitForSync == 1);
        setCheckedSilently(ui.TimingPPSOutput, f.PPSOutput == 1);
        setCheckedSilently(ui.forcePPSGenerationCB, f.ForcePPSGeneration == 1);
        // These three blockers last to the end of the timing block and so cover all the setters
        // below.
        const QSignalBlocker sliderBlocker(ui.TimingPPSDelay);
        const QSignalBlocker portABlocker(ui.TimingPortATStamp);
        const QSignalBlocker portBBlocker(ui.TimingPortBTStamp);
        // While the timer runs, the slider keeps its position, so a report does not pull it away
        // from the user.
        if (!featuresTimer_->isActive()) {
            ui.TimingPPSDelay->setValue(-static_cast<int>(f.PPSCompensation));
        }
        ui.TimingPortATStamp->setCurrentIndex(momentItem(f.PortATimestampMoment));
        ui.TimingPortBTStamp->setCurrentIndex(momentItem(f.PortBTimestampMoment));
        // Set by hand because the slider's signals are blocked, and taken from the slider so that
        // text and position agree even when the report's value was passed over.
        ui.TimingPPSDelayLabel->setText(ppsDelayText(ui.TimingPPSDelay->value()));
    }
    if (currentTypeHas(kHwFirmwareChoice)) {
        // Uses the id as the item position, which holds because fillFirmwareSelection adds the
        // names in index order.
        ui.FirmwareSelectionCB->setCurrentIndex(f.HWFirmwareId);
        ui.FirmwareSelectionBT->setEnabled(true);
        ui.FirmwareSelection->show();
    } else {
        ui.FirmwareSelection->hide();
    }
}

void MainWindow::userSaveFeatures() {
    if (currentHandle == -1) {
        return;
    }
    // Only the handle is needed: the request names no settings, and the outcome comes back to
    // slot_features_saved.
    emit signal_save_features(StatsThreadInfo::forDevice(currentHandle));
}

void MainWindow::slot_features_saved(StatsThreadInfo info, int result) {
    if (info.handle != currentHandle) {
        return;
    }
    Ui_MainWindow& ui = *ui_;
    // After a failure the save buttons are left as they are, so the user can try again.
    if (result != 0) {
        Prompts::current().message(this, QMessageBox::Critical, tr("Save Configuration"),
                                   tr("Configuration could not be saved on the Nerivo device."), QMessageBox::Ok);
        return;
    }
    Prompts::current().message(this, QMessageBox::Information, tr("Save Configuration"),
                               tr("Configuration has been saved on the Nerivo device."), QMessageBox::Ok);
    ui.features_save_btn->setEnabled(false);
    ui.TimingSave->setEnabled(false);
    ui.features_save_btn2->setEnabled(true);
    ui.features_save_btn3->setEnabled(true);
}

void MainWindow::slot_load_network_default() {
    for (const PortBoxes& boxes : {portABoxes(*ui_), portBBoxes(*ui_)}) {
        for (int i = 0; i < kFlags; ++i) {
            // Ticks all the flags except Master and ForceMs. Done silently, the twenty changes end
            // in the single request sent by userChangedFeatures below.
            setCheckedSilently(boxes[i], i != Master && i != ForceMs);
        }
    }
    setCheckedSilently(ui_->loopbackCheckBox, false);
    userChangedFeatures();
}

void MainWindow::slot_restart_device() {
    // Also reached from slot_hw_firmware_set, where the device may have gone in the meantime.
    if (currentHandle != -1) {
        emit signal_restart_device(StatsThreadInfo::forDevice(currentHandle));
    }
}

void MainWindow::slot_set_fw() {
    if (currentHandle == -1) {
        return;
    }
    // Blocks a second request while this one runs; a failure or the next feature report enables
    // the button again.
    ui_->FirmwareSelectionBT->setEnabled(false);
    StatsThreadInfo request = StatsThreadInfo::forDevice(currentHandle);
    // Takes the index stored by fillFirmwareSelection; only this field of the request's features
    // is filled in here.
    request.features.HWFirmwareId =
        static_cast<uint8_t>(ui_->FirmwareSelectionCB->currentData(Qt::UserRole).toInt() & 0xFF);
    emit signal_set_hw_firmware(request);
}

void MainWindow::slot_hw_firmware_set(StatsThreadInfo info, int result) {
    if (info.handle != currentHandle) {
        return;
    }
    if (result == 0) {
        // The success path shows no box; it goes straight on to restarting the device that was
        // just set.
        slot_restart_device();
        return;
    }
    // The same text goes to the log and to the prompt, so what the user reports can be found in
    // the log.
    const char* text = nerivoResultText(result);
    MANAGER_LOG(tabLogger_, 0, "Hardware firmware selection failed: %s", text);
    Prompts::current().message(this, QMessageBox::Critical, tr("Firmware Selection"),
                               tr("Hardware firmware could not be selected: %1").arg(QString::fromLatin1(text)),
                               QMessageBox::Ok);
    ui_->FirmwareSelectionBT->setEnabled(true);
}
