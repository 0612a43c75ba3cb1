#pragma once

// The server object and its daemon on 127.0.0.1 inside the test program, so
// that a test can reach the server's session, updater and seams, with a
// private database laid out and an empty firmware catalogue; all gone again
// at the end.

#include "core/configuration.h"
#include "core/utils.h"
#include "corvane_process.h"
#include "firmware/firmwarestash.h"
#include "http/http_server.h"
#include "http_client.h"
#include "index/ambreldatabase.h"
#include "index/database_settings.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace corvane::testing {

class ServerOnLoopback {
public:
    // configure: settings to make before the server starts, given the
    // server's private folder.
    explicit ServerOnLoopback(const std::function<void(const std::string& folder)>& configure = {})
        : port_(freePort()) {
        setDatabasePath(folder_ / "ambrel-cv.db");
        AmbrelDatabase schema;
        EXPECT_EQ(schema.init(), 0u);
        schema.close();
        {
            std::lock_guard<std::mutex> lock(FirmwareStash::instance().lock);
            FirmwareStash::instance().entries.clear();
        }
        createDirectories(folder_ / "firmware");
        Configuration::instance().setFirmwareFolder(folder_ / "firmware");
        Configuration::instance().setHost("127.0.0.1");
        Configuration::instance().setPort(static_cast<uint32_t>(port_));
        if (configure) {
            configure(folder_.path());
        }
        EXPECT_EQ(HttpServer::instance().start(), HttpServer::Started);
    }
    ~ServerOnLoopback() {
        HttpServer::destroy();
        setDatabasePath(kDefaultDatabasePath);
    }
    ServerOnLoopback(const ServerOnLoopback&) = delete;
    ServerOnLoopback& operator=(const ServerOnLoopback&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    nerivo::testing::HttpAnswer get(const std::string& path) const { return nerivo::testing::httpGet(url(path)); }
    nerivo::testing::HttpAnswer post(const std::string& path, const std::string& body) const {
        return nerivo::testing::httpPost(url(path), body);
    }
    std::string folder() const { return folder_.path(); }
    int port() const { return port_; }

private:
    TempFolder folder_;
    int port_;
};

// The server on the device layer of DeviceLayer's emulator.
template <class DeviceLayer>
class RoutesTest : public DeviceLayer {
protected:
    void SetUp() override {
        DeviceLayer::SetUp();
        server_ = std::make_unique<ServerOnLoopback>();
    }
    void TearDown() override {
        server_.reset();
        DeviceLayer::TearDown();
    }
    AmbrelSession& session() const { return HttpServer::instance().session(); }

    std::unique_ptr<ServerOnLoopback> server_;
};

}  // namespace corvane::testing
