// The dashboard's commands on one device: restart, restore the default port
// settings, save settings, set the clock, update the firmware and ask how
// the update goes. Each reads its request, then runs one session command;
// the session's selection stays what the capture made it, so a later stop
// still reaches every capturing device.

#include "firmware/firmwarestash.h"
#include "http/http_server.h"
#include "requests/devicerequestparser.h"
#include "routes/command_replies.h"
#include "routes/route_areas.h"

namespace {

AmbrelSession& session() { return HttpServer::instance().session(); }

using DeviceCommand = CommandReply (AmbrelSession::*)(const StatsThreadInfo&) const;

// Restart and restore read the same request, which names only the device.
void commandOnNamedDevice(const Request& request, PostReply& out, const char* refusal, DeviceCommand command) {
    StatsThreadInfo device;
    if (!parseRestartDeviceRequest(session(), device, request.body)) {
        refuseBadJson(out, refusal);
        return;
    }
    answerWith(out, (session().*command)(device));
}

void restartDevice(const Request& request, RequestState&, PostReply& out) {
    commandOnNamedDevice(request, out, kBadJsonMessage, &AmbrelSession::restartDevices);
}

void restoreDevice(const Request& request, RequestState&, PostReply& out) {
    commandOnNamedDevice(request, out, kBadJsonParseErrorMessage, &AmbrelSession::restoreDevices);
}

void saveDevice(const Request& request, RequestState&, PostReply& out) {
    ParsedRequest parsed;
    std::vector<StatsThreadInfo> toSave;
    if (!parseSaveNerivoRequest(parsed, session(), toSave, request.body)) {
        refuseBadJson(out, kBadJsonParseErrorMessage);
        return;
    }
    // The records are saved as one operation of the session.
    const auto sessionLock = session().lock();
    CommandReply reply;
    for (const StatsThreadInfo& device : toSave) {
        reply = session().saveDevices(std::move(reply), device);
        if (reply.result_code != 0) {
            break;
        }
    }
    answerWith(out, reply);
}

void setDeviceTime(const Request& request, RequestState&, PostReply& out) {
    ParsedRequest parsed;
    StatsThreadInfo device;
    if (!parseSetDeviceTimeRequest(parsed, session(), device, request.body)) {
        refuseBadJson(out, kBadJsonParseErrorMessage);
        return;
    }
    answerWith(out, session().setDeviceTime(device));
}

void updateFirmware(const Request& request, RequestState&, PostReply& out) {
    ParsedRequest parsed;
    StatsThreadInfo device;
    FirmwareInfo requested;
    if (!parseUpdateNerivoFirmwareRequest(parsed, device, requested, request.body)) {
        refuseBadJson(out, kBadJsonParseErrorMessage);
        return;
    }
    FirmwareStash& stash = FirmwareStash::instance();
    std::unordered_map<int32_t, FirmwareInfo> catalogue;
    {
        std::lock_guard<std::mutex> lock(stash.lock);
        catalogue = stash.entries;
    }
    answerWith(out, session().updateFirmware(device, requested, catalogue, HttpServer::instance().firmwareUpdater()));
}

void firmwareUpdateStatus(const Request& request, RequestState&, PostReply& out) {
    ParsedRequest parsed;
    StatsThreadInfo device;
    if (!parseFirmwareUpdateStatusRequest(parsed, session(), device, request.body)) {
        refuseBadJson(out, kBadJsonParseErrorMessage);
        return;
    }
    answerWith(out, session().getFirmwareUpdateStatus(HttpServer::instance().firmwareUpdater(), device));
}

}  // namespace

void addDeviceCommandRoutes(RouteTable& routes) {
    routes.addPost("/restartNerivo", &restartDevice);
    routes.addPost("/saveNerivo", &saveDevice);
    routes.addPost("/setDeviceTime", &setDeviceTime);
    routes.addPost("/updateNerivoFirmware", &updateFirmware);
    routes.addPost("/getNerivoFirmwareUpdateStatus", &firmwareUpdateStatus);
    routes.addPost("/restoreNerivo", &restoreDevice);
}
