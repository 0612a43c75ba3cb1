// The session's status queries: devices, analyser, firmware and the last
// session, for the dashboard's polling.

#include "core/configuration.h"
#include "core/utils.h"
#include "devices/statsthread.h"
#include "firmware/firmwarestash.h"
#include "firmware/nerivofirmwareupdater.h"
#include "index/ambreldatabase.h"
#include "peers/sentinel.h"
#include "session/ambrelsession.h"
#include "session/commandresultjson.h"
#include "session/sessioncodes.h"
#include "status/capturestatisticsjson.h"
#include "status/devicestatusdocument.h"
#include "status/firmwaredocuments.h"
#include "status/jsonkeys.h"
#include "status/jsonobjecttext.h"
#include "status/sessionsjson.h"

#include <optional>

namespace {

// Sets no HTTP status or result code, so these keep the defaults of CommandReply unless a later
// step such as statusReply changes them.
CommandReply plainReply(uint32_t command, std::string message, std::string json) {
    CommandReply reply;
    reply.command = command;
    reply.message = std::move(message);
    reply.json = std::move(json);
    return reply;
}

// Taken by value because get_dd_status works on the record whose statistics are written out below,
// and the caller's list must stay as it is.
std::string deviceStatusEntry(StatsThreadInfo device) {
    const std::string mac = macToString(device.mac);
    // The manager's alias, not the record's: the dashboard shows the names
    // the user gave the devices there.
    const std::string friendlyName = getDeviceFriendlyName(mac);
    // A failed read is only logged. The device keeps its entry, with the statistics its record
    // holds, so one unreadable device does not remove the others from the answer.
    if (!StatsThread::get_dd_status(device)) {
        CV_LOG(LogWarning, "Could not get Capture Statistics for device with mac [%s]", mac.c_str());
    }
    const bool capturing = StatsThread::is_device_capturing(device);
    return JsonObjectText()
        .addString(jsonkey::model, deviceModelText(device.type))
        .addRaw(jsonkey::model_id, std::to_string(device.type))
        .addString(jsonkey::mac, mac)
        .addString(jsonkey::friendly_name, friendlyName)
        .addString(jsonkey::capturing, capturing ? "1" : "0")
        .addRaw(jsonkey::capture_statistics, captureStatisticsToJson(device))
        .text();
}

}  // namespace

CommandReply AmbrelSession::getDevices() const {
    std::vector<StatsThreadInfo> records;
    for (const StatsThreadInfo& listed : StatsThread::get_devices()) {
        // A device gone meanwhile is listed with what could be read.
        StatsThreadInfo fresh;
        // fresh is a new record in each round, so a failed read cannot show values left over from
        // the device before.
        StatsThread::get_iface_status(listed, fresh);
        records.push_back(std::move(fresh));
    }
    return plainReply(SessionCommand_GetDevices, "Successfully retrieved all nerivo nerivo_devices",
                      devicesToJson(records));
}

std::string AmbrelSession::getDevicesStatus() const {
    std::vector<std::string> entries;
    for (const StatsThreadInfo& device : StatsThread::get_devices()) {
        entries.push_back(deviceStatusEntry(device));
    }
    return JsonObjectText().addRaw(jsonkey::devices, jsonArrayText(entries)).members();
}

std::string AmbrelSession::analyzerStatusToJson() const {
    // Asks the analyser itself and not isActive(), so the two can differ: a capture session stays
    // active until its stop, even if its analyser has ended. The flags are written as the texts
    // "true" and "false", not as JSON booleans.
    const bool running = Sentinel::isRunning();
    const std::string analyzer =
        JsonObjectText()
            .addString(jsonkey::running, running ? "true" : "false")
            .addString(jsonkey::error, "false")
            .addString(jsonkey::message, running ? "To start a new session stop your current job or wait until its finished"
                                                 : "You can run a capture session or import a capture file")
            .text();
    return JsonObjectText().addRaw(jsonkey::analyzer, analyzer, " ").members();
}

std::string AmbrelSession::getCaptureMachineStatus(NerivoFirmwareUpdater& updater) const {
    // The first two parts arrive as members without braces and are spliced in by addMembers; with
    // addRaw they would need a key and a complete value.
    return JsonObjectText()
        .addMembers(getDevicesStatus())
        .addMembers(analyzerStatusToJson())
        .addRaw(jsonkey::firmware_updates, firmwareUpdatesToJson(updater.getStatuses()))
        .addRaw(jsonkey::interfaces, captureInterfacesToJson())
        .text();
}

std::string AmbrelSession::flashStatusText(NerivoFirmwareUpdater& updater) const {
    // Carries the device's record out of the block below, so that the device mutex is free again
    // before the updater is asked.
    std::optional<StatsThreadInfo> flashing;
    {
        // One hold covers both the check and the fetch of the job, so the job cannot change
        // between them. The shared pointer may still be null, in which case flashing stays empty
        // and the answer is the same as for no flash.
        std::lock_guard<std::mutex> lock(StatsThread::devicesMutex);
        if (!StatsThread::firmware_update_in_progress("get_api_availability")) {
            return "";
        }
        if (std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job()) {
            flashing = job->getInfo();
        }
    }
    if (!flashing) {
        return "";
    }
    // Asked only now: the updater's lock is taken before the device mutex.
    FirmwareUpdateResult result = updater.getStatus(*flashing);
    // The record can be moved from here because getStatus has already used it.
    return firmwareUpdatesToJson({{std::move(*flashing), std::move(result)}});
}

CommandReply AmbrelSession::getAvailability(NerivoFirmwareUpdater& updater) const {
    // The empty text doubles as the "available" flag: it chooses the message and is also what
    // availabilityToJson receives.
    const std::string flashStatus = flashStatusText(updater);
    CommandReply reply = plainReply(SessionCommand_GetAvailability,
                                    flashStatus.empty()
                                        ? "Capture machine available"
                                        : "Capture machine is not available, there is a firmware flash in progress",
                                    "");
    return statusReply(std::move(reply), availabilityToJson(flashStatus));
}

CommandReply AmbrelSession::getFirmwares(const FirmwareStash& catalogue) const {
    // The catalogue is filled before the first request and only read after.
    CommandReply reply;
    reply.message = "Successfully returned all available firmware";
    // The catalogue document is the whole body here; it is not wrapped in a command-result
    // document as the replies through statusReply are.
    reply.json = firmwaresToJson(catalogue.entries);
    return reply;
}

CommandReply AmbrelSession::getFirmwareUpdateStatus(NerivoFirmwareUpdater& updater,
                                                    const StatsThreadInfo& device) const {
    FirmwareUpdateResult result = updater.getStatus(device);
    // Copies the message before the next statement moves result away; in the other order the reply
    // could lose its text.
    CommandReply reply = plainReply(SessionCommand_FirmwareUpdateStatus, result.message, "");
    return statusReply(std::move(reply), firmwareUpdatesToJson({{device, std::move(result)}}));
}

CommandReply AmbrelSession::getLastSession() const {
    // The message describes this live session, while the record below may come from the database,
    // so the two need not speak of the same session.
    CommandReply reply = plainReply(SessionCommand_GetLastSession,
                                    isActive() ? "There is a session running" : "No session is running", "");
    std::unique_ptr<AmbrelSession> stored;
    {
        AmbrelDatabase database;
        // A database that does not open, like one that gives no session, leaves stored null, and
        // the live session's record is used instead.
        if (database.isOpen()) {
            stored = database.readLastSession();
        }
        database.close();
    }
    const SessionRecord record = stored ? stored->toSessionRecord() : toSessionRecord();
    return statusReply(std::move(reply), sessionsToJson({record}));
}

CommandReply AmbrelSession::statusReply(CommandReply reply, const std::string& commandResult) const {
    // Works on a copy, so stateMutex_ is released before the document is built. That matters
    // because the builder is handed this session, and calling isActive() with the mutex held would
    // lock it twice.
    const Selection selection = publishedSelection();
    return commandResultOverLists(*this, std::move(reply), SessionResult_Success, Sentinel::NotExecuted, {},
                                  commandResult, selection.devices, selection.interfaces);
}

SessionRecord AmbrelSession::toSessionRecord() const {
    SessionRecord record;
    record.uuid = uuid_;
    if (user_) {
        record.user_name = user_->name();
        record.user_permissions = user_->permissionsText();
    }
    record.timezone = timezone_;
    std::lock_guard<std::mutex> state(stateMutex_);
    // Calls settleLocked directly because isActive() and endTs() would take the non-recursive
    // stateMutex_ again. It must run before the fields are copied; the single hold then keeps
    // times, running flag and selection consistent with each other.
    settleLocked();
    record.start_ts = start_ts_;
    record.end_ts = end_ts_;
    record.running = is_active_;
    record.devices = published_.devices;
    record.interfaces = published_.interfaces;
    // The list has exactly one entry, which is an empty text when no capture file was selected.
    record.capture_files = {published_.capture_file};
    return record;
}
