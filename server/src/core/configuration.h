#pragma once

// The server's run settings: one process-wide instance that also owns the
// server's logger. Every part of the server reads its settings here.

#include "logger.h"

#include <memory>
#include <mutex>
#include <string>

class Configuration {
public:
    static Configuration& instance();

    Logger* logger() const { return logger_.get(); }

    // Folder where captures are written.
    std::string getCapturePath() const;
    void setCapturePath(const std::string& path);

    // NTP server for setting device clocks, as "host" or "host:port":
    // $CORVANE_NTP_SERVER, else "pool.ntp.org".
    std::string getNtpServer() const;
    void setNtpServer(const std::string& server);

    // Folder of the firmware images and their catalogue "firmware.xml",
    // shared with the desktop manager: $NERIVO_FIRMWARE_DIR, else
    // "/opt/halvorn/nerivo/firmware".
    std::string getFirmwareFolder() const;
    void setFirmwareFolder(const std::string& folder);

private:
    Configuration();

    std::unique_ptr<Logger> logger_;
    mutable std::mutex mutex_;
    std::string capturePath_;
    std::string ntpServer_;
    std::string firmwareFolder_;
};

// Logs through the server's logger with the call site.
#define CV_LOG(level, ...) Configuration::instance().logger()->log((level), __FILE__, __LINE__, __VA_ARGS__)
