#pragma once

// A window for the form alone: it has every slot that the form's connections
// and its by-name binding reach, and each slot only counts its calls, so a
// test sees what one user action on a form widget runs.

#include <QMainWindow>

#include <map>
#include <memory>
#include <string>

class TabLogger;
class Ui_MainWindow;

namespace manager_testing {

class FormHost : public QMainWindow {
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    // Calls per slot name since the window was made or the last reset.
    std::map<std::string, int> calls;
    int callsOf(const std::string& slot) const;
    int totalCalls() const;

public slots:
    void counters_reset() { count(__func__); }
    void counters_resetA() { count(__func__); }
    void counters_resetB() { count(__func__); }
    void graphs_display() { count(__func__); }
    void graphs_clear() { count(__func__); }
    void userChangedFeatures() { count(__func__); }
    void userSaveFeatures() { count(__func__); }
    void slot_load_network_default() { count(__func__); }
    void timingPPSDelayChanged(int) { count(__func__); }
    void slot_timing_graph_reset() { count(__func__); }
    void userStartUpdate() { count(__func__); }
    void slot_SelectFirmware() { count(__func__); }
    void slot_restart_device() { count(__func__); }
    void slot_capture_loop_checkbox_changed(int) { count(__func__); }
    void slot_capture_limits_checkbox_changed(int) { count(__func__); }
    void slot_capture_stop_after_checkbox_changed(int) { count(__func__); }
    void slot_capture_use_capture_duration_limit_checkbox_changed(int) { count(__func__); }
    void slot_capture_use_capture_size_limit_checkbox_changed(int) { count(__func__); }
    void slot_capture_started_save_values() { count(__func__); }
    void slot_capture_table_multicheck_enable_cap() { count(__func__); }
    void slot_capture_browse() { count(__func__); }

private slots:
    void on_log_clear_btn_clicked() { count(__func__); }
    void on_enableSimpleFiltersCB_toggled(bool) { count(__func__); }
    void on_setSimpleFiltersBT_clicked() { count(__func__); }
    void on_saveSimpleFiltersBT_clicked() { count(__func__); }
    void on_enableFiltersCheckBox_toggled(bool) { count(__func__); }
    void on_setFiltersButton_clicked() { count(__func__); }
    void on_saveFiltersButton_clicked() { count(__func__); }
    void on_TimingSetSNTPTime_clicked() { count(__func__); }
    void on_TimingSetGPSTime_clicked() { count(__func__); }
    void on_capture_start_btn_clicked() { count(__func__); }
    void on_maxCacheSizeTrackBar_valueChanged(int) { count(__func__); }

private:
    void count(const char* slot) { ++calls[slot]; }
};

// The log panel over the form's Logs page widgets, as the window makes it.
std::unique_ptr<TabLogger> makeLogPanel(QWidget* window, Ui_MainWindow& ui);

}  // namespace manager_testing
