#pragma once

// The server's device layer. Its static side is the process-wide table of
// connected devices, the library's start and stop, the hot-plug callbacks
// and every operation on a device, each under one process-wide mutex. An
// object of the class is a device worker that carries the callbacks of one
// firmware flash.

#include "firmware/firmwareupdatejob.h"
#include "devices/nerivoexception.h"
#include "devices/statsthreadinfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class StatsThread;
using UpdateCallback = std::function<void(StatsThreadInfo, StatsThread*)>;

// Result codes of the device operations (their texts: command_result_text).
enum DeviceOperationResult : uint32_t {
    CommandSuccess = 0,
    CommandError = 1,
    CommandAlreadyCapturing = 2,
    CommandAlreadyStopped = 3,
    CommandInvalidDevice = 4,
    CommandFirmwareUpdateRunning = 7,
};

class StatsThread {
public:
    // --- the device worker of a firmware flash ---
    explicit StatsThread(UpdateCallback status);
    ~StatsThread();
    StatsThread(const StatsThread&) = delete;
    StatsThread& operator=(const StatsThread&) = delete;

    void set_update_progress_callback(UpdateCallback progress);
    void update_start(StatsThreadInfo info);
    bool create_update_job(StatsThreadInfo info);
    void update_status(StatsThreadInfo info);
    void update_progress(StatsThreadInfo info);

    // The job in the process-wide slot, or null. Shared, so a caller may
    // keep using it after a later start replaced it.
    static std::shared_ptr<FirmwareUpdateJob> current_firmware_job();

    // --- the device table ---
    // Lock order, one way only: the firmware updater's lock, then this
    // mutex, then the flash-job slot (then, inside an export, the library's
    // device list). So nothing that holds this mutex may ask the updater, or
    // list the host's capture interfaces (listCaptureInterfaces,
    // captureInterfacesToJson, NetworkInterface::isValid), which take it.
    static std::mutex devicesMutex;
    static std::unordered_map<uint64_t, StatsThreadInfo> devices;

    static int32_t api_initialize();
    // Waits for a running flash to end, then stops the library.
    static int32_t api_uninitialize();
    static std::vector<StatsThreadInfo> get_devices();
    static uint64_t get_device_handle(const std::string& macText);
    static bool all_devices_available(const std::vector<StatsThreadInfo>& list);
    // The MAC texts of the connected devices (their adapters are no capture
    // interfaces of the host).
    static std::vector<std::string> device_macs();

    // --- device operations ---
    static bool get_iface_status(StatsThreadInfo input, StatsThreadInfo& output);
    // The file a disk dump of this record writes: the request's file name
    // alone (any path it came with dropped), with ".pcapng", in the device's
    // dated folder under the capture path. std::range_error for a name that
    // is not UTF-8.
    static std::u16string capture_file_path(const StatsThreadInfo& info);
    static uint32_t api_start(StatsThreadInfo& info);
    static uint32_t api_stop(StatsThreadInfo& info);
    static uint32_t api_restart_device(StatsThreadInfo& info);
    static bool restart_device(StatsThreadInfo& info);
    static bool get_dd_status(StatsThreadInfo& info);
    static bool is_device_capturing(StatsThreadInfo& info);
    static bool any_device_capturing();
    static bool save_features(StatsThreadInfo& info);
    static bool set_features(StatsThreadInfo& info);
    static bool set_device_time(StatsThreadInfo info);
    // True while a flash job is unfinished; the caller holds devicesMutex.
    static bool firmware_update_in_progress(const std::string& operation);
    static std::string command_result_text(uint32_t code);

private:
    UpdateCallback status;
    UpdateCallback progress;
};

void sleepMs(uint32_t milliseconds);
