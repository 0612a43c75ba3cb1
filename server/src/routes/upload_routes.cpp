// A capture file uploaded for analysis: once the body has arrived, the
// upload's outcome is answered, or the analysis of the stored file starts
// with the settings of the upload's "json" part.

#include "core/configuration.h"
#include "core/printable_text.h"
#include "core/utils.h"
#include "http/access_rule.h"
#include "http/http_server.h"
#include "peers/sentinel.h"
#include "requests/capturerequestparser.h"
#include "requests/elasticaddress.h"
#include "routes/command_replies.h"
#include "routes/route_areas.h"
#include "session/commandresultjson.h"

namespace {

constexpr const char* kRoute = "/analyzeCapture";

// The error flag tells whether the upload itself failed, whatever the status.
void answerUpload(PostReply& out, const std::string& message, int uploadStatus, int status) {
    out.text = analyzerResultToJson(message, kRoute, uploadStatus != 200, Sentinel::NotExecuted);
    out.status = status;
}

// The analysis of an idle session only: a running one keeps its settings
// and is answered by the session as still running.
void startAnalysis(PostReply& out, ParsedRequest& parsed, const std::string& path) {
    HttpServer& server = HttpServer::instance();
    AmbrelSession& session = server.session();
    const auto sessionLock = session.lock();
    if (!session.isActive()) {
        server.setAnalyzerSettings(std::shared_ptr<Sentinel>(std::move(parsed.analyzer())));
        session.setSentinel(server.analyzerSettings());
        session.setCaptureFile(path);
    }
    answerWith(out, session.start(AmbrelSession::StartKind_Analysis));
}

void analyzeCapture(const Request& request, RequestState& state, PostReply& out) {
    if (!state.upload || state.upload->message().empty()) {
        out.text = "Unknown error";
        out.status = 500;
        return;
    }
    const CaptureUpload& upload = *state.upload;
    const int status = upload.status() > 0 ? static_cast<int>(upload.status()) : 500;
    if (upload.failed() && status == 413) {
        out.text = upload.message();
        out.status = status;
        return;
    }
    // A failed upload has left no file to analyse.
    if (upload.failed() || upload.path().empty()) {
        answerUpload(out, upload.message(), status, status);
        return;
    }
    if (upload.jsonPart().empty()) {
        answerUpload(out, "Missing JSON document. Unable to Start Analysis", status, 400);
        return;
    }
    const std::string shownPath = printableText(upload.path());
    CV_LOG(LogNormal, "Starting file analysis...");
    CV_LOG(LogNormal, isLocalClient(request.clientAddress) ? "LOCAL request '%s'  " : "REMOTE request '%s'  ", kRoute);
    if (!fileExists(upload.path())) {
        CV_LOG(LogWarning, "File at %s does not exist (it was not correctly uploaded), impossible to analyze",
               shownPath.c_str());
        out.text = "Unable to find upload file, sorry, try again later!";
        out.status = 500;
        return;
    }
    CV_LOG(LogNormal, "Starting capture analysis for %s", shownPath.c_str());
    ParsedRequest parsed;
    try {
        parseCaptureRequest(parsed, upload.jsonPart(), false);
    } catch (const RequestRefused& refused) {
        CV_LOG(LogError, "Refused analysis request: %s", refused.what());
        refuseBadJson(out, kBadJsonMessage);
        return;
    }
    startAnalysis(out, parsed, upload.path());
}

}  // namespace

void addUploadRoutes(RouteTable& routes) { routes.addPost(kRoute, &analyzeCapture); }
