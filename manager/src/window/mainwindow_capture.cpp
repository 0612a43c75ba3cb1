// Direct capture to file: the page's configuration, start and stop of the
// selected device or of up to four devices of the table, the status display
// and the interlocks of the file limits.

#include "window/mainwindow.h"

#include "log/tablogger.h"
#include "settings/capture_settings.h"
#include "ui/prompts.h"
#include "utils/device_types.h"
#include "utils/physical_memory.h"
#include "widgets/devicecombobox.h"
#include "window/capture_texts.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSignalMapper>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// stateChanged delivers a plain int. Comparing with this value makes a partially checked box count
// as off.
constexpr int kChecked = Qt::Checked;
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * 1024;
constexpr int kMinimumBufferMiB = 10;
constexpr int kMaxDevicesCapturing = 4;
// Six pairs of digits and five separators: 6 * 2 + 5 = 17.
constexpr int kMacTextLength = 17;
constexpr int kLightColumn = 3;
// The two commands travel as plain ints through the signal mapper to
// slot_startstop_multiple_capture.
constexpr int kStartCommand = 0;
constexpr int kStopCommand = 1;

// The worker releases it with free() after the configuration call.
const NerivoAPIWideChar* heapUtf16Copy(const QString& text) {
    // The extra unit carries the terminating zero that utf16() supplies, so a text of 5 units
    // copies 6. The byte count relies on NerivoAPIWideChar having the 16-bit width of Qt's units.
    const size_t bytes = (static_cast<size_t>(text.size()) + 1) * sizeof(NerivoAPIWideChar);
    auto* copy = static_cast<NerivoAPIWideChar*>(std::malloc(bytes));
    // When the allocation fails the caller gets null, and captureConfig hands that on as
    // capturePath.
    if (copy != nullptr) {
        std::memcpy(copy, text.utf16(), bytes);
    }
    return copy;
}

// The unit is recognised by the exact text of the combo box entry, so renaming an entry changes
// the result. Text other than minutes or hours counts as seconds.
uint32_t durationUnitSeconds(const QString& unit) {
    if (unit == QLatin1String("minutes")) {
        return 60;
    }
    if (unit == QLatin1String("hours")) {
        return 3600;
    }
    return 1;
}

// The device's disk dump as a picture: warning when its status cannot be read.
QLabel* captureLight(int64_t handle) {
    NerivoAPIDiskDumpStatus status{};
    const char* picture = ":/images/warning_shield.png";
    // A return of 0 means the status was read; only then does running choose between the two
    // capture pictures.
    if (NerivoAPIDiskDumpGetStatus(static_cast<uint32_t>(handle), &status) == 0) {
        picture = status.running != 0 ? ":/images/shark.png" : ":/images/stop_hand.png";
    }
    auto* light = new QLabel();  // the table takes it
    light->setAlignment(Qt::AlignCenter);
    light->setPixmap(QPixmap(QString::fromLatin1(picture)));
    return light;
}

QTableWidgetItem* centredItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);  // the table takes it
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

// These connections are matched by name at run time. A renamed widget signal or slot still
// compiles here, but the connection then fails with just a warning.
void MainWindow::setupCapturePage() {
    connect(ui_->setFileLimitscheckBox, SIGNAL(stateChanged(int)), this,
            SLOT(slot_capture_limits_checkbox_changed(int)));
    connect(ui_->useCaptureDurationLimitcheckBox, SIGNAL(stateChanged(int)), this,
            SLOT(slot_capture_use_capture_duration_limit_checkbox_changed(int)));
    connect(ui_->useCaptureSizeLimitcheckBox, SIGNAL(stateChanged(int)), this,
            SLOT(slot_capture_use_capture_size_limit_checkbox_changed(int)));
    connect(ui_->stopCaptureAfterFilesCheckbox, SIGNAL(stateChanged(int)), this,
            SLOT(slot_capture_stop_after_checkbox_changed(int)));
    connect(ui_->capture_loop, SIGNAL(stateChanged(int)), this, SLOT(slot_capture_loop_checkbox_changed(int)));
    connect(ui_->capture_start_btn, SIGNAL(clicked()), this, SLOT(slot_capture_started_save_values()));
    connect(ui_->buttonMultipleCaptureStart, SIGNAL(clicked()), this, SLOT(slot_capture_started_save_values()));
    connect(ui_->buttonMultipleCaptureStop, SIGNAL(clicked()), this, SLOT(slot_capture_started_save_values()));
    connect(ui_->tableDevicesCapturingStatus, SIGNAL(itemSelectionChanged()), this,
            SLOT(slot_capture_table_multicheck_enable_cap()));
    // After the saving slots: the page's values are stored before a start.
    auto* commands = new QSignalMapper(this);
    // Slots on one signal run in the order they were connected, so moving these lines above the
    // saving connections would start a capture before its values are stored. The mapper turns each
    // button into its command number.
    connect(ui_->buttonMultipleCaptureStart, SIGNAL(clicked()), commands, SLOT(map()));
    commands->setMapping(ui_->buttonMultipleCaptureStart, kStartCommand);
    connect(ui_->buttonMultipleCaptureStop, SIGNAL(clicked()), commands, SLOT(map()));
    commands->setMapping(ui_->buttonMultipleCaptureStop, kStopCommand);
    // Qt normalises const int& to int in signatures, which is why this text finds the slot that
    // takes a reference.
    connect(commands, SIGNAL(mapped(int)), this, SLOT(slot_startstop_multiple_capture(int)));
    connect(ui_->pushButton_CaptureBrowse, SIGNAL(clicked()), this, SLOT(slot_capture_browse()));
    // No status has arrived yet, so the first click on the start button is taken as a start.
    capturing = false;
    lastCaptureError = 0;
    ui_->maxCacheSizeTrackBar->setMinimum(kMinimumBufferMiB);
    // 3/16 of the available memory in MiB; the slider keeps it in its range.
    const uint64_t buffer = (physicalMemory().availableBytes * 3) >> 24;
    // With 8 GiB available the shift gives 8 * 3 * 64 = 1536 MiB. The cap is applied before the
    // cast, so a huge value cannot turn negative, and the minimum set above is already in force.
    ui_->maxCacheSizeTrackBar->setValue(static_cast<int>(std::min<uint64_t>(buffer, INT32_MAX)));
    ui_->capture_filename->setText(readDirectCaptureFile(*settings_));
}

// Fields whose option is off stay zero from the initialisation. Each call allocates a new
// capturePath, so a configuration must be handed to the worker once and not dropped or shared
// between requests.
NerivoAPIDiskDumpConfig MainWindow::captureConfig(const QString& path) const {
    NerivoAPIDiskDumpConfig config{};
    const bool ring = ui_->capture_loop->isChecked();
    const bool limits = ui_->setFileLimitscheckBox->isChecked();
    config.loop = ring ? 1 : 0;
    // A limit needs both the general box and its own box, because switching the general box off
    // leaves the individual ticks in place.
    if (limits && ui_->useCaptureSizeLimitcheckBox->isChecked()) {
        const QString unit = ui_->sizeValuesSelectioncomboBox->currentText();
        std::printf("Selection: %s\n\n", unit.toLocal8Bit().constData());
        // Units other than kilobytes count as megabytes. The product is formed in 64 bits: 500
        // kilobytes become 512000 bytes, and 5000 megabytes become 5242880000, which would not fit
        // in 32.
        const uint64_t scale = unit == QLatin1String("kilobytes") ? kKiB : kMiB;
        config.fileSizeLimit = static_cast<uint64_t>(ui_->capture_size->value()) * scale;
    }
    config.cacheSize = static_cast<uint64_t>(ui_->maxCacheSizeTrackBar->value()) * kMiB;
    // A ring takes its file count from its own spin box and takes precedence over the stop-after
    // count.
    if (ring) {
        config.fileCount = static_cast<uint32_t>(ui_->capture_count_loop->value());
    } else if (ui_->stopCaptureAfterFilesCheckbox->isChecked()) {
        config.fileCount = static_cast<uint32_t>(ui_->capture_count->value());
    }
    if (limits && ui_->useCaptureDurationLimitcheckBox->isChecked()) {
        // The limit is passed in seconds: 2 with the unit hours becomes 2 * 3600 = 7200.
        config.durationLimit = static_cast<uint32_t>(ui_->capture_duration->value()) *
                               durationUnitSeconds(ui_->timeValuesSelectioncomboBox->currentText());
    }
    config.capturePath = heapUtf16Copy(path);
    return config;
}

void MainWindow::on_capture_start_btn_clicked() {
    if (currentHandle == -1) {
        return;
    }
    // The button stays disabled until showDirectCaptureStatus reports back. Otherwise a second
    // click could act on a value of capturing that is not yet updated.
    ui_->capture_start_btn->setEnabled(false);
    StatsThreadInfo request = StatsThreadInfo::forDevice(currentHandle);
    // The same button starts and stops. The choice follows the last reported status, not the
    // number of clicks.
    if (capturing) {
        emit signal_dd_stop(request);
        return;
    }
    request.diskDumpConfig = captureConfig(ui_->capture_filename->text());
    // The configuration is sent before the start, so the capture begins with the file and limits
    // shown on the page.
    emit signal_dd_set_config(request);
    emit signal_dd_start(request);
    ui_->capture_dropped_label->setText(QStringLiteral("0 Bytes"));
}

namespace {

// Shared last step of the two message methods. The box lives on the caller's stack, so it has to
// be finished when exec returns.
void showWindowBox(QMessageBox& box) {
    const QString eye = QStringLiteral(":/ambrel_icons/blue_eye.png");
    setBoxPictures(box, {eye, eye});
    Prompts::current().exec(box);
}

}  // namespace

void MainWindow::showMessage(const QString& text, const QString& title, QMessageBox::Icon icon) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    showWindowBox(box);
}

void MainWindow::showSelectableMessage(const QString& richText, const QString& title, QMessageBox::Icon icon) {
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The format is fixed before the text is set, so the markup is not left to automatic
    // detection. Callers must escape plain text that may contain markup characters.
    box.setTextFormat(Qt::RichText);
    box.setText(richText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    showWindowBox(box);
}

// Brings the page in line with a reported status and gives back the start button that the start
// and stop paths disabled.
void MainWindow::showDirectCaptureStatus(const StatsThreadInfo& info) {
    const NerivoAPIDiskDumpStatus& status = info.diskDumpStatus;
    QPushButton* button = ui_->capture_start_btn;
    button->setEnabled(true);
    if (status.running != 0) {
        button->setText(QStringLiteral("Stop Capture"));
        button->setIcon(QIcon(QStringLiteral(":/images/stop_hand.png")));
    } else {
        button->setText(QStringLiteral("Start Capture"));
        button->setIcon(QIcon(QStringLiteral(":/nerivo_icons/play.png")));
    }
    // This asks for the disk dump status once per table row with a known device, so each status
    // shown here costs that many calls.
    slot_refresh_leds_capturing_table();
    ui_->capture_nfiles_label->setText(
        QString::asprintf("%llu Files", static_cast<unsigned long long>(status.filesWritten)));
    ui_->capture_nfiles_label->hide();
    ui_->captured_files_title_label->hide();
    ui_->capture_written_label->setText(byteSizeText(status.bytesWritten));
    QLabel* cache = ui_->capture_used_cache_label;
    cache->setText(byteSizeText(status.usedCache));
    // Starting from the standard palette removes the red again once the cache usage is no longer
    // high.
    QPalette palette = style()->standardPalette();
    if (status.highCacheUsage != 0) {
        palette = cache->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
    }
    cache->setPalette(palette);
    ui_->capture_dropped_label->setText(byteSizeText(status.bytesDropped));
    // Updated before the error prompt, so events handled while the prompt is open already see the
    // new state.
    capturing = status.running != 0;
    const uint32_t error = static_cast<uint32_t>(status.errorStatus);
    // An error is reported once until it changes or clears. Codes 0, 5, 5, 0, 5 prompt at the
    // first and the last 5, because the 0 between them resets lastCaptureError.
    if (error != 0 && error != lastCaptureError) {
        // Stored before the prompt opens, so a repeated status with the same code cannot open a
        // second one on top.
        lastCaptureError = error;
        Prompts::current().message(this, QMessageBox::Critical, QStringLiteral("Direct Capture"),
                                   QStringLiteral("There was an error during the direct capture process.\nPlease "
                                                  "check you have permission to write to the specified file and "
                                                  "disk is not full."),
                                   QMessageBox::Ok);
        return;
    }
    lastCaptureError = error;
}

void MainWindow::on_maxCacheSizeTrackBar_valueChanged(int value) {
    ui_->maxCacheSizeLabel->setText(bufferSizeText(value));
}

void MainWindow::slot_capture_limits_checkbox_changed(int state) { applyCaptureLimitsRule(state == kChecked); }

// Keeps the size and duration limits mutually exclusive: ticking one unticks and disables the
// other, and unticking it makes the other available again. Nothing happens while the general
// limits box is off.
void MainWindow::setOtherLimit(QCheckBox* other, QWidget* value, QWidget* unit, bool thisChecked) {
    if (!ui_->setFileLimitscheckBox->isChecked()) {
        return;
    }
    if (thisChecked) {
        // Unticking emits stateChanged, so the other box's slot calls back in here with
        // thisChecked false. That inner call only enables this side's widgets and unticks nothing,
        // so the chain ends there.
        other->setChecked(false);
    }
    for (QWidget* widget : {static_cast<QWidget*>(other), value, unit}) {
        widget->setEnabled(!thisChecked);
    }
}

void MainWindow::slot_capture_use_capture_duration_limit_checkbox_changed(int state) {
    setOtherLimit(ui_->useCaptureSizeLimitcheckBox, ui_->capture_size, ui_->sizeValuesSelectioncomboBox,
                  state == kChecked);
}

void MainWindow::slot_capture_use_capture_size_limit_checkbox_changed(int state) {
    setOtherLimit(ui_->useCaptureDurationLimitcheckBox, ui_->capture_duration, ui_->timeValuesSelectioncomboBox,
                  state == kChecked);
}

void MainWindow::slot_capture_stop_after_checkbox_changed(int state) {
    const bool on = state == kChecked;
    ui_->capture_loop->setEnabled(!on);
    ui_->capture_count_loop->setEnabled(!on);
    // The minimum has to drop to 0 before the value is set to 0, since a spin box clamps to its
    // range. Switching on raises a count of 0 to 1.
    ui_->capture_count->setMinimum(on ? 1 : 0);
    if (!on) {
        ui_->capture_count->setValue(0);
    }
    ui_->capture_count->setEnabled(on);
}

void MainWindow::slot_capture_loop_checkbox_changed(int state) { applyCaptureLoopRule(state == kChecked); }

void MainWindow::slot_capture_started_save_values() { saveCaptureSettings(); }

void MainWindow::slot_capture_table_multicheck_enable_cap() {
    QTableWidget* table = ui_->tableDevicesCapturingStatus;
    // The argument only picks which column's index is returned for a fully selected row; the size
    // is the number of such rows.
    const int selected = table->selectionModel()->selectedRows(1).size();
    const bool usable = selected >= 1 && selected <= kMaxDevicesCapturing;
    ui_->buttonMultipleCaptureStart->setEnabled(usable);
    ui_->buttonMultipleCaptureStop->setEnabled(usable);
    if (selected > kMaxDevicesCapturing) {
        // Clearing emits itemSelectionChanged and runs this slot again with no rows selected. That
        // inner call leaves both buttons disabled and shows no message.
        table->clearSelection();
        Prompts::current().message(
            this, QMessageBox::Warning, QString(),
            QStringLiteral("Maximum devices allowed at the same time: ") + QString::number(kMaxDevicesCapturing),
            QMessageBox::Ok);
    }
}

// Applies one command to the selected rows. A device that is not found or cannot be used is
// reported and the loop goes on, while an empty cell ends it with earlier rows already handled.
void MainWindow::slot_startstop_multiple_capture(const int& action) {
    if (action < 0) {
        qDebug("Not a valid command");
        MANAGER_LOG(tabLogger_.get(), LogError, "Multiple capture: Not a valid command");
        return;
    }
    const QModelIndexList rows = ui_->tableDevicesCapturingStatus->selectionModel()->selectedRows(1);
    // The whole selection is checked before the first start, so a file conflict leaves no device
    // started. A stop writes no file and skips the check.
    if (action == kStartCommand && sharedCaptureFile(rows)) {
        return;
    }
    for (const QModelIndex& row : rows) {
        const QTableWidgetItem* cell = ui_->tableDevicesCapturingStatus->item(row.row(), kCaptureTableMacColumn);
        if (cell == nullptr) {
            Prompts::current().message(this, QMessageBox::Warning, QString(),
                                       QStringLiteral("Empty cell at row : ") + QString::number(row.row()),
                                       QMessageBox::Ok);
            return;
        }
        const QString mac = cell->text();
        qDebug().noquote() << mac;
        MANAGER_LOG(tabLogger_.get(), LogDebug, "Got Mac at: %s", qUtf8Printable(mac));
        // The handle is looked up at the moment of use, because the table stores only the MAC
        // text.
        const int64_t handle = findDeviceHandleByMac(mac.toUtf8());
        if (handle == -1) {
            showMessage(QStringLiteral("Device not found: ") + mac, QString(), QMessageBox::Warning);
        } else if (startStopDeviceCapture(handle, action, mac) != 0) {
            showMessage(QStringLiteral("Unable to use device: ") + mac, QString(), QMessageBox::Warning);
        }
    }
}

// Returns true after reporting the first pair of rows whose derived file names are equal. Rows
// without a MAC cell are passed over here, as the caller's loop reports them.
bool MainWindow::sharedCaptureFile(const QModelIndexList& rows) {
    QMap<QString, QString> owners;  // file -> MAC text
    for (const QModelIndex& row : rows) {
        const QTableWidgetItem* cell = ui_->tableDevicesCapturingStatus->item(row.row(), kCaptureTableMacColumn);
        if (cell == nullptr) {
            continue;
        }
        const QString file = deviceCaptureFile(ui_->capture_filename->text(), cell->text());
        const auto owner = owners.constFind(file);
        if (owner != owners.constEnd()) {
            showMessage(QStringLiteral("Nerivo '%1' and Nerivo '%2' would write the same file:\n%3")
                            .arg(*owner, cell->text(), file),
                        QString(), QMessageBox::Warning);
            return true;
        }
        owners.insert(file, cell->text());
    }
    return false;
}

// Returns 0 when the command was sent or the device was already in the wanted state, and -1 when
// the arguments, the status call or the command are unusable. A 0 therefore does not prove that a
// capture has begun.
int MainWindow::startStopDeviceCapture(int64_t handle, int command, const QString& mac) {
    if (handle == -1 || mac.isEmpty()) {
        return -1;
    }
    NerivoAPIDiskDumpStatus status{};
    // The device is asked directly, since the member capturing holds only the last status shown on
    // the page and may belong to another device.
    if (NerivoAPIDiskDumpGetStatus(static_cast<uint32_t>(handle), &status) != 0) {
        return -1;
    }
    ui_->capture_start_btn->setEnabled(false);
    const QByteArray macText = mac.toUtf8();
    if (command == kStartCommand) {
        qDebug("Start cap called");
        MANAGER_LOG(tabLogger_.get(), LogNormal, "Start capture triggered");
        if (status.running != 0) {
            qDebug("Device is already capturing");
            showMessage(QStringLiteral("Nerivo '%1' is busy").arg(mac), QStringLiteral("Device Already Capturing"),
                        QMessageBox::Warning);
            MANAGER_LOG(tabLogger_.get(), LogNormal, " %s: Device is already capturing", macText.constData());
            return 0;
        }
        StatsThreadInfo request = StatsThreadInfo::forDevice(handle);
        // The file name is derived from the common name and this device's MAC, so several devices
        // can record at once. Each request gets its own path copy to be released.
        request.diskDumpConfig = captureConfig(deviceCaptureFile(ui_->capture_filename->text(), mac));
        emit signal_dd_set_config(request);
        emit signal_dd_start(request);
        return 0;
    }
    if (command == kStopCommand) {
        qDebug("stop cap called");
        MANAGER_LOG(tabLogger_.get(), LogNormal, "Stop Capture Called");
        if (status.running == 0) {
            qDebug("Device is already stopped");
            MANAGER_LOG(tabLogger_.get(), LogWarning, "Device is already stopped");
            return 0;
        }
        emit signal_dd_stop(StatsThreadInfo::forDevice(handle));
        return 0;
    }
    // Reached by a command other than start or stop, for example 2; the caller then reports the
    // device as unusable.
    return -1;
}

// Returns the first entry whose text matches exactly, including case, or -1. An entry with handle
// -1 is skipped even if its MAC matches, so a result other than -1 is a handle the selector holds.
int64_t MainWindow::findDeviceHandleByMac(const QByteArray& mac) const {
    const QString text = QString::fromUtf8(mac);
    for (int index = 0; index < deviceSelector->count(); ++index) {
        const NerivoDevice device = deviceSelector->deviceAt(index);
        if (device.handle != -1 && device.mac == text) {
            return device.handle;
        }
    }
    return -1;
}

void MainWindow::slot_capture_browse() {
    // One capability bit decides both the filter offered and whether the file extension is
    // enforced below.
    const bool diskDump = (NerivoAPIGetDeviceCapabilities(currentDeviceType) & 0x8000) != 0;
    const QString filter = diskDump ? QStringLiteral("PCAP-NG Capture File (*.pcapng)") : QString();
    const QString folder = QFileInfo(ui_->capture_filename->text()).absolutePath();
    QString name = Prompts::current().saveFileName(this, QStringLiteral("Output Capture File"), folder, filter);
    qDebug("Selected filter : %s\n", filter.toLocal8Bit().constData());
    // A cancelled dialog gives an empty name, and the page and the stored setting stay as they
    // were.
    if (name.isEmpty()) {
        return;
    }
    // The directory is tested rather than the file, which may not exist yet.
    if (!QFileInfo(QFileInfo(name).absolutePath()).isWritable()) {
        showMessage(QStringLiteral("You must have write permission to the output directory"), QString(),
                    QMessageBox::Warning);
        return;
    }
    // The name trace becomes trace.pcapng, while TRACE.PCAPNG is kept because the comparison
    // ignores case.
    if (diskDump && !name.endsWith(QLatin1String(".pcapng"), Qt::CaseInsensitive)) {
        name += QStringLiteral(".pcapng");
    }
    ui_->capture_filename->setText(name);
    // The store gets the absolute path, so its meaning does not depend on the working directory of
    // a later run.
    writeDirectCaptureFile(*settings_, QFileInfo(name).absoluteFilePath());
}

void MainWindow::slot_refresh_devices_capturing_table() {
    QTableWidget* table = ui_->tableDevicesCapturingStatus;
    // Sorting would move a row while its cells go in.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    // Removing the rows also deletes their items and lights and drops the selection, so the table
    // is rebuilt from the selector alone.
    table->setRowCount(0);
    for (int index = 0; index < deviceSelector->count(); ++index) {
        const NerivoDevice device = deviceSelector->deviceAt(index);
        if (device.mac.size() != kMacTextLength) {
            continue;
        }
        // The row comes from the table and not from index, because skipped entries would leave
        // gaps: if the second of three is skipped, the third goes into row 1.
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, centredItem(device.alias));
        table->setItem(row, 1, centredItem(QString::fromLatin1(deviceTypeModelName(device.type))));
        table->setItem(row, kCaptureTableMacColumn, centredItem(device.mac));
        table->setCellWidget(row, kLightColumn, captureLight(device.handle));
    }
    // Restoring the earlier setting sorts the filled table at once if sorting was on.
    table->setSortingEnabled(sorting);
}

// Replaces only the lights, so rows and selection survive a status update. Rows whose device is no
// longer found keep the light they had.
void MainWindow::slot_refresh_leds_capturing_table() {
    MANAGER_LOG(tabLogger_.get(), LogDebug, "Refreshing leds capture status");
    QTableWidget* table = ui_->tableDevicesCapturingStatus;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* cell = table->item(row, kCaptureTableMacColumn);
        if (cell == nullptr || cell->text().isEmpty()) {
            continue;
        }
        const int64_t handle = findDeviceHandleByMac(cell->text().toUtf8());
        if (handle == -1) {
            continue;
        }
        // The table owns its cell widgets and deletes the previous light when a new one is set, so
        // no pointer to a light may be kept.
        table->setCellWidget(row, kLightColumn, captureLight(handle));
    }
}

// The rules that tie the capture limit widgets together; the capture slots
// and the store's loading apply them.
void MainWindow::applyCaptureLimitsRule(bool limited) {
    // Only the enabled state follows the general box. The ticks of the individual limits are kept
    // and come back into use when it is switched on again.
    const QList<QWidget*> limitWidgets = {
        ui_->useCaptureDurationLimitcheckBox, ui_->useCaptureSizeLimitcheckBox, ui_->capture_duration,
        ui_->capture_size, ui_->timeValuesSelectioncomboBox, ui_->sizeValuesSelectioncomboBox,
        ui_->stopCaptureAfterFilesCheckbox, ui_->capture_count};
    for (QWidget* widget : limitWidgets) {
        widget->setEnabled(limited);
    }
    if (!limited) {
        ui_->capture_count->setValue(0);
    }
}

// Has the effect of ticking the duration box without needing its signal, which a box that is
// already ticked would not emit. The general limits box must be ticked first, or the call does
// nothing.
void MainWindow::applyDurationLimitRule() {
    setOtherLimit(ui_->useCaptureSizeLimitcheckBox, ui_->capture_size, ui_->sizeValuesSelectioncomboBox, true);
}

void MainWindow::applySizeLimitRule() {
    setOtherLimit(ui_->useCaptureDurationLimitcheckBox, ui_->capture_duration, ui_->timeValuesSelectioncomboBox, true);
}

void MainWindow::applyCaptureLoopRule(bool loop) {
    if (!loop) {
        ui_->stopCaptureAfterFilesCheckbox->setEnabled(true);
        ui_->capture_count->setEnabled(true);
        // Without a ring a count of 0 is allowed again; the current value is not changed.
        ui_->capture_count_loop->setMinimum(0);
        return;
    }
    // A ring always has a file count and one file limit.
    ui_->setFileLimitscheckBox->setChecked(true);
    // A size limit already chosen is kept and only raised to 1 if it was 0; a value of 20 stays
    // 20. The duration is looked at only when size is not ticked.
    if (ui_->useCaptureSizeLimitcheckBox->isChecked()) {
        ui_->capture_size->setValue(std::max(ui_->capture_size->value(), 1));
    } else if (ui_->useCaptureDurationLimitcheckBox->isChecked()) {
        ui_->capture_duration->setValue(std::max(ui_->capture_duration->value(), 1));
    } else {
        // With neither limit ticked, duration is the default. Ticking it runs its slot, which
        // disables the size widgets, and that works only because the general box was ticked above.
        ui_->useCaptureDurationLimitcheckBox->setChecked(true);
        ui_->capture_duration->setValue(std::max(ui_->capture_duration->value(), 1));
    }
    ui_->capture_count_loop->setValue(std::max(ui_->capture_count_loop->value(), 1));
    ui_->capture_count_loop->setMinimum(1);
    ui_->capture_duration->setMinimum(1);
    // A ring counts its files with capture_count_loop, so the stop-after pair is locked until the
    // ring is switched off.
    ui_->stopCaptureAfterFilesCheckbox->setEnabled(false);
    ui_->capture_count->setEnabled(false);
}
