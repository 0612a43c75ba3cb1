// The capture routes over loopback on the server object: starting a
// capture, stopping it, the devices' capture state and the dashboard's
// search, on the emulator with the sentinel and Elasticsearch stand-ins.

#include "http/capture_request_json.h"
#include "http/server_on_loopback.h"
#include "peers/command_line.h"
#include "session/capture_session_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <thread>

namespace corvane::testing {
namespace {

using nlohmann::json;

class CaptureRoutesTest : public RoutesTest<CaptureSessionTest> {
public:
    // The request builders are public because the rows of RefusalsOverHttp call them through a
    // CaptureRoutesTest reference. The test body belongs to a derived class, which may not reach
    // protected members that way.
    json deviceEntry(uint64_t handle, const std::string& friendlyName) {
        return captureDeviceJson(device(handle), friendlyName);
    }
    // The port comes from the fixture's settings; rows that need an unreachable Elasticsearch
    // overwrite it in the finished request.
    json analyzer() const { return analyzerJson(settings()->es_port); }
    // One name has a space and the other a hyphen, so the comparison of argument vectors also
    // covers a name that must survive the splitting of the command line.
    json twoDevices() {
        return {{"nerivos", {deviceEntry(1, "tap one"), deviceEntry(2, "tap-2")}}, {"analyzer", analyzer()}};
    }

protected:
    nerivo::testing::HttpAnswer startCapture(const json& request) const {
        return server_->post("/startCapture", request.dump());
    }
};

TEST_F(CaptureRoutesTest, CaptureStartsAndStopsOverHttp) {
    const nerivo::testing::HttpAnswer started = startCapture(twoDevices());
    ASSERT_EQ(started.status, 200) << started.body;
    const json document = json::parse(started.body);
    EXPECT_EQ(document["general_message"], "Correctly started capture");
    EXPECT_EQ(document["nerivos"].size(), 2u);
    // The start answers once the analyser runs, not once it has written.
    ASSERT_TRUE(eventually([&] { return !runs().empty() && runs()[0].has("ready"); }, 30s));
    // Checked after the wait, so that two devices are shown to share a single analyser run.
    ASSERT_EQ(runs().size(), 1u);
    {
        // The command is built from the session's state, so the lock is held while building it.
        // The inner block gives it back before the next requests are sent.
        const auto lock = session().lock();
        EXPECT_EQ(runs()[0].argv, splitCommandLine(session().buildCaptureCommand()));
    }
    EXPECT_TRUE(capturing(1));
    EXPECT_TRUE(capturing(2));

    const nerivo::testing::HttpAnswer status = server_->get("/getDevices");
    ASSERT_EQ(status.status, 200);
    const json devices = json::parse(status.body)["devices"];
    ASSERT_EQ(devices.size(), 2u);
    // The state is the text "1", not a number or a boolean; comparing with 1 would fail.
    EXPECT_EQ(devices[0]["capturing"], "1");

    // A stop can answer 200 while a device still captures, as
    // ADeviceThatKeepsCapturingAnswersCodeFive shows, so the request is passed as a callable that
    // can be sent again.
    const nerivo::testing::HttpAnswer stopped =
        stopUntilIdle(session(), [this] { return server_->get("/stopCaptureAll"); });
    ASSERT_EQ(stopped.status, 200) << stopped.body;
    EXPECT_EQ(json::parse(stopped.body)["general_message"], "Correctly stopped capture");
    // The analyser is told to stop through its standard input: exactly one STOP line, then the end
    // of input.
    EXPECT_EQ(runs()[0].input, "STOP\r\n");
    EXPECT_TRUE(runs()[0].has("eof"));
    EXPECT_FALSE(capturing(1));
    EXPECT_FALSE(capturing(2));
    EXPECT_FALSE(session().isActive());
    // Equal times are accepted, as a short capture can start and end on the same tick.
    EXPECT_GE(session().endTs(), session().startTs());
}

TEST_F(CaptureRoutesTest, RefusalsOverHttp) {
    struct Row {
        const char* name;
        // A function rather than a finished document, so that a row can also change the
        // surroundings, such as the disk probe, just before its request is sent.
        std::function<json(CaptureRoutesTest&)> request;
        long status;
        std::string bodyPart;
    };
    const std::vector<Row> rows = {
        {"low space",
         [](CaptureRoutesTest& test) {
             // 400 MiB against 10 GiB, where the loop below sets 100 GiB against 1 TiB. The LL
             // suffix is needed because 10 << 30 does not fit a 32-bit int.
             AmbrelSession::setDiskSpaceProbe(
                 [](const std::string&) { return AmbrelSession::DiskSpace{400LL << 20, 10LL << 30}; });
             return test.twoDevices();
         },
         507, "Low disk space, cannot start capture"},
        {"no analyser",
         [](CaptureRoutesTest& test) { return json{{"nerivos", {test.deviceEntry(1, "tap")}}}; }, 500,
         "Unable to start capture, internal problems"},
        {"seven entries, Elasticsearch down",
         [](CaptureRoutesTest& test) {
             json request = test.twoDevices();
             for (int i = 0; i < 5; ++i) {
                 // Two entries plus five make seven, one above the limit. With two devices
                 // connected, 1 + i % 2 gives the handles 1, 2, 1, 2, 1, so the devices repeat.
                 request["nerivos"].push_back(test.deviceEntry(1 + i % 2, "tap" + std::to_string(i)));
             }
             // Elasticsearch is made unreachable as well: the expected 400 instead of 503 shows
             // that the number of entries is judged first.
             request["analyzer"]["es_port"] = std::to_string(freePort());
             return request;
         },
         400, "maximum 6 nerivo_devices allowed"},
        {"device not connected",
         [](CaptureRoutesTest& test) {
             json request = test.twoDevices();
             // Well formed, but the address of no connected device; the answer must name it.
             request["nerivos"][1]["mac"] = "00:1b:4e:00:00:77";
             return request;
         },
         500, "00:1b:4e:00:00:77"},
        {"Elasticsearch down",
         [](CaptureRoutesTest& test) {
             json request = test.twoDevices();
             request["analyzer"]["es_port"] = "1";
             return request;
         },
         503, "Elasticsearch from capture machine at 127.0.0.1:1 is offline"},
        {"friendly name with a folder",
         [](CaptureRoutesTest& test) {
             // The friendly name becomes part of the capture folder's name, where a slash would
             // start another folder level.
             return json{{"nerivos", {test.deviceEntry(1, "a/b")}}, {"analyzer", test.analyzer()}};
         },
         500, "Unable to start capture, internal problems"},
        {"nothing selected", [](CaptureRoutesTest& test) { return json{{"analyzer", test.analyzer()}}; }, 400,
         "Bad Json document for the given request"},
        {"Elasticsearch address refused",
         [](CaptureRoutesTest& test) {
             json request = test.twoDevices();
             // The slash and the question mark would end the host part of a URL, so this is
             // refused as a bad document before a connection matters.
             request["analyzer"]["es_host"] = "evil.example/x?";
             return request;
         },
         400, "Bad Json document for the given request"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set again for each row, since the low-space row replaces it. It must come before
        // row.request() runs, or it would undo that row's own probe.
        AmbrelSession::setDiskSpaceProbe(
            [](const std::string&) { return AmbrelSession::DiskSpace{100LL << 30, 1LL << 40}; });
        const nerivo::testing::HttpAnswer answer = startCapture(row.request(*this));
        EXPECT_EQ(answer.status, row.status) << answer.body;
        EXPECT_NE(answer.body.find(row.bodyPart), std::string::npos) << answer.body;
        // A refusal must leave nothing behind: no analyser run, no active session and device 1 not
        // capturing.
        EXPECT_TRUE(runs().empty());
        EXPECT_FALSE(session().isActive());
        EXPECT_FALSE(capturing(1));
    }
    // Both sides are parsed, so the whole document is compared without regard to member order or
    // spacing.
    const json badJson = json::parse(startCapture(json{{"analyzer", analyzer()}}).body);
    EXPECT_EQ(badJson, json::parse(R"({"general_message":"Bad Json document for the given request",)"
                                   R"("command":"Bad Json","analyzer":{"errors":"1","message":)"
                                   R"("Unable to execute command"},"nerivos":[]})"));
}

TEST_F(CaptureRoutesTest, ASecondStartKeepsTheRunningSelection) {
    ASSERT_EQ(startCapture({{"nerivos", {deviceEntry(1, "tap")}}, {"analyzer", analyzer()}}).status, 200);
    // Holding the shared pointer keeps the settings object alive, so a replacement could not get
    // the same address and pass the comparison below.
    const std::shared_ptr<Sentinel> running = HttpServer::instance().analyzerSettings();

    json other = twoDevices();
    // The second request differs in devices, friendly name and index, so that taking over part of
    // it would show.
    other["analyzer"]["es_index"] = "other";
    const nerivo::testing::HttpAnswer again = startCapture(other);
    EXPECT_EQ(again.status, 503) << again.body;
    const json document = json::parse(again.body);
    EXPECT_EQ(document["general_message"], "Cannot start capture, it is still running");
    EXPECT_EQ(document["analyzer"]["message"], "It is already running");
    EXPECT_EQ(HttpServer::instance().analyzerSettings(), running);
    {
        const auto lock = session().lock();
        ASSERT_EQ(session().devices().size(), 1u);
        EXPECT_EQ(session().devices()[0].friendly_name, "tap");
    }
    EXPECT_FALSE(capturing(2));
    ASSERT_TRUE(eventually([&] { return !runs().empty(); }, 30s));
    EXPECT_EQ(runs().size(), 1u);

    EXPECT_EQ(stopUntilIdle(session(), [this] { return server_->get("/stopCaptureAll"); }).status, 200);
    EXPECT_FALSE(capturing(1));
}

TEST_F(CaptureRoutesTest, ADeviceThatKeepsCapturingAnswersCodeFive) {
    ASSERT_EQ(startCapture(twoDevices()).status, 200);
    // Set after the start, so that the capture begins normally and only device 1's stop command
    // fails.
    emulator().control({{"cmd", "fault"}, {"id", 1}, {"code", kDiskDumpStop}, {"kind", "fail"}, {"count", -1}});
    // One plain stop instead of stopUntilIdle, because the session is expected to stay active.
    const nerivo::testing::HttpAnswer stopped = server_->get("/stopCaptureAll");
    EXPECT_EQ(stopped.status, 200);
    const json document = json::parse(stopped.body);
    EXPECT_EQ(document["general_message"],
              "Correctly stopped the selected nerivo_devices, however the capture didn't stop completely because "
              "there are still nerivo_devices capturing");
    // The request as a whole answers 200; the failure shows in the entry of device 1, the first
    // one selected.
    EXPECT_EQ(document["nerivos"][0]["errors"], "1");
    EXPECT_TRUE(session().isActive());
}

TEST_F(CaptureRoutesTest, SearchAnswersTheServersAddressOnly) {
    const nerivo::testing::HttpAnswer address = server_->post("/search", R"({"target":"cv_address"})");
    EXPECT_EQ(address.status, 200);
    EXPECT_EQ(address.body, "[\"127.0.0.1:" + std::to_string(server_->port()) + "\"]");
    EXPECT_TRUE(log_.contains("Got Grafana's Simple Json /search request to get my address"));
    // A longer name that begins with the right one, a body that is not JSON, a target that is not
    // text and an empty body get the same refusal.
    for (const std::string body : {R"({"target":"cv_addresses"})", "not json", R"({"target":1})", ""}) {
        const nerivo::testing::HttpAnswer other = server_->post("/search", body);
        EXPECT_EQ(other.status, 400) << body;
        EXPECT_EQ(other.body, "Unhandled search request") << body;
    }
}

TEST_F(CaptureRoutesTest, DeviceStatusListsTheConnectedDevices) {
    const nerivo::testing::HttpAnswer answer = server_->get("/getDevices");
    ASSERT_EQ(answer.status, 200);
    // getDevicesStatus() gives the member without its enclosing braces, which the route adds.
    EXPECT_EQ(answer.body, "{" + session().getDevicesStatus() + "}");
    const json document = json::parse(answer.body);
    ASSERT_EQ(document["devices"].size(), 2u);
    for (const json& device : document["devices"]) {
        EXPECT_EQ(device["capturing"], "0");
    }

    emulator().control({{"cmd", "remove"}, {"id", 1}});
    emulator().control({{"cmd", "remove"}, {"id", 2}});
    // The server notices a removed device with some delay, so the empty list is waited for before
    // asking.
    ASSERT_TRUE(eventually([] { return StatsThread::get_devices().empty(); }));
    const nerivo::testing::HttpAnswer none = server_->get("/getDevices");
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.body, R"({"devices":[]})");
}

// Starts, stops and device commands from several clients at once: every
// request is answered, and a last stop leaves nothing running.
TEST_F(CaptureRoutesTest, ConcurrentClientsFinish) {
    std::vector<std::thread> clients;
    const json request = twoDevices();
    const std::string save = R"({"device": {"mac": "00:1b:4e:00:00:01", "device_features": {}}})";
    const std::string time = R"({"device": {"mac": "00:1b:4e:00:00:02", "timing_source": "GPS"}})";
    // Sized before the threads start and not resized later, so each client can write its own
    // element without a lock.
    std::vector<long> statuses(9, 0);
    for (size_t i = 0; i < statuses.size(); ++i) {
        // The index is captured by value, as the loop goes on changing it while the clients run.
        clients.emplace_back([&, i] {
            switch (i % 3) {
            case 0: statuses[i] = startCapture(request).status; break;
            case 1: statuses[i] = server_->get("/stopCaptureAll").status; break;
            // Of the nine clients, 0, 3 and 6 start, 1, 4 and 7 stop, 2 and 8 set the device time
            // and 5 saves a device.
            default: statuses[i] = server_->post(i % 2 ? "/saveNerivo" : "/setDeviceTime", i % 2 ? save : time).status;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (long status : statuses) {
        // Which client wins is open, so 503 is accepted too, the answer a start gets while a
        // capture runs.
        EXPECT_TRUE(status == 200 || status == 503) << status;
    }
    // Sent after the joins, so no start can follow this stop.
    EXPECT_EQ(stopUntilIdle(session(), [this] { return server_->get("/stopCaptureAll"); }).status, 200);
    EXPECT_FALSE(session().isActive());
    EXPECT_FALSE(capturing(1));
    EXPECT_FALSE(capturing(2));
    EXPECT_FALSE(Sentinel::isRunning());
}

}  // namespace
}  // namespace corvane::testing
