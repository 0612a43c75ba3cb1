/*
 * Keeps one HTTP server object for the process, built by the first instance() call and torn down
 * by destroy() or discard(). Building it opens no socket: start() opens the capture roots, picks
 * address and port, then starts the daemon. stop() ends only the daemon, so the session survives
 * and start() may be called again.
 */
#include "http/http_server.h"

#include "core/capture_roots.h"
#include "core/configuration.h"
#include "devices/statsthread.h"
#include "firmware/firmwarestash.h"
#include "http/access_rule.h"
#include "http/bind_address.h"

namespace {

std::unique_ptr<HttpServer>& theServer() {
    static std::unique_ptr<HttpServer> server;
    return server;
}

}  // namespace

HttpServer& HttpServer::instance() {
    std::unique_ptr<HttpServer>& server = theServer();
    if (!server) {
        // Stored before the stash loads, so a nested instance() call would find this object.
        server.reset(new HttpServer());
        FirmwareStash::instance().load();
    }
    return *server;
}

void HttpServer::destroy() { theServer().reset(); }

void HttpServer::discard() {
    std::unique_ptr<HttpServer>& server = theServer();
    if (server) {
        // Makes the destructor skip StatsThread::api_uninitialize(); the daemon and session are
        // still torn down.
        server->shutDown_ = false;
        server.reset();
    }
}

HttpServer::HttpServer()
    : firmwareUpdater_(std::make_unique<NerivoFirmwareUpdater>()),
      session_(std::make_unique<AmbrelSession>()),
      daemon_(serverRoutes()) {}

HttpServer::~HttpServer() {
    if (shutDown_) {
        CV_LOG(LogNormal, "Finishing server...");
    }
    firmwareUpdater_.reset();
    if (shutDown_ && StatsThread::api_uninitialize() != 0) {
        CV_LOG(LogError, "Failed to cleanup Nerivo API");
    }
    // Ends the connection threads, so no request handler is running when session_ goes.
    daemon_.stop();
    // Records only: an analysis program still running is left to run.
    session_.reset();
    setAnalyzerSettings(nullptr);
}

int32_t HttpServer::start() {
    if (daemon_.isRunning()) {
        return AlreadyRunning;
    }
    // Before the first request: the folders are held as they are now.
    openCaptureRoots();
    const std::optional<std::string> address = chooseBindAddress();
    const auto port = static_cast<uint16_t>(Configuration::instance().getPort());
    if (!daemon_.start(address, port)) {
        return StartFailed;
    }
    CV_LOG(LogNormal, "Using Port number: %d", static_cast<int>(port));
    warnOfUnmatchableAllowedClients(HttpDaemon::kListeningFamilies);
    return Started;
}

void HttpServer::stop() { daemon_.stop(); }

std::string HttpServer::serverAddress() const { return ::serverAddress(); }

// The caller's own reference keeps the object alive after a later replacement.
std::shared_ptr<Sentinel> HttpServer::analyzerSettings() const {
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    return analyzerSettings_;
}

// Dropping the last reference to the previous object runs its destructor under analyzerMutex_, so
// that destructor must not call either accessor.
void HttpServer::setAnalyzerSettings(std::shared_ptr<Sentinel> settings) {
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    analyzerSettings_ = std::move(settings);
}
