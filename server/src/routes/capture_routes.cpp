// The capture itself: the devices' capture state, starting a capture,
// stopping every capture, and the dashboard's search for this server.

#include "core/configuration.h"
#include "http/http_server.h"
#include "http/replies.h"
#include "peers/sentinel.h"
#include "requests/capturerequestparser.h"
#include "requests/devicerequestparser.h"
#include "requests/elasticaddress.h"
#include "routes/command_replies.h"
#include "routes/route_areas.h"

namespace {

Response devicesStatus(const Request&) {
    return replyText("{" + HttpServer::instance().session().getDevicesStatus() + "}", 200);
}

Response stopCaptureAll(const Request&) {
    const CommandReply reply = HttpServer::instance().session().stop();
    return replyText(reply.json, static_cast<int>(reply.http_status));
}

void startCapture(const Request& request, RequestState&, PostReply& out) {
    ParsedRequest parsed;
    try {
        if (parseCaptureRequest(parsed, request.body, true)) {
            refuseBadJson(out, kBadJsonMessage);
            return;
        }
    } catch (const RequestRefused& refused) {
        CV_LOG(LogError, "Refused capture request: %s", refused.what());
        refuseBadJson(out, kBadJsonMessage);
        return;
    }
    HttpServer& server = HttpServer::instance();
    AmbrelSession& session = server.session();
    // Held from the check to the end of the start, so that no other request
    // changes the selection or the analyser settings in between.
    const auto sessionLock = session.lock();
    // A running capture keeps its selection: start answers it without
    // looking at the request.
    if (!session.isActive()) {
        server.setAnalyzerSettings(std::shared_ptr<Sentinel>(std::move(parsed.analyzer())));
        session.setDevices(parsed.devices());
        session.setInterfaces(parsed.interfaces());
        session.setSentinel(server.analyzerSettings());
    }
    answerWith(out, session.start(AmbrelSession::StartKind_Capture));
}

void search(const Request& request, RequestState&, PostReply& out) {
    CV_LOG(LogDebug, "Got Grafana's Simple Json %s request to get my address", "/search");
    if (parseSearchTarget(request.body) != "cv_address") {
        out.text = "Unhandled search request";
        out.status = 400;
        return;
    }
    out.text = "[\"" + HttpServer::instance().serverAddress() + "\"]";
}

}  // namespace

void addCaptureRoutes(RouteTable& routes) {
    routes.addGet("/getDevices", &devicesStatus);
    routes.addGet("/stopCaptureAll", &stopCaptureAll);
    routes.addPost("/search", &search);
    routes.addPost("/startCapture", &startCapture);
}
