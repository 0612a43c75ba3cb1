// What the dashboard polls: the devices, the capture machine, whether it is
// free, the firmware catalogue and the last session. Each row only forwards
// to the capture session.

#include "firmware/firmwarestash.h"
#include "http/http_server.h"
#include "http/replies.h"
#include "routes/route_areas.h"

namespace {

Response sendReply(CommandReply reply) { return replyText(std::move(reply.json), static_cast<int>(reply.http_status)); }

Response devices(const Request&) { return sendReply(HttpServer::instance().session().getDevices()); }

Response captureMachineStatus(const Request&) {
    HttpServer& server = HttpServer::instance();
    return replyText(server.session().getCaptureMachineStatus(server.firmwareUpdater()), 200);
}

Response availability(const Request&) {
    HttpServer& server = HttpServer::instance();
    return sendReply(server.session().getAvailability(server.firmwareUpdater()));
}

Response firmwares(const Request&) {
    return sendReply(HttpServer::instance().session().getFirmwares(FirmwareStash::instance()));
}

Response lastSession(const Request&) { return sendReply(HttpServer::instance().session().getLastSession()); }

}  // namespace

void addSessionQueryRoutes(RouteTable& routes) {
    routes.addGet("/getCMStatus", &captureMachineStatus);
    routes.addGet("/getNerivoFirmwares", &firmwares);
    routes.addGet("/getNerivos", &devices);
    routes.addGet("/getAvailability", &availability);
    routes.addGet("/getLastSession", &lastSession);
}
