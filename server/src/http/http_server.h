#pragma once

// The server's one HTTP server object: owns what the routes work on (the
// firmware updater, the current analyser settings, the capture session) and
// the daemon that serves the dashboard.

#include "firmware/nerivofirmwareupdater.h"
#include "http/http_daemon.h"
#include "session/ambrelsession.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class Sentinel;

class HttpServer {
public:
    // The first call makes the object and loads the firmware catalogue.
    static HttpServer& instance();
    // Deletes the object (the end of main): stops the daemon, deletes the
    // updater and stops the device library.
    static void destroy();
    // Deletes the object without those shutdown steps, for the exits of
    // main before the server ran (the device library not started, or not
    // started by this run). Nothing when it is already gone.
    static void discard();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    enum StartResult : int32_t { Started = 0, AlreadyRunning = 1, StartFailed = 2 };
    // Binds as the configuration says (see bind_address.h).
    int32_t start();
    void stop();

    // "host:port" of this server (see bind_address.h).
    std::string serverAddress() const;

    NerivoFirmwareUpdater& firmwareUpdater() { return *firmwareUpdater_; }
    // The one capture session, for the server's whole life.
    AmbrelSession& session() { return *session_; }

    // The settings of the last capture or analysis request; empty until one
    // supplies them. Shared, so a request may keep using what a later one
    // replaced.
    std::shared_ptr<Sentinel> analyzerSettings() const;
    void setAnalyzerSettings(std::shared_ptr<Sentinel> settings);

private:
    HttpServer();

    // False when discarded: the destructor then only releases the records.
    bool shutDown_ = true;

    std::unique_ptr<NerivoFirmwareUpdater> firmwareUpdater_;
    mutable std::mutex analyzerMutex_;
    std::shared_ptr<Sentinel> analyzerSettings_;
    std::unique_ptr<AmbrelSession> session_;
    HttpDaemon daemon_;
};
