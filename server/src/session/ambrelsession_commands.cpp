// The single-device commands of the session: restart, save, restore, set
// the clock, flash a firmware image. Each answers with the command-result
// document, its own result document inside.

#include "session/ambrelsession.h"

#include "core/configuration.h"
#include "core/stringformat.h"
#include "core/utils.h"
#include "devices/jsonenumdefinitions.h"
#include "devices/statsthread.h"
#include "firmware/nerivofirmwareupdater.h"
#include "peers/sentinel.h"
#include "session/commandresultjson.h"
#include "session/commandresults.h"
#include "session/sessioncodes.h"
#include "status/commandresultdocuments.h"
#include "status/firmwaredocuments.h"

#include <algorithm>

namespace {

// "<model> (<MAC>)" as the command texts name a device; a type without a
// model text raises the table's error.
std::string modelAndMac(const StatsThreadInfo& device) {
    return JSONEnumDefinitions::enumToText<JSONEnumDefinitions::DeviceType>(static_cast<int32_t>(device.type)) + " (" +
           macToString(device.mac) + ")";
}

// A template because each command has a result type of its own; all that is needed is a success
// and a message field.
template <typename Result>
void setResult(Result& result, bool success, const std::string& message) {
    result.success = success ? 1 : 0;
    result.message = message;
}

// What the restore command writes: no loopback, auto-negotiation offering
// every speed and both pause abilities, no forced master/slave choice.
void writeDefaultPortSettings(StatsThreadInfo& device) {
    device.features.Loopback = NerivoAPIState_Off;
    // Goes over pointers, so the caller's own record is changed and not copies of its two ports.
    for (NerivoAPIPortSpeed* port : {&device.ports_speed.portA, &device.ports_speed.portB}) {
        port->auto_negotiation = NerivoAPIState_On;
        port->_1000tx_fd = NerivoAPIState_On;
        port->_100tx_fd = NerivoAPIState_On;
        port->_100tx_hd = NerivoAPIState_On;
        port->_10tx_fd = NerivoAPIState_On;
        port->_10tx_hd = NerivoAPIState_On;
        port->asymmetric_pause = NerivoAPIState_On;
        port->symmetric_pause = NerivoAPIState_On;
        port->force_master_slave = NerivoAPIState_Off;
    }
}

// The type the device reported when it was plugged, or -1 when it is gone.
int64_t connectedDeviceType(uint64_t handle) {
    for (const StatsThreadInfo& connected : StatsThread::get_devices()) {
        if (connected.handle == handle) {
            return connected.type;
        }
    }
    return -1;
}

}  // namespace

StatsThreadInfo AmbrelSession::getDeviceInfo(const std::string& macText) const {
    // Only the handle is filled in; it is all that is carried over from the MAC lookup to the
    // status read. The other fields keep their defaults, so nothing from a request can reach the
    // result through this record.
    StatsThreadInfo wanted;
    wanted.handle = StatsThread::get_device_handle(macText);
    StatsThreadInfo fresh;
    StatsThread::get_iface_status(wanted, fresh);
    return fresh;
}

CommandReply AmbrelSession::deviceCommandReply(CommandReply reply, uint32_t command, bool success,
                                               const std::string& message, const std::string& commandResult) const {
    // Overwrites these three fields only; whatever else the caller put into reply goes on to
    // commandResultToJson unchanged.
    reply.command = command;
    reply.http_status = success ? 200 : 500;
    reply.message = message;
    const uint32_t result = success ? SessionResult_Success : SessionResult_InternalError;
    // Reads devices_ and interfaces_ directly, so the caller must hold lock(), as the commands
    // below do for their whole length.
    return commandResultToJson(*this, std::move(reply), result, Sentinel::NotExecuted, {}, commandResult, devices_,
                               interfaces_);
}

CommandReply AmbrelSession::restartDevices(const StatsThreadInfo& device) const {
    const auto guard = lock();
    // The restart works on a copy, while the result document lists the record as it was passed in.
    StatsThreadInfo target = device;
    const bool restarted = StatsThread::api_restart_device(target) == CommandSuccess;
    const std::string message = restarted ? "Successfully restarted device" : "Failed to restart device";
    DeviceCommandResults results;
    setResult(results.restart_device, restarted, message);
    return deviceCommandReply(CommandReply(), SessionCommand_RestartDevice, restarted, message,
                              restartResultToJson({device}, results));
}

CommandReply AmbrelSession::saveDevices(CommandReply reply, const StatsThreadInfo& device) const {
    const auto guard = lock();
    CV_LOG(LogDebug, "Saving Nerivo for handle =  %p", reinterpret_cast<void*>(device.handle));
    // Built before the device is touched: a type without a model text raises here, when nothing
    // has been written yet.
    const std::string name = modelAndMac(device);
    const std::string saved = stringFormat("Successfully saved nerivo features for device %s", name.c_str());
    const std::string notSaved = stringFormat("Could not save nerivo features for device %s", name.c_str());

    // Has to be read before set_features, because the old firmware mode is needed for the
    // comparison below. It also makes a device that is not connected raise before anything is
    // written.
    const StatsThreadInfo present = getDeviceInfo(macToString(device.mac));
    StatsThreadInfo target = device;
    std::string note;
    // The features are stored only if setting them worked, and a failure of either step also skips
    // the restart. For example, a device in mode 0 saved with mode 1 is restarted, while one saved
    // with mode 0 again is not.
    bool success = StatsThread::set_features(target) && StatsThread::save_features(target);
    if (success && device.features.HWFirmwareId != present.features.HWFirmwareId) {
        // The device runs the other firmware only after a restart.
        success = StatsThread::restart_device(target);
        CV_LOG(LogDebug, "Save Nerivo required reset device with result = %d", success ? 1 : 0);
        note = "The device firmware mode was changed, and the device will be restarted";
    }
    const std::string& message = success ? saved : notSaved;
    CV_LOG(LogInfo, "%s", message.c_str());

    DeviceCommandResults results;
    // The inner result carries the note about the restart, which stays empty when the mode is
    // unchanged; the text about saving goes into the reply itself.
    setResult(results.save_device, success, note);
    return deviceCommandReply(std::move(reply), SessionCommand_SaveDevices, success, message,
                              saveResultToJson({device}, results));
}

CommandReply AmbrelSession::restoreDevices(const StatsThreadInfo& device) const {
    const auto guard = lock();
    // Features other than Loopback keep the values of the record passed in. Its HWFirmwareId is
    // one of them, so a restore can restart the device too when that differs from the device's
    // present mode.
    StatsThreadInfo restored = device;
    writeDefaultPortSettings(restored);
    // saveDevices takes the session lock again, which works because mutex_ is recursive. Only the
    // result code of its reply is used; the answer is built anew as a restore, so the caller does
    // not see a save command's document.
    const CommandReply saved = saveDevices(CommandReply(), restored);
    const bool success = saved.result_code == SessionResult_Success;
    const std::string name = modelAndMac(restored);
    const std::string message = success ? stringFormat("Successfully restored device %s", name.c_str())
                                        : stringFormat("Could not restore device %s", name.c_str());
    DeviceCommandResults results;
    setResult(results.restore_device, success, message);
    return deviceCommandReply(CommandReply(), SessionCommand_RestoreDevice, success, message,
                              restoreResultToJson({restored}, results));
}

CommandReply AmbrelSession::setDeviceTime(const StatsThreadInfo& device) const {
    const auto guard = lock();
    const NerivoAPITimeSource source = device.timing_time.source;
    std::string message;
    bool success = false;
    if (source == NerivoAPITimeSource_Manual) {
        // A manual time would have to come with the request, and none does:
        // the record's zero time would set the clock to 1970.
        message = "Could not set device time: the Manual source carries no time";
    } else {
        success = StatsThread::set_device_time(device);
        // Manual has been dealt with above, so every source other than SNTP is worded as GPS.
        const bool sntp = source == NerivoAPITimeSource_SNTP;
        message = success ? (sntp ? "Successfully set device time from SNTP" : "Successfully set device time from GPS")
                          : (sntp ? "Could not set device time from SNTP" : "Could not set device time from GPS");
    }
    DeviceCommandResults results;
    setResult(results.set_device_time, success, message);
    return deviceCommandReply(CommandReply(), SessionCommand_SetDeviceTime, success, message,
                              setDeviceTimeResultToJson({device}, results));
}

CommandReply AmbrelSession::updateFirmware(const StatsThreadInfo& device, FirmwareInfo& requested,
                                           const std::unordered_map<int32_t, FirmwareInfo>& catalogue,
                                           NerivoFirmwareUpdater& updater) const {
    const auto guard = lock();
    // Checked under the session lock, which stays held until updater.start returns, so no other
    // operation that takes this lock can start a capture in between. It also keeps the lock order:
    // session first, then updater.
    if (StatsThread::any_device_capturing()) {
        // The next status query of this device reports the refused start.
        updater.find(device, [](StatsThreadReference& entry) { entry.info.update_start_failed = 1; });
        // Not built with deviceCommandReply, which knows only 200 and 500: this refusal answers
        // 400 with a session code of its own.
        CommandReply reply;
        reply.command = SessionCommand_UpdateFirmware;
        reply.http_status = 400;
        reply.message = "Cannot start firmware update, a capture session is running.";
        return commandResultToJson(*this, std::move(reply), SessionResult_CapturingDuringFirmwareUpdate,
                                   Sentinel::NotExecuted, {}, "", devices_, interfaces_);
    }
    // An image is only ever meant for the model it was built for.
    const int64_t type = connectedDeviceType(device.handle);
    // The type compared is the one found by handle among the connected devices, not the one in the
    // passed record. Of the hardware versions only the first on each side counts: an offer listing
    // 2, 3 does not match a request for 3. An empty list on either side never matches.
    const auto match = std::find_if(catalogue.begin(), catalogue.end(), [&](const auto& entry) {
        const FirmwareInfo& offered = entry.second;
        return offered.name == requested.name && offered.swversion == requested.swversion &&
               !offered.hwversions.empty() && !requested.hwversions.empty() &&
               offered.hwversions.front() == requested.hwversions.front() && offered.type == type;
    });
    if (match == catalogue.end()) {
        return deviceCommandReply(CommandReply(), SessionCommand_UpdateFirmware, false,
                                  "Incorrect input firmware. Failure to update device.", "");
    }
    // Written only after a match, so a refused request keeps the fields it came with. The updater
    // needs both, and takes them from the catalogue and not from the caller.
    requested.file = match->second.file;
    requested.type = match->second.type;
    const FirmwareUpdateResult result = updater.start(device, requested);
    // Success here means that the flash was started, not that it is finished;
    // getFirmwareUpdateStatus asks the updater for its later state.
    return deviceCommandReply(CommandReply(), SessionCommand_UpdateFirmware, result.start_success, result.message,
                              firmwareUpdatesToJson({FirmwareUpdateStatus{device, result}}));
}
