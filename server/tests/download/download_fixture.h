#pragma once

// GET "/getCapture" over loopback on a daemon of this process: capture
// files under a private capture folder, indexed in a private database, and
// what tshark lists of the downloads and of the same windows of the sources.

#include "capture_files/capture_fixture.h"
#include "core/capture_roots.h"
#include "core/configuration.h"
#include "core/timetext.h"
#include "corvane_process.h"
#include "http/http_daemon.h"
#include "http_client.h"
#include "index/database_fixture.h"
#include "routes/route_areas.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {

using capture_test::Frame;
using nerivo::testing::HttpAnswer;

class DownloadTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        laidOut();
        // A download writes into tshark, which may have ended.
        ::signal(SIGPIPE, SIG_IGN);
        previousCapturePath_ = Configuration::instance().getCapturePath();
        std::filesystem::create_directories(root());
        Configuration::instance().setCapturePath(root());
        // As the server does before it serves.
        openCaptureRoots();
        addDownloadRoutes(routes_);
        port_ = freePort();
        ASSERT_TRUE(daemon_.start(std::string("127.0.0.1"), static_cast<uint16_t>(port_)));
    }

    void TearDown() override {
        daemon_.stop();
        Configuration::instance().setCapturePath(previousCapturePath_);
        DatabaseTest::TearDown();
    }

    std::string root() const { return folder_ / "captures"; }

    static void index(const std::string& path, uint64_t start, uint64_t end, const std::string& source = "eth0") {
        AmbrelDatabase database;
        ASSERT_EQ(database.insertCapture(CaptureRecord(path, source, "ambrel-0", start, end, 1)), 0u) << path;
    }

    // A pcapng file of the frames under the capture folder, indexed with the
    // span of its packets.
    std::string indexedFile(const std::string& name, const std::vector<Frame>& frames) const {
        const std::string path = capture_test::text2pcap(folder_, "captures/" + name, frames);
        index(path, toNanoseconds(frames.front().time), toNanoseconds(frames.back().time));
        return path;
    }

    std::string url(const std::string& query) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/getCapture?" + query;
    }
    HttpAnswer download(const std::string& query) const { return nerivo::testing::httpGet(url(query)); }

    // The body as a file, for the packet tools.
    std::string saved(const HttpAnswer& answer, const std::string& name = "download.pcapng") const {
        const std::string path = folder_ / name;
        writeWholeFile(path, answer.body);
        return path;
    }

    // What tshark lists of the window [start, end] of the files in turn,
    // narrowed by a display filter when one is given.
    std::vector<std::string> windowListing(const std::vector<std::string>& paths, uint64_t start, uint64_t end,
                                           const std::string& filter = "") const {
        std::string display = "( frame.time_epoch >= " + nanosecondsToString(start) +
                              " ) && ( frame.time_epoch <= " + nanosecondsToString(end) + " )";
        if (!filter.empty()) {
            display += " && (" + filter + ")";
        }
        std::vector<std::string> all;
        for (const std::string& path : paths) {
            const auto listed = capture_test::listing(path, display);
            all.insert(all.end(), listed.begin(), listed.end());
        }
        return all;
    }

    static uint64_t toNanoseconds(const std::string& secondsText) { return stringToNanoseconds(secondsText); }
    // A dashboard time: epoch milliseconds.
    static std::string dashboardTime(uint64_t nanoseconds) { return std::to_string(nanoseconds / 1000000); }

    RouteTable routes_;
    HttpDaemon daemon_{routes_};
    int port_ = 0;

private:
    std::string previousCapturePath_;
};

}  // namespace corvane::testing
