// Operations on one device through the library. Each holds the device mutex
// for its whole length and first asks the flash guard, so nothing talks to a
// device while a firmware flash runs.

#include "core/configuration.h"
#include "core/printable_text.h"
#include "sntp_client.h"
#include "devices/statsthread.h"
#include "core/text_encoding.h"
#include "core/utils.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The same narrowing as in newDeviceCallback: the handle's low 32 bits are the id that the
// library's calls take.
uint32_t idOf(const StatsThreadInfo& info) { return static_cast<uint32_t>(info.handle); }

// Only for the %p of log lines; the pointer is never dereferenced.
void* handleText(const StatsThreadInfo& info) { return reinterpret_cast<void*>(info.handle); }

// The capture request's file name, whatever path it came with: the file
// always lies in the device's dated folder.
std::u16string fileNameOnly(const std::u16string& name) {
    // The colon counts as a separator too, so "C:\tmp\run1" and "C:run1" both give "run1". A name
    // that ends in a separator gives the empty text.
    size_t cut = name.find_last_of(u"/\\:");
    return cut == std::u16string::npos ? name : name.substr(cut + 1);
}

}  // namespace

// The local shared_ptr keeps the job valid between the null check and isFinished, even if the slot
// is refilled meanwhile. The operation's name only goes into the log line.
bool StatsThread::firmware_update_in_progress(const std::string& operation) {
    std::shared_ptr<FirmwareUpdateJob> job = current_firmware_job();
    if (job && !job->isFinished()) {
        CV_LOG(LogDebug, "Firmware update in progress: No %s possible - Returning TRUE", operation.c_str());
        return true;
    }
    return false;
}

// Takes a plain number, so codes outside the enum, such as 5 or 6, end in the default text.
std::string StatsThread::command_result_text(uint32_t code) {
    switch (code) {
    case CommandSuccess: return "Successfully executed command";
    case CommandError: return "Error executing command";
    case CommandAlreadyCapturing: return "Device is already capturing";
    case CommandAlreadyStopped: return "Device is already stopped";
    case CommandInvalidDevice: return "Invalid device detected";
    case CommandFirmwareUpdateRunning: return "Firmware update is running, nothing else possible";
    default: return "Unhandled command";
    }
}

// Only the handle of input is used. output is filled step by step, so after false it may hold a
// mix of new and earlier values and must not be taken as a status.
bool StatsThread::get_iface_status(StatsThreadInfo input, StatsThreadInfo& output) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    if (firmware_update_in_progress("get_iface_status")) {
        return false;
    }
    output.handle = input.handle;
    const uint32_t id = idOf(output);
    NerivoAPIDeviceType type = 0;
    if (NerivoAPIGetDeviceType(id, &type) != 0) {
        return false;
    }
    // The type has to come first: the capabilities follow from it, and they decide which of the
    // queries below are made. Fields whose capability bit is missing keep what the caller had in
    // output.
    output.type = static_cast<uint32_t>(type);
    output.capabilities = NerivoAPIGetDeviceCapabilities(type);
    if (NerivoAPIGetDeviceMAC(id, output.mac) != 0 || NerivoAPIGetVersions(id, &output.versions) != 0) {
        return false;
    }
    if (output.capabilities & 0x1) {
        uint8_t usbSpeed = 0;
        if (NerivoAPIGetDeviceFeatures(id, &output.features) != 0 ||
            NerivoAPIGetDevicePortsSpeed(id, &output.ports_speed) != 0 ||
            NerivoAPIGetLinkStatus(id, &output.link_status) != 0 || NerivoAPIGetDeviceExtraInfo(id, &usbSpeed) != 0) {
            return false;
        }
        // Replaces only the low byte: 0x1203 with a speed of 0x05 becomes 0x1205.
        output.extra_info = (output.extra_info & ~0xFFu) | usbSpeed;
        if (NerivoAPIGetHwFirmwaresDesc(id, &output.hw_firmwares_desc) != 0) {
            return false;
        }
    }
    // Either of the two bits is enough: both 0x100 and 0x200 lead to the query.
    if ((output.capabilities & 0x300) && NerivoAPIGetStatistics(id, &output.statistics) != 0) {
        return false;
    }
    if ((output.capabilities & 0x8) && NerivoAPIGetTimingStatus(id, &output.timing_status) != 0) {
        return false;
    }
    if ((output.capabilities & 0x1) && NerivoAPIDiskDumpGetStatus(id, &output.dd_status) != 0) {
        return false;
    }
    return true;
}

// With capture path "/cap", friendly name "lab" and request "C:\tmp\run1" the result is
// "/cap/lab_<date>/run1.pcapng". The date is taken at the call, so two calls around midnight UTC
// can name different folders.
std::u16string StatsThread::capture_file_path(const StatsThreadInfo& info) {
    const std::string folder = makeDatedFolderPath(Configuration::instance().getCapturePath(), info.friendly_name);
    return utf8ToUtf16(folder) + u"/" + fileNameOnly(info.capturePath()) + u".pcapng";
}

// Checks run from the flash guard over the friendly name to the running state, and the record's
// path and the device's configuration change only after all have passed. A std::range_error from
// building the path leaves this method as an exception, not as a result code; the lock is released
// on the way out.
uint32_t StatsThread::api_start(StatsThreadInfo& info) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    CV_LOG(LogDebug, "Starting api device: %p", handleText(info));
    if (firmware_update_in_progress("api_start")) {
        return CommandFirmwareUpdateRunning;
    }
    // The friendly name comes from the manager's settings or a capture
    // request and becomes one folder under the capture path: it must not
    // lead anywhere else.
    if (!hasNoFolderPart(info.friendly_name)) {
        CV_LOG(LogError, "Failed: friendly name [%s] of device '%s' is not a folder name",
               printableText(info.friendly_name).c_str(),
               macToString(info.mac).c_str());
        return CommandError;
    }
    const uint32_t id = idOf(info);
    // Read straight into the record, so a refused start also refreshes info.dd_status.
    if (NerivoAPIDiskDumpGetStatus(id, &info.dd_status) != 0) {
        CV_LOG(LogError, "Failed: cannot get status");
        return CommandError;
    }
    if (info.dd_status.running) {
        CV_LOG(LogWarning, "Failed: capture is already started");
        return CommandAlreadyCapturing;
    }

    // Built completely before the record changes, so a text that is not
    // UTF-8 leaves the record as it was.
    const std::u16string path = capture_file_path(info);
    // Converted once, before the record changes, and reused by the log lines below.
    const std::string pathText = utf16ToUtf8(path);
    CV_LOG(LogNormal, "Going to capture to folder: %s", pathText.c_str());
    // From here on a failure returns CommandError with the new path already stored in the record.
    info.setCapturePath(path);
    CV_LOG(LogNormal, "Going to capture to folder [new string]: %s", pathText.c_str());

    // Copied only after setCapturePath, so the configuration is taken from the updated record. The
    // library gets a pointer to the copy and cannot alter the caller's dd_config.
    NerivoAPIDiskDumpConfig config = info.dd_config;
    if (NerivoAPIDiskDumpSetConfig(id, &config) != 0) {
        CV_LOG(LogError, "Failed: cannot set configuration");
        return CommandError;
    }
    // Starting comes after setting the configuration, because the start call itself carries
    // nothing but the id.
    if (NerivoAPIDiskDumpStart(id) != 0) {
        CV_LOG(LogError, "Failed: cannot start capture");
        return CommandError;
    }
    CV_LOG(LogNormal, "Starting capture for device '%s'", macToString(info.mac).c_str());
    CV_LOG(LogNormal, "Saving files at: '%s'", pathText.c_str());
    return CommandSuccess;
}

// Stopping a device that is not capturing returns CommandSuccess, so a repeated stop is no error
// for the caller. The status is read into a local variable, and the record's dd_status stays as it
// was.
uint32_t StatsThread::api_stop(StatsThreadInfo& info) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    CV_LOG(LogDebug, "Stopping api device: %p", handleText(info));
    if (firmware_update_in_progress("api_stop")) {
        return CommandFirmwareUpdateRunning;
    }
    const uint32_t id = idOf(info);
    const std::string mac = macToString(info.mac);
    NerivoAPIDiskDumpStatus status{};
    // An unreadable status does not end the method: the stop is still attempted, and its own
    // result decides.
    if (NerivoAPIDiskDumpGetStatus(id, &status) != 0) {
        CV_LOG(LogWarning, "Could not get Capturing Statistics for device with mac [%s]", mac.c_str());
    } else if (!status.running) {
        CV_LOG(LogWarning, "Capture for device with mac [%s] is already stopped", mac.c_str());
        return CommandSuccess;
    }
    if (NerivoAPIDiskDumpStop(id) != 0) {
        CV_LOG(LogError, "Failed: cannot stop capture for device '%s'", mac.c_str());
        return CommandError;
    }
    CV_LOG(LogNormal, "Stopped capture for device '%s'", mac.c_str());
    return CommandSuccess;
}

// Makes the same library call as restart_device, but tells a running flash from a failed restart
// by its code and logs the library's error number.
uint32_t StatsThread::api_restart_device(StatsThreadInfo& info) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    if (firmware_update_in_progress("api_restart_device")) {
        return CommandFirmwareUpdateRunning;
    }
    const std::string mac = macToString(info.mac);
    CV_LOG(LogDebug, "Restarting device with MAC [%s]", mac.c_str());
    NerivoAPIRet result = NerivoAPIRestartDevice(idOf(info));
    if (result != 0) {
        CV_LOG(LogError, "Could not restart device with MAC [%s] - API Error: [%ld]", mac.c_str(),
               static_cast<long>(result));
        return CommandError;
    }
    CV_LOG(LogDebug, "Restarted device with MAC [%s]", mac.c_str());
    return CommandSuccess;
}

// False covers both a running flash and a library error; api_restart_device keeps them apart.
bool StatsThread::restart_device(StatsThreadInfo& info) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    if (firmware_update_in_progress("restart_device")) {
        return false;
    }
    return NerivoAPIRestartDevice(idOf(info)) == 0;
}

// On false, info.dd_status is no current status; during a flash it is not touched at all.
bool StatsThread::get_dd_status(StatsThreadInfo& info) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    if (firmware_update_in_progress("get_dd_status")) {
        return false;
    }
    return NerivoAPIDiskDumpGetStatus(idOf(info), &info.dd_status) == 0;
}

// False has three meanings: not capturing, a flash is running, or the status could not be read. A
// caller that must tell them apart needs another method, such as get_dd_status for the last two.
bool StatsThread::is_device_capturing(StatsThreadInfo& info) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    if (firmware_update_in_progress("is_device_capturing")) {
        return false;
    }
    NerivoAPIDiskDumpStatus status{};
    if (NerivoAPIDiskDumpGetStatus(idOf(info), &status) != 0) {
        CV_LOG(LogError, "Failed: cannot get status");
        return false;
    }
    return status.running != 0;
}

bool StatsThread::any_device_capturing() {
    // get_devices locks devicesMutex itself and the mutex is not recursive, so this call has to
    // stay outside the lock taken in the loop.
    std::vector<StatsThreadInfo> list = get_devices();
    for (const auto& info : list) {
        // Locked anew for each device, so hot-plug callbacks can run in between. A device that has
        // left since the list was copied is skipped if its status query fails.
        std::lock_guard<std::mutex> lock(devicesMutex);
        if (firmware_update_in_progress("is_device_capturing")) {
            // The guard applies to all devices at once: while a flash runs each pass ends here,
            // and the answer is false.
            continue;
        }
        NerivoAPIDiskDumpStatus status{};
        if (NerivoAPIDiskDumpGetStatus(idOf(info), &status) != 0) {
            CV_LOG(LogError, "Failed: cannot get status");
            continue;
        }
        if (status.running) {
            CV_LOG(LogWarning, "There are nerivo_devices capturing");
            return true;
        }
    }
    return false;
}

// Passes only the id, so the values in info.features play no part here; new ones have to go
// through set_features first.
bool StatsThread::save_features(StatsThreadInfo& info) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    if (firmware_update_in_progress("save_features")) {
        CV_LOG(LogDebug, "Unable to save features, a firmware update is ongoing");
        return false;
    }
    NerivoAPIRet result = NerivoAPISaveDeviceFeatures(idOf(info));
    CV_LOG(LogDebug, "Saving device features returned (%d)", result);
    return result == 0;
}

// The requested values are logged before the flash guard is asked, so they appear in the log even
// when the request is then refused.
bool StatsThread::set_features(StatsThreadInfo& info) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    const NerivoAPIDeviceFeatures& f = info.features;
    CV_LOG(LogDebug, "Going to save the following features:");
    CV_LOG(LogDebug, "Setting DisablePortA: [%d]", f.DisablePortA);
    CV_LOG(LogDebug, "Setting DisablePortB: [%d]", f.DisablePortB);
    CV_LOG(LogDebug, "Setting EnableTimestamps: [%d]", f.EnableTimestamps);
    CV_LOG(LogDebug, "Setting ForcePPSGeneration: [%d]", f.ForcePPSGeneration);
    CV_LOG(LogDebug, "Setting HWFirmwareId: [%d]", f.HWFirmwareId);
    CV_LOG(LogDebug, "Setting InlineMode: [%d]", f.InlineMode);
    CV_LOG(LogDebug, "Setting KeepCRC32Field: [%d]", f.KeepCRC32Field);
    CV_LOG(LogDebug, "Setting Loopback: [%d]", f.Loopback);
    CV_LOG(LogDebug, "Setting PPSCompensation: [%d]", f.PPSCompensation);
    CV_LOG(LogDebug, "Setting PPSOutput: [%d]", f.PPSOutput);
    CV_LOG(LogDebug, "Setting PortATimestampMoment: [%d]", f.PortATimestampMoment);
    CV_LOG(LogDebug, "Setting PortBTimestampMoment: [%d]", f.PortBTimestampMoment);
    CV_LOG(LogDebug, "Setting Slicing: [%d]", f.Slicing);
    CV_LOG(LogDebug, "Setting SlicingLength: [%d]", f.SlicingLength);
    CV_LOG(LogDebug, "Setting StatisticsOnly: [%d]", f.StatisticsOnly);
    CV_LOG(LogDebug, "Setting SyncTimestamps: [%d]", f.SyncTimestamps);
    CV_LOG(LogDebug, "Setting TimeInitSource: [%d]", f.TimeInitSource);
    CV_LOG(LogDebug, "Setting TransmitCrcErrors: [%d]", f.TransmitCrcErrors);
    CV_LOG(LogDebug, "Setting WaitForSync: [%d]", f.WaitForSync);
    if (firmware_update_in_progress("set_features")) {
        CV_LOG(LogDebug, "Firmware update is ongoing, unable to set features");
        return false;
    }
    // The library takes a non-const pointer; the copy keeps the caller's record unchanged.
    NerivoAPIDeviceFeatures features = info.features;
    NerivoAPIRet result = NerivoAPISetDeviceFeatures(idOf(info), &features);
    if (result != 0) {
        CV_LOG(LogDebug, "API retured error code setting features(%d)", result);
        return false;
    }
    // Second of two separate steps: if it fails, the method returns false although the features
    // have already been set.
    NerivoAPIPortsSpeed speed = info.ports_speed;
    result = NerivoAPISetDevicePortsSpeed(idOf(info), &speed);
    CV_LOG(LogDebug, "Set device features - setting portspeed returned (%d)", result);
    return result == 0;
}

// Takes the record by value, so a time fetched over SNTP does not show up in the caller's copy.
// devicesMutex stays held during the attempts, and other operations and the hot-plug callbacks
// wait that long.
bool StatsThread::set_device_time(StatsThreadInfo info) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    if (firmware_update_in_progress("set_device_time")) {
        return false;
    }
    // For any other source the seconds and nanoseconds go to the device as the caller filled them
    // in.
    if (info.timing_time.source == NerivoAPITimeSource_SNTP) {
        const std::string server = Configuration::instance().getNtpServer();
        bool received = false;
        // Each failed attempt is followed by a pause, the last one included: ten failures add 10 x
        // 100 ms = 1 s to the time the queries take.
        for (int attempt = 0; attempt < 10 && !received; ++attempt) {
            uint32_t seconds = 0;
            uint32_t nanoseconds = 0;
            // A time counts only if its fraction lies between 0.2 s and 0.7 s, both included,
            // which leaves at least 0.3 s before the next second begins. 150000000 is refused; an
            // answer about 100 ms later, near 250000000, is accepted.
            if (sntpGetTimeAt(server, seconds, nanoseconds) != 0) {
                CV_LOG(LogError, "Failed to get time from SNTP, retrying");
            } else if (nanoseconds >= 200000000 && nanoseconds <= 700000000) {
                info.timing_time.seconds = seconds;
                info.timing_time.nanoseconds = nanoseconds;
                CV_LOG(LogDebug, "Successfuly received SNTP time");
                received = true;
                break;
            } else {
                CV_LOG(LogError, "SNTP : second boundary too close, retrying");
            }
            sleepMs(100);
        }
        if (!received) {
            // Without a usable answer nothing is sent, and the device's time is left alone.
            CV_LOG(LogDebug, "Could not get SNTP time");
            return false;
        }
    }
    NerivoAPITimingTime time = info.timing_time;
    return NerivoAPISetTimingTime(idOf(info), &time) == 0;
}

// Zero returns at once; otherwise the calling thread sleeps for at least the given time, along
// with any lock it holds.
void sleepMs(uint32_t milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}
