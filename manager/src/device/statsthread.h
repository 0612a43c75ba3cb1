#pragma once

// The device worker: a QObject on a thread of its own that performs the
// window's device requests one at a time, in the order they were sent, and
// answers with queued signals. It also hosts the library's new-device and
// device-gone callbacks, which run on the library's event thread and only
// read and emit.
//
// A failed read answers nothing (the window keeps its last state); write
// results are not reported, except that a refused features write skips the
// port speeds and that saves and the hardware firmware choice answer.

#include "device/statsthreadinfo.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class UpdateThread;

class StatsThread : public QObject {
    Q_OBJECT

public:
    // One SNTP query: 0 with Unix seconds and nanoseconds, negative on failure.
    using SntpQuery = std::function<int32_t(uint32_t& seconds, uint32_t& nanoseconds)>;

    // Starts the worker's thread and moves the worker onto it.
    explicit StatsThread(QObject* parent = nullptr);
    // Stops the thread (queued requests are dropped), waits for running
    // updates, then uninitialises the library and removes both callbacks.
    ~StatsThread() override;

    // Registers the callbacks and initialises the library: devices already
    // connected are announced from now on. Once, after every connection.
    void initialize();

    // The query the clock resynchronisation uses (default: the NTP server of
    // ntpServerSetting()). Set before requests are sent.
    void setSntpQuery(SntpQuery query);

    // Starts a firmware update on a thread of its own.
    bool startUpdateThread(StatsThreadInfo info);

    static void newDeviceCallback(NerivoAPIDeviceHandle handle, void* user);
    static void deviceGoneCallback(NerivoAPIDeviceHandle handle, void* user);

    // The clock resynchronisation's bounds: answers this close to a second
    // boundary are not used, for the device clock's sake.
    static constexpr uint32_t kSntpEarliestNanoseconds = 200000000;
    static constexpr uint32_t kSntpLatestNanoseconds = 700000000;
    static constexpr int kSntpAttempts = 10;

signals:
    void signal_add_iface(StatsThreadInfo info);
    void signal_del_iface(StatsThreadInfo info);
    void signal_status(StatsThreadInfo info);
    void signal_update_progress(StatsThreadInfo info);
    void signal_update_status(StatsThreadInfo info);
    void signal_features(StatsThreadInfo info);
    void signal_simple_filter(StatsThreadInfo info);
    void signal_DPI_filter(StatsThreadInfo info);
    void signal_sntp_failed(QString text);
    // The result of a settings save, and of a hardware firmware choice (the
    // first failing call's, or 0).
    void signal_features_saved(StatsThreadInfo info, int result);
    void signal_hw_firmware_set(StatsThreadInfo info, int result);

public slots:
    void slot_get_iface_status(StatsThreadInfo info);
    void slot_get_features(StatsThreadInfo info);
    void slot_set_features(StatsThreadInfo info);
    void slot_save_features(StatsThreadInfo info);
    void slot_dd_start(StatsThreadInfo info);
    void slot_dd_stop(StatsThreadInfo info);
    void slot_dd_set_config(StatsThreadInfo info);
    void slot_update_start(StatsThreadInfo info);
    void slot_update_progress(StatsThreadInfo info);
    void slot_update_status(StatsThreadInfo info);
    void slot_timing_resync(StatsThreadInfo info);
    void slot_set_v2counterconfig(StatsThreadInfo info);
    void slot_get_simple_filter(StatsThreadInfo info);
    void slot_get_DPI_filter(StatsThreadInfo info);
    void slot_set_simple_filter(StatsThreadInfo info);
    void slot_set_DPI_filter(StatsThreadInfo info);
    void slot_save_simple_filter(StatsThreadInfo info);
    void slot_save_DPI_filter(StatsThreadInfo info);
    void slot_restart_device(StatsThreadInfo info);
    // Reads the settings, sets the hardware firmware index the request's
    // features carry and saves them: one request, so no other settings
    // write of this worker lands in between.
    void slot_set_hw_firmware(StatsThreadInfo info);

private:
    // Asks the SNTP server until an answer is far enough from a second
    // boundary; false after the last attempt.
    bool querySntpTime(NerivoAPITimingTime& time);

    std::unique_ptr<QThread> thread_;
    SntpQuery sntpQuery_;
    // Touched on the worker thread while it runs, by the destructor after.
    std::vector<QPointer<UpdateThread>> updates_;
};
