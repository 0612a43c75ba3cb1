// Which pages and device widgets the current device's capabilities offer.

#include "window/mainwindow.h"

#include "device/capability_bits.h"
#include "log/tablogger.h"
#include "ui/square_icon.h"
#include "ui_mainwindow.h"
#include "utils/text_fit.h"

#include <QDebug>
#include <QHeaderView>
#include <QIcon>

namespace {

// Offers the pages and device widgets that the current device type's capability bits allow.
// updateTabs builds a table of PagePlacement rows, empties the tab widget, adds back the rows
// marked shown and returns to the page title that was open before. enableByCapabilities joins the
// same bits with its caller's flag, updateRunning and the inline mode, and hands the features page
// to enableFeaturePageWidgets. The pages and the widgets on them are decided separately, so a
// rebuild of the tabs enables nothing by itself.
struct PagePlacement {
    QWidget* page;
    bool shown;
    const char* icon;
};

}  // namespace

// Asked of the library at each call, so a new currentDeviceType takes effect without a stored copy
// to refresh.
NerivoAPICapabilities MainWindow::currentCapabilities() const {
    return NerivoAPIGetDeviceCapabilities(currentDeviceType);
}

void MainWindow::updateTabs(int capabilities) {
    const auto has = [capabilities](NerivoAPICapabilities bit) { return (capabilities & bit) != 0; };
    // Read before clear(), which leaves no current tab to ask.
    const QString remembered = ui_->tabWidget->tabText(ui_->tabWidget->currentIndex());
    MANAGER_LOG(tabLogger_.get(), LogDebug, "Current tab: %s", qUtf8Printable(remembered));

    // Row order is tab order. The SFP page wins over the network ports page: a device with both
    // SfpPorts and SpanMode gets sfpTab alone. Three rows are shown for every device, so the tab
    // bar never ends up empty.
    const PagePlacement placements[] = {
        {ui_->countersTab, has(capability::PortStatistics), ":/images/counters.png"},
        {ui_->chartsTab, has(capability::PortStatistics), ":/images/charts.png"},
        {ui_->LogTab, has(capability::PortStatistics), ":/images/logs.png"},
        {ui_->countersTab_2, has(capability::ConfigurableCounters), ":/images/counters.png"},
        {ui_->sfpTab, has(capability::SfpPorts), ":/images/connected.png"},
        {ui_->networkPortsTab, !has(capability::SfpPorts) && has(capability::SpanMode), ":/images/incoming.png"},
        {ui_->filtersTab, has(capability::Filters), ":/images/filters.png"},
        {ui_->timingTab, has(capability::Timing), ":/images/watch.png"},
        {ui_->featuresTab, true, ":/nerivo_icons/NerivoIco.png"},
        {ui_->captureTab, has(capability::Settings), ":/images/shark.png"},
        {ui_->ambrel_tab, true, ":/ambrel_icons/blue_eye.png"},
        {ui_->tab_log_ambrel, true, ":/images/logs.png"},
    };
    // clear() takes the pages out without deleting them, so the pointers in placements can be
    // added again.
    ui_->tabWidget->clear();
    for (const PagePlacement& placement : placements) {
        if (placement.shown) {
            // The suite's eye is drawn small in a tall picture made for boxes.
            const QString icon = QString::fromLatin1(placement.icon);
            // The title is found by the page's position in pages_, so pageTitles_ has to keep the
            // same order.
            ui_->tabWidget->addTab(placement.page, placement.page == ui_->ambrel_tab ? squareIcon(icon) : QIcon(icon),
                                   pageTitles_.value(pages_.indexOf(placement.page)));
        }
    }
    prepareCaptureDevicesTable();
    // The suite's settings at the heights the pages now leave them.
    showToolBoxPagesWhole(ui_->settingsToolBox);

    // The first page of that title: both counter pages share one.
    for (int index = 0; index < ui_->tabWidget->count(); ++index) {
        if (ui_->tabWidget->tabText(index) == remembered) {
            ui_->tabWidget->setCurrentIndex(index);
            qDebug().noquote() << "Setting current tab to: " + remembered;
            MANAGER_LOG(tabLogger_.get(), LogDebug, "Setting current tab to: %s", qUtf8Printable(remembered));
            return;
        }
    }
    // Reached when the remembered page is not offered for this device.
    ui_->tabWidget->setCurrentIndex(0);
}

// The flag can only narrow: passing true enables nothing while updateRunning is set. That is why
// updateFinished clears updateRunning before it calls this with true.
void MainWindow::enableByCapabilities(bool enable) {
    const NerivoAPICapabilities capabilities = currentCapabilities();
    const auto has = [capabilities](NerivoAPICapabilities bit) { return (capabilities & bit) != 0; };
    const bool on = enable && !updateRunning;
    const bool settings = has(capability::Settings) && on;
    const bool ports = has(capability::SpanMode) && on;
    // Port B's boxes also need InlineMode 0; in any other mode port A's stay usable and port B's
    // are disabled.
    const bool portB = ports && currentFeatures.InlineMode == 0;

    // Save buttons are enabled by a change of the user, never here.
    if (!settings) {
        for (QWidget* button : QList<QWidget*>{ui_->features_save_btn2, ui_->features_save_btn3}) {
            button->setEnabled(false);
        }
    }
    enableFeaturePageWidgets(on, settings, capabilities);

    const bool loopback = has(capability::Loopback) && currentFeatures.InlineMode == 0 && on;
    ui_->loopbackCheckBox->setEnabled(loopback);
    ui_->loopbackCheckBox2->setEnabled(loopback);

    const QList<QWidget*> spanWidgets = {ui_->network_default_button, ui_->spanModeCheckbox, ui_->spanModeCheckbox2,
                                         ui_->portA100F, ui_->portA10F, ui_->portA100H, ui_->portA10H, ui_->portAAN};
    for (QWidget* widget : spanWidgets) {
        widget->setEnabled(ports);
    }
    for (QCheckBox* box : {ui_->portA1000F, ui_->portAAPause, ui_->portASPause, ui_->portAForceMS, ui_->portAMaster}) {
        // With portAAN unchecked these stay disabled even when ports is true. Its state is read at
        // this moment, so it must be up to date before the call.
        box->setEnabled(ports && ui_->portAAN->isChecked());
    }
    for (QCheckBox* box : {ui_->portB100F, ui_->portB10F, ui_->portB100H, ui_->portB10H, ui_->portBAN}) {
        box->setEnabled(portB);
    }
    for (QCheckBox* box : {ui_->portB1000F, ui_->portBAPause, ui_->portBSPause, ui_->portBForceMS, ui_->portBMaster}) {
        box->setEnabled(portB && ui_->portBAN->isChecked());
    }
    // Depends on the capability alone, so the box does not vanish while an update runs.
    ui_->groupBox_14->setVisible(has(capability::PowerOverEthernet));
}

// The settings flag already includes on; on is passed separately for the widgets that do not need
// the Settings capability.
void MainWindow::enableFeaturePageWidgets(bool on, bool settings, NerivoAPICapabilities capabilities) {
    if (!settings) {
        for (QWidget* button : QList<QWidget*>{ui_->features_save_btn, ui_->TimingSave}) {
            button->setEnabled(false);
        }
    }
    const QList<QWidget*> settingsWidgets = {
        ui_->features_disable_porta_check, ui_->features_disable_portb_check, ui_->features_keep_crc_check,
        ui_->features_packet_slicing_check, ui_->features_transmit_crc_check, ui_->capture_start_btn,
        ui_->features_timestamps_check};
    for (QWidget* widget : settingsWidgets) {
        widget->setEnabled(settings);
    }
    // Only takes the field away; with the bit present and on true, the field keeps the state it
    // had.
    if (!(capabilities & capability::SlicingLength) || !on) {
        ui_->features_packet_slicing_length->setEnabled(false);
        ui_->features_packet_slicing_length->hide();
    }
    ui_->progressBar->setMaximum(100);
    ui_->restart_device_btn->setEnabled(on);
    // updateRunning is one flag for all devices, so flashing one device disables this button for
    // whichever device is selected.
    ui_->features_flash_btn->setEnabled((capabilities & capability::FirmwareFile) && on);
}

void MainWindow::prepareCaptureDevicesTable() {
    ui_->groupBox_activeDevices->show();
    QTableWidget* table = ui_->tableDevicesCapturingStatus;
    // Applies to all columns, so it has to precede the MAC column's own mode or it would overwrite
    // it.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A MAC address is the longest text and is never cut; the rest share.
    table->horizontalHeader()->setSectionResizeMode(kCaptureTableMacColumn, QHeaderView::ResizeToContents);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Together with SelectRows, a plain click toggles a whole row, so several devices can be
    // picked without a modifier key.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
}
