// The window's life: construction in its fixed order, the statistics tick
// and the destruction that stops the requests before the worker and the
// worker before the widgets.

#include "window/mainwindow.h"

#include "core/manager_log_file.h"
#include "device/statsthread.h"
#include "log/tablogger.h"
#include "suite/ambrelmonitor.h"
#include "settings/capture_settings.h"
#include "settings/settings_store.h"
#include "ui/resources.h"
#include "ui_mainwindow.h"
#include "widgets/devicecombobox.h"

#include <QCoreApplication>
#include <QIcon>
#include <QSettings>
#include <QTimer>

namespace {

constexpr int kStatisticsIntervalMs = 1000;
constexpr int kFeaturesDelayMs = 1000;

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui_MainWindow>()) {
    // Step 1 above: the form object, the empty catalogue and page lists.
    loadManagerResources();
    // Step 2: the widget tree, the form's connections, the by-name slots.
    ui_->setupUi(this);
    // Step 3: seconds per chart point, by the resolution drop-down's entry.
    chartPeriods = {1, 6, 60, 360};

    // Step 4.
    setWindowTitle(QStringLiteral("Ambrel Manager - 2019.03.25"));
    setWindowIcon(QIcon(QStringLiteral(":/ambrel_icons/Ambrel.png")));
    // Step 5.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorn"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrel Manager"));
    // Step 6.
    settings_ = openSettingsStore();
    // Step 7: without a catalogue no update is offered; flashing a chosen
    // image still works.
    const bool catalogueRead = loadFirmwareCatalogue(firmwareCatalogue);

    // Step 8: the worker's thread starts here.
    worker_ = std::make_unique<StatsThread>();
    // Step 9.
    tabLogger_ = std::make_unique<TabLogger>(this, ui_->log_ambrel_txt, ui_->log_source_manager_checkbox,
                                             ui_->log_source_dashb_checkbox, ui_->log_source_dbdd_checkbox,
                                             ui_->log_source_capmach_checkbox, ui_->log_level_selection_combobox,
                                             ui_->clearLog_button, ui_->exportLog_button);
    // Step 10: a private log file; without one, lines still reach the view
    // and standard output.
    tabLogger_->setFile(openManagerLogFile());
    // Step 11.
    suiteMonitor_ = std::make_unique<AmbrelMonitor>(this, tabLogger_.get());
    // Step 12.
    tabLogger_->setLevel(LogNormal);
    if (!catalogueRead) {
        MANAGER_LOG(tabLogger_.get(), LogDebug, "No firmware catalogue in %s: no update is offered",
                    qUtf8Printable(firmwareFolder()));
    }
    // Steps 13 and 14.
    statsTimer_ = std::make_unique<QTimer>(this);
    statsTimer_->setInterval(kStatisticsIntervalMs);
    featuresTimer_ = std::make_unique<QTimer>(this);
    featuresTimer_->setSingleShot(true);
    featuresTimer_->setInterval(kFeaturesDelayMs);
    // Step 15: the Power over Ethernet group shows only for a device that has
    // it, the firmware selection only for one that offers a choice.
    ui_->groupBox_14->hide();
    ui_->FirmwareSelection->hide();
    ui_->OSXWarning->hide();

    // Step 16: connections 1 to 47. Rows 32 to 46 (capture page) come with
    // their page, rows 40 and 41 (suite folders) right after them.
    connect(statsTimer_.get(), SIGNAL(timeout()), this, SLOT(updateStats()));
    connect(featuresTimer_.get(), SIGNAL(timeout()), this, SLOT(userChangedFeatures()));
    connect(ui_->network_default_button, SIGNAL(clicked()), this, SLOT(slot_load_network_default()));
    connectWorker();
    connectSuitePage();
    connect(ui_->FirmwareSelectionBT, SIGNAL(clicked()), this, SLOT(slot_set_fw()));

    // Step 17: the device state. The capture, suite, features and statistics
    // display state come with their pages.
    updateRunning = false;
    currentFeatures = NerivoAPIDeviceFeatures{};
    currentPortsSpeed = NerivoAPIPortsSpeed{};
    currentHandle = -1;
    // Steps 18 to 20: gauges, charts, statistics tables' ports.
    setUpGauges();
    setUpCharts();
    setUpTimingChart();
    graphs_display();
    ui_->tableWidget->setPort(0);
    ui_->tableWidget_2->setPort(1);
    // Step 21: the counter panels, connection 48.
    setUpCounterPanels();
    // Step 22: connections 49 to 57; every edit of the pattern offers to send it.
    connect(ui_->filterCtrl, SIGNAL(signal_filterChanged()), this, SLOT(slot_filterChanged()));
    connect(this, SIGNAL(signal_get_simplefilter(StatsThreadInfo)), worker_.get(),
            SLOT(slot_get_simple_filter(StatsThreadInfo)));
    connect(this, SIGNAL(signal_get_dpifilter(StatsThreadInfo)), worker_.get(),
            SLOT(slot_get_DPI_filter(StatsThreadInfo)));
    connect(this, SIGNAL(signal_set_simplefilter(StatsThreadInfo)), worker_.get(),
            SLOT(slot_set_simple_filter(StatsThreadInfo)));
    connect(this, SIGNAL(signal_set_dpifilter(StatsThreadInfo)), worker_.get(),
            SLOT(slot_set_DPI_filter(StatsThreadInfo)));
    connect(this, SIGNAL(signal_save_simplefilter(StatsThreadInfo)), worker_.get(),
            SLOT(slot_save_simple_filter(StatsThreadInfo)));
    connect(this, SIGNAL(signal_save_dpifilter(StatsThreadInfo)), worker_.get(),
            SLOT(slot_save_DPI_filter(StatsThreadInfo)));
    connect(worker_.get(), SIGNAL(signal_simple_filter(StatsThreadInfo)), this,
            SLOT(slot_simpleFilterReceived(StatsThreadInfo)));
    connect(worker_.get(), SIGNAL(signal_DPI_filter(StatsThreadInfo)), this,
            SLOT(slot_DPIFilterReceived(StatsThreadInfo)));
    // Step 23: the device selector, connections 58 and 59.
    setUpDeviceSelector();
    // Step 24.
    setUpStatisticsTables();
    // Step 25: the capture buffer slider and capture file (capture page), the
    // stored capture values, the suite's heap sizes and mode icons.
    setupCapturePage();
    connectSuiteFolders();
    loadCaptureSettings();
    fillHeapSizeCombo();
    initSuiteIcons();
    // The form's fixed sizes were drawn for another font.
    fitTextsToFont();

    // Step 26.
    recordPages();
    // Step 27.
    enableByCapabilities(false);
    updateTabs(0);
    slot_ambrel_update_greybullets();
    ui_->AmbrelAccessWebButton->setEnabled(false);

    // Step 28: devices already connected arrive from here on, through the
    // same queued path as later ones.
    worker_->initialize();
    // Step 29.
    statsTimer_->start();
    // Step 30.
    suiteMonitor_->ui = ui_.get();
    // Step 31.
    ui_->tabWidget->setCurrentWidget(ui_->ambrel_tab);
}

MainWindow::~MainWindow() {
    // The statuses of the suite's shutdown reach no one.
    disconnect(suiteMonitor_.get(), &AmbrelMonitor::StatusChanged, this, nullptr);
    featuresTimer_->stop();
    statsTimer_->stop();
    // Stops the worker's thread, then the library: no callback afterwards.
    worker_.reset();
    featuresTimer_.reset();
    statsTimer_.reset();
    settings_.reset();  // writes back pending settings
    // The monitor reads the form only to start a child: never once it is gone.
    suiteMonitor_->ui = nullptr;
    ui_.reset();
    // Then the suite monitor, the page lists, the catalogue and last the log
    // panel, which closes the log file.
    suiteMonitor_.reset();
    pageTitles_.clear();
    pages_.clear();
    firmwareCatalogue.clear();
    tabLogger_.reset();
}

void MainWindow::connectWorker() {
    StatsThread* worker = worker_.get();
    // Rows 4 to 14: requests, queued to the worker's thread.
    connect(this, SIGNAL(signal_get_features(StatsThreadInfo)), worker, SLOT(slot_get_features(StatsThreadInfo)));
    connect(this, SIGNAL(signal_get_iface_status(StatsThreadInfo)), worker,
            SLOT(slot_get_iface_status(StatsThreadInfo)));
    connect(this, SIGNAL(signal_set_features(StatsThreadInfo)), worker, SLOT(slot_set_features(StatsThreadInfo)));
    connect(this, SIGNAL(signal_save_features(StatsThreadInfo)), worker, SLOT(slot_save_features(StatsThreadInfo)));
    connect(this, SIGNAL(signal_restart_device(StatsThreadInfo)), worker,
            SLOT(slot_restart_device(StatsThreadInfo)));
    connect(this, SIGNAL(signal_start_update(StatsThreadInfo)), worker, SLOT(slot_update_start(StatsThreadInfo)));
    connect(this, SIGNAL(signal_dd_set_config(StatsThreadInfo)), worker, SLOT(slot_dd_set_config(StatsThreadInfo)));
    connect(this, SIGNAL(signal_dd_start(StatsThreadInfo)), worker, SLOT(slot_dd_start(StatsThreadInfo)));
    connect(this, SIGNAL(signal_dd_stop(StatsThreadInfo)), worker, SLOT(slot_dd_stop(StatsThreadInfo)));
    connect(this, SIGNAL(signal_timing_resync(StatsThreadInfo)), worker, SLOT(slot_timing_resync(StatsThreadInfo)));
    connect(this, SIGNAL(signal_set_v2counterconfig(StatsThreadInfo)), worker,
            SLOT(slot_set_v2counterconfig(StatsThreadInfo)));
    connect(this, SIGNAL(signal_set_hw_firmware(StatsThreadInfo)), worker,
            SLOT(slot_set_hw_firmware(StatsThreadInfo)));
    // Rows 15 to 21: answers, queued back to the GUI thread.
    connect(worker, SIGNAL(signal_add_iface(StatsThreadInfo)), this, SLOT(addIface(StatsThreadInfo)));
    connect(worker, SIGNAL(signal_del_iface(StatsThreadInfo)), this, SLOT(delIface(StatsThreadInfo)));
    connect(worker, SIGNAL(signal_status(StatsThreadInfo)), this, SLOT(statusUpdate(StatsThreadInfo)));
    connect(worker, SIGNAL(signal_update_progress(StatsThreadInfo)), this, SLOT(updateProgress(StatsThreadInfo)));
    connect(worker, SIGNAL(signal_update_status(StatsThreadInfo)), this, SLOT(updateFinished(StatsThreadInfo)));
    connect(worker, SIGNAL(signal_features(StatsThreadInfo)), this, SLOT(featuresUpdate(StatsThreadInfo)));
    connect(worker, SIGNAL(signal_sntp_failed(QString)), this, SLOT(slot_sntp_failed(QString)));
    connect(worker, SIGNAL(signal_features_saved(StatsThreadInfo, int)), this,
            SLOT(slot_features_saved(StatsThreadInfo, int)));
    connect(worker, SIGNAL(signal_hw_firmware_set(StatsThreadInfo, int)), this,
            SLOT(slot_hw_firmware_set(StatsThreadInfo, int)));
}

void MainWindow::setUpDeviceSelector() {
    // The tool bar owns it.
    deviceSelector = new DeviceComboBox(ui_->toolBar);
    deviceSelector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    deviceSelector->setWhatsThis(QStringLiteral("Right Click to give the Device an Alias"));
    ui_->menuBar->hide();
    ui_->toolBar->addWidget(deviceSelector);
    ui_->toolBar->setMinimumSize(width(), 20);
    ui_->toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    deviceSelector->show();
    deviceSelector->addItem(QStringLiteral("No device connected"));
    deviceSelector->setEnabled(false);
    connect(deviceSelector, SIGNAL(currentIndexChanged(int)), this, SLOT(changeDevice(int)));
    connect(deviceSelector, SIGNAL(FriendlyNameChanged(NerivoDevice)), this,
            SLOT(slot_device_friendly_name_changed(NerivoDevice)));
}

void MainWindow::recordPages() {
    for (int index = 0; index < ui_->tabWidget->count(); ++index) {
        pages_.append(ui_->tabWidget->widget(index));
        pageTitles_.append(ui_->tabWidget->tabText(index));
    }
}

void MainWindow::updateStats() {
    if (currentHandle == -1 || updateRunning) {
        return;
    }
    emit signal_get_iface_status(StatsThreadInfo::forDevice(currentHandle));
}

void MainWindow::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }
