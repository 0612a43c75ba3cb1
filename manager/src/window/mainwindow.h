#pragma once

// The manager's one top-level window. Its constructor creates every
// long-lived object of the manager in a fixed order and wires them; from then
// on everything is event-driven: device arrivals, the one-second statistics
// tick, the user's actions and the device worker's answers.
//
// The slots of each page live in the file of their concern
// (mainwindow_<concern>.cpp); those of pages not built yet do nothing.

#include "device/nerivodevice.h"
#include "device/statsthreadinfo.h"
#include "status/statistics_sample.h"
#include "suite/ambrelmonitor.h"
#include "window/firmware_catalogue.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QModelIndexList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

class CounterV2Control;
class DeviceComboBox;
class QCheckBox;
class QCloseEvent;
class QLineEdit;
class QResizeEvent;
class QSettings;
class QTimer;
class StatsThread;
class TabLogger;
class Ui_MainWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui_MainWindow* form() const { return ui_.get(); }
    StatsThread* deviceWorker() const { return worker_.get(); }
    QTimer* featuresTimer() const { return featuresTimer_.get(); }
    TabLogger* logPanel() const { return tabLogger_.get(); }
    AmbrelMonitor* suiteMonitor() const { return suiteMonitor_.get(); }
    // Why the window is about to close, for the log line of its end; without
    // one, the user or the window system closed it.
    void setEndCause(const QString& cause);
    QTimer* statisticsTimer() const { return statsTimer_.get(); }
    const QList<QWidget*>& pages() const { return pages_; }
    const QStringList& pageTitles() const { return pageTitles_; }

    // The device selected in the tool bar (-1: none) and its type; every
    // request carries the handle, every answer is compared with it.
    int64_t currentHandle = -1;
    NerivoAPIDeviceType currentDeviceType = 0;
    // True while a firmware update started here is in flight: no status
    // requests meanwhile, every device widget disabled.
    bool updateRunning = false;
    // The devices whose update was started here and has not reported its
    // result (a result of one of them ends it, whichever device is
    // selected), each as the selector named it when its update began: the
    // result names the device even when it is gone by then.
    QHash<int64_t, QString> updatingDevices;
    // Updating devices that were unplugged before their result came: the
    // result then says so, and no device is offered an update until it has
    // been shown and closed.
    QSet<int64_t> removedDuringUpdate;
    // Update results on screen, and the offers that wait for them to close.
    int updateResultsShown = 0;
    QList<StatsThreadInfo> deferredOffers;
    // The tool bar's selector; each item's data is a NerivoDevice.
    DeviceComboBox* deviceSelector = nullptr;

    FirmwareCatalogue firmwareCatalogue;

    // The device's settings as last read, overwritten by the widgets on each
    // change; fields no widget gives go back to the device as they were read.
    // Its InlineMode decides which port widgets may be used.
    NerivoAPIDeviceFeatures currentFeatures{};
    // The port speeds last read: a device without port control gets them
    // back unchanged with every settings write.
    NerivoAPIPortsSpeed currentPortsSpeed{};

    // The selected device's disk dump as last reported, and the error code
    // last reported (a box shows once per distinct non-zero code).
    bool capturing = false;
    uint32_t lastCaptureError = 0;

    // The manager's modal message box with one Ok button.
    void showMessage(const QString& text, const QString& title, QMessageBox::Icon icon);
    // The same with rich text the user may select with the mouse and copy
    // (an address to open by hand).
    void showSelectableMessage(const QString& richText, const QString& title, QMessageBox::Icon icon);
    // A status record of the selected device that can capture to disk.
    void showDirectCaptureStatus(const StatsThreadInfo& info);
    // Starts (command 0) or stops (1) one device's disk dump with the page's
    // values: 0 when handled, -1 when the device cannot be used.
    int startStopDeviceCapture(int64_t handle, int command, const QString& mac);
    // The first listed device with this MAC text, or -1.
    int64_t findDeviceHandleByMac(const QByteArray& mac) const;

    // The pages a device of these capabilities offers, in their fixed order;
    // the page whose title was current stays current.
    void updateTabs(int capabilities);
    // Enables the device widgets the current device's capabilities allow;
    // all off when enable is false or an update runs.
    void enableByCapabilities(bool enable);
    void showDeviceInformation(StatsThreadInfo info);
    void showSfpStatus(StatsThreadInfo info);

    // The stored friendly name, "Nerivo" when none, "Bad MAC address" for a
    // MAC text of another length than 17.
    QString deviceAlias(NerivoDevice device);
    void loadCaptureSettings();
    void saveCaptureSettings();

    // What the status of the current device feeds, each in its page's file.
    void showCounterV2Values(StatsThreadInfo info);
    void loadCounterV2Configs(NerivoDevice device);
    void saveCounterV2Config(NerivoDevice device);
    // Refused with a message when the path does not fit the request.
    void startFirmwareUpdate(int64_t handle, QString imagePath);

    // Statistics display state (mainwindow_statistics.cpp and its
    // neighbours). lastSample.time_ms 0: no sample since the last reset.
    static constexpr int kChartResolutions = 4;
    StatisticsSample lastSample{};
    uint64_t previousSampleTime = 0;
    bool resetPortAPending = true;
    bool resetPortBPending = true;
    uint64_t averageStartA = 0;
    uint64_t averageStartB = 0;
    double averageBandwidthA = 0;
    double averageBandwidthB = 0;
    uint64_t crcErrorBaseA = 0;
    uint64_t crcErrorBaseB = 0;
    uint64_t crcPacketBaseA = 0;
    uint64_t crcPacketBaseB = 0;
    StatisticsSample alarmBaseline{};
    bool alarmBaselinePending = true;
    std::array<StatisticsSample, kChartResolutions> chartBaselines{};
    bool chartBaselinesPending = true;
    std::array<int, kChartResolutions> chartCountdown{};
    // Samples (seconds) per chart point, by the resolution drop-down's entry.
    std::array<int, kChartResolutions> chartPeriods{};
    std::array<uint64_t, 2> mdiCrossoverTotals{};
    // Whether "Link Up" was the last link line of the bandwidth log; one for
    // the whole program, whichever device wrote it.
    static inline bool linkUpLogged = false;

    // One status record of the current device with port statistics.
    void showStatistics(StatsThreadInfo info);

    // The suite page (mainwindow_suite.cpp). True from a start until the
    // monitor reports the whole suite stopped.
    bool ambrelRunning = false;
    // True for a writable file; otherwise a box, and the modes that need
    // the file are disabled until the end of the next run.
    bool checkConfigFile(QString path);
    // The capture server's port from its configuration, free to listen on.
    bool checkCorvanePort();
    // The dashboard's port from its configuration, free to listen on.
    bool checkDashboardPort();
    bool isDashboardHttps();
    bool isRedisServerRunning();
    // The editor of one configuration file, modal; always true.
    bool editConfigFile(const QString& path);
    void fillHeapSizeCombo();
    void initSuiteIcons();
    // Every check before a start, with its boxes: the selected mode's
    // command when the suite may start.
    std::optional<AmbrelMonitor::ambrelmonitor_command> suiteStartCommand();

signals:
    void signal_get_features(StatsThreadInfo info);
    void signal_get_iface_status(StatsThreadInfo info);
    void signal_set_features(StatsThreadInfo info);
    void signal_save_features(StatsThreadInfo info);
    void signal_restart_device(StatsThreadInfo info);
    void signal_start_update(StatsThreadInfo info);
    void signal_dd_set_config(StatsThreadInfo info);
    void signal_dd_start(StatsThreadInfo info);
    void signal_dd_stop(StatsThreadInfo info);
    void signal_timing_resync(StatsThreadInfo info);
    void signal_set_v2counterconfig(StatsThreadInfo info);
    void signal_set_simplefilter(StatsThreadInfo info);
    void signal_save_simplefilter(StatsThreadInfo info);
    void signal_get_simplefilter(StatsThreadInfo info);
    void signal_set_dpifilter(StatsThreadInfo info);
    void signal_save_dpifilter(StatsThreadInfo info);
    void signal_get_dpifilter(StatsThreadInfo info);
    // Read, choose and save the hardware firmware in one worker request.
    void signal_set_hw_firmware(StatsThreadInfo info);

public slots:
    // The statistics tick.
    void updateStats();

    // Devices (mainwindow_devices.cpp).
    void addIface(StatsThreadInfo info);
    void delIface(StatsThreadInfo info);
    void statusUpdate(StatsThreadInfo info);
    void changeDevice(int index);

    // Settings store (mainwindow_settings.cpp).
    void slot_device_friendly_name_changed(NerivoDevice device);

    // Statistics and charts (mainwindow_statistics.cpp).
    void counters_reset();
    void counters_resetA();
    void counters_resetB();
    void graphs_display();
    void graphs_clear();
    void droppedUpdate(StatsThreadInfo info);
    void resetAll(bool resetLog);

    // Features and ports (mainwindow_features.cpp).
    void userChangedFeatures();
    void userSaveFeatures();
    void featuresUpdate(StatsThreadInfo info);
    void slot_load_network_default();
    void slot_restart_device();
    void slot_features_saved(StatsThreadInfo info, int result);
    void slot_hw_firmware_set(StatsThreadInfo info, int result);

    // Timing (mainwindow_timing.cpp).
    void timingPPSDelayChanged(int value);
    void slot_timing_graph_reset();
    void slot_sntp_failed(QString text);
    void timingStatusUpdate(StatsThreadInfo info);

    // Firmware (mainwindow_firmware.cpp).
    void userStartUpdate();
    void slot_SelectFirmware();
    void slot_set_fw();
    void updateProgress(StatsThreadInfo info);
    void updateFinished(StatsThreadInfo info);

    // Direct capture (mainwindow_capture.cpp).
    void slot_capture_loop_checkbox_changed(int state);
    void slot_capture_limits_checkbox_changed(int state);
    void slot_capture_stop_after_checkbox_changed(int state);
    void slot_capture_use_capture_duration_limit_checkbox_changed(int state);
    void slot_capture_use_capture_size_limit_checkbox_changed(int state);
    void slot_capture_started_save_values();
    void slot_capture_table_multicheck_enable_cap();
    void slot_startstop_multiple_capture(const int& action);
    void slot_capture_browse();
    void slot_refresh_devices_capturing_table();
    void slot_refresh_leds_capturing_table();

    // Configurable counters (mainwindow_counters.cpp).
    void counterV2ConfigChanged(int number);

    // Packet filters (mainwindow_filters.cpp).
    void slot_simpleFilterReceived(StatsThreadInfo info);
    void slot_DPIFilterReceived(StatsThreadInfo info);
    void slot_filterChanged();

    // The suite (mainwindow_suite.cpp).
    void slot_ambrel_startstop();
    void slot_ambrel_update_greybullets();
    void slot_access_ambrel_web();
    void slot_status_changed_dashboard_https(int state);
    void slot_ambrel_directory_changed();
    void slot_ambrel_select_captures_directory();
    void slot_ambrel_select_analyzed_captures_directory();
    void slot_edit_ambrel_server_file();
    void slot_edit_ambrel_ql_file();
    void slot_edit_ambrel_es_file();
    void slot_ambrelmonitor_changed(AmbrelMonitor::ambrelmonitor_target target,
                                    AmbrelMonitor::ambrelmonitor_status status);
    // 0 when the three configuration files pass, else 1; checks all three.
    int slot_ambrel_check_configfiles();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Refused while a firmware update runs.
    void closeEvent(QCloseEvent* event) override;

private slots:
    // Bound by name by the form: the bandwidth logs page's, the filters
    // page's, the timing page's and the capture page's.
    void on_log_clear_btn_clicked();
    void on_enableSimpleFiltersCB_toggled(bool checked);
    void on_setSimpleFiltersBT_clicked();
    void on_saveSimpleFiltersBT_clicked();
    void on_enableFiltersCheckBox_toggled(bool checked);
    void on_setFiltersButton_clicked();
    void on_saveFiltersButton_clicked();
    void on_TimingSetSNTPTime_clicked();
    void on_TimingSetGPSTime_clicked();
    void on_capture_start_btn_clicked();
    void on_maxCacheSizeTrackBar_valueChanged(int value);

private:
    void connectWorker();
    void setupCapturePage();
    // The page's disk-dump configuration with a heap copy of path.
    NerivoAPIDiskDumpConfig captureConfig(const QString& path) const;
    // Refuses a multi-device start (with a message) when two of the rows
    // would write one file.
    bool sharedCaptureFile(const QModelIndexList& rows);
    // Only one of the duration and size limits is active at a time.
    void setOtherLimit(QCheckBox* other, QWidget* value, QWidget* unit, bool thisChecked);

    void setUpGauges();
    void setUpCharts();
    void setUpStatisticsTables();
    void fitPhyTables();
    void fitTextsToFont();
    void appendLogLine(const QString& text);
    void logLinkChange(const StatisticsSample& sample);
    void updateAverages(double bandwidthA, double bandwidthB);
    void checkAlarms(double bandwidthA, double bandwidthB);
    void addChartPoints(double bandwidthA, double bandwidthB);
    void showChartWindow(int resolution, double now);
    void showPhyTables(const StatsThreadInfo& info);
    void setUpTimingChart();
    void clearTimingChart();
    void requestTimingResync(NerivoAPITimeSource source);
    void recordPages();
    bool currentTypeHas(NerivoAPICapabilities bit) const;
    void updatePortCheckboxes(QObject* sender);
    void showTimingFeatures(const StatsThreadInfo& info);
    void setUpDeviceSelector();

    // Devices (mainwindow_devices.cpp, mainwindow_device_info.cpp).
    int indexOfDevice(int64_t handle) const;
    void showNoDevice();
    void showModelLogo(NerivoAPIDeviceType type);
    void clearDeviceLabels();
    void hideFirmwareSelection();
    void hideOsxWarning();
    void fillFirmwareSelection();
    void offerFirmwareUpdate(const StatsThreadInfo& info);
    // The offers that waited for an update's result, once nothing holds them.
    void offerDeferredUpdates();

    // Pages and widget states (mainwindow_pages.cpp).
    NerivoAPICapabilities currentCapabilities() const;
    void enableFeaturePageWidgets(bool on, bool settings, NerivoAPICapabilities capabilities);
    void prepareCaptureDevicesTable();
    // The column of the multi-device capture table that holds the MAC.
    static constexpr int kCaptureTableMacColumn = 2;

    // The rules that tie the capture limit widgets together
    // (mainwindow_capture.cpp).
    void applyCaptureLimitsRule(bool limited);
    void applyDurationLimitRule();
    void applySizeLimitRule();
    void applyCaptureLoopRule(bool loop);

    // Configurable counters (mainwindow_counters.cpp): counter n is item
    // n + 1 of the page's vertical box.
    CounterV2Control* counterPanel(int n) const;
    void setUpCounterPanels();
    void resetCounterPanels();
    // The sixteen panels' configurations to the current device, in order.
    void sendCounterV2Configs();

    // The suite page (mainwindow_suite.cpp).
    void connectSuitePage();
    void connectSuiteFolders();
    void setModeItemsEnabled(std::initializer_list<int> items, bool enabled);
    void showSuiteRunning(AmbrelMonitor::ambrelmonitor_command command);
    void showSuiteIdle();
    void chooseSuiteFolder(QLineEdit* field, const QString& caption);

    // Packet filters (mainwindow_filters.cpp).
    void sendSimpleFilter();
    void sendDpiFilter();
    void saveSimpleFilter();
    void saveDpiFilter();

    // Declared in the reverse of the order the destructor releases them: the
    // log panel goes last, after the form.
    std::unique_ptr<TabLogger> tabLogger_;
    QString endCause_;
    QList<QWidget*> pages_;
    QStringList pageTitles_;
    std::unique_ptr<AmbrelMonitor> suiteMonitor_;
    std::unique_ptr<Ui_MainWindow> ui_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<QTimer> statsTimer_;
    std::unique_ptr<QTimer> featuresTimer_;
    std::unique_ptr<StatsThread> worker_;
};
