// The device command routes over loopback on the server object: their
// "Bad Json" refusals, a command answered as the session answers it, and a
// save during a capture that leaves the capture's selection alone.

#include "http/capture_request_json.h"
#include "http/server_on_loopback.h"
#include "session/capture_session_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvane::testing {
namespace {

using nlohmann::json;

using DeviceCommandRoutesTest = RoutesTest<CaptureSessionTest>;

// The message is pasted in unescaped, so it must hold no quote or backslash. Answers are compared
// as text, so the spacing in this literal, such as the blank after "analyzer":, counts as well.
std::string badJson(const std::string& message) {
    return R"({"general_message":")" + message +
           R"(","command":"Bad Json","analyzer": {"errors":"1","message":"Unable to execute command"},"nerivos":[]})";
}

TEST_F(DeviceCommandRoutesTest, EachRouteRefusesABadRequestWithItsMessage) {
    const std::string plain = badJson("Bad Json document for the given request");
    const std::string parseError = badJson("Bad Json document (Parse Error) for the given request");
    // The restart route alone is paired with the plain message. The other five say "Parse Error"
    // even for a body that parses.
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"/restartNerivo", plain},         {"/restoreNerivo", parseError},
        {"/saveNerivo", parseError},       {"/setDeviceTime", parseError},
        {"/updateNerivoFirmware", parseError}, {"/getNerivoFirmwareUpdateStatus", parseError},
    };
    // The first body is not JSON, the second parses but has no mac, and the third has a mac and
    // must still be refused. Six routes by three bodies make 18 requests.
    const std::vector<std::string> bodies = {
        "{not json", R"({"device": {"model": "Unknown"}})", R"({"device": {"mac": "00:1b:4e:00:00:77"}})"};
    for (const auto& [route, expected] : routes) {
        for (const std::string& body : bodies) {
            const nerivo::testing::HttpAnswer answer = server_->post(route, body);
            EXPECT_EQ(answer.status, 400) << route << " " << body;
            EXPECT_EQ(answer.body, expected) << route << " " << body;
        }
    }
}

TEST_F(DeviceCommandRoutesTest, ACommandAnswersAsTheSessionDoes) {
    const std::string body = R"({"device": {"mac": "00:1b:4e:00:00:02"}})";
    const nerivo::testing::HttpAnswer answer = server_->post("/getNerivoFirmwareUpdateStatus", body);
    // The expected reply comes from calling the session directly with the server's own firmware
    // updater. This works only as long as asking for the status twice gives the same answer.
    const CommandReply direct =
        session().getFirmwareUpdateStatus(HttpServer::instance().firmwareUpdater(), session().getDeviceInfo("00:1b:4e:00:00:02"));
    EXPECT_EQ(answer.status, static_cast<long>(direct.http_status));
    EXPECT_EQ(answer.body, direct.json);

    const nerivo::testing::HttpAnswer time =
        server_->post("/setDeviceTime", R"({"device": {"mac": "00:1b:4e:00:00:02", "timing_source": "GPS"}})");
    EXPECT_EQ(time.status, 200) << time.body;
    EXPECT_EQ(json::parse(time.body)["general_message"], "Successfully set device time from GPS");
}

TEST_F(DeviceCommandRoutesTest, ASaveDuringACaptureLeavesTheCaptureWhole) {
    // In nlohmann's brace lists, a list whose elements are all pairs led by a string becomes an
    // object. The outer list is therefore an object, while "nerivos" stays an array of two
    // devices.
    const json request = {{"nerivos", {captureDeviceJson(device(1), "tap-1"), captureDeviceJson(device(2), "tap-2")}},
                          {"analyzer", analyzerJson(settings()->es_port)}};
    // These are assertions because nothing checked later means much unless both devices are really
    // capturing.
    ASSERT_EQ(server_->post("/startCapture", request.dump()).status, 200);
    ASSERT_TRUE(capturing(1));
    ASSERT_TRUE(capturing(2));

    // The save names only device 1 while two are selected, so a save that replaced the selection
    // would leave a count other than 2.
    const nerivo::testing::HttpAnswer saved = server_->post(
        "/saveNerivo", R"({"device": {"mac": "00:1b:4e:00:00:01", "device_features": {}}})");
    EXPECT_EQ(saved.status, 200) << saved.body;
    {
        // The inner block drops the lock before the stop request goes out. A handler needing the
        // same lock would otherwise wait for this thread, which is itself waiting for the answer.
        const auto lock = session().lock();
        EXPECT_EQ(session().devices().size(), 2u);
    }
    const nerivo::testing::HttpAnswer stopped =
        stopUntilIdle(session(), [this] { return server_->get("/stopCaptureAll"); });
    EXPECT_EQ(stopped.status, 200) << stopped.body;
    // The stop must report both devices, including the one saved midway.
    EXPECT_EQ(json::parse(stopped.body)["nerivos"].size(), 2u);
    EXPECT_FALSE(capturing(1));
    EXPECT_FALSE(capturing(2));
    EXPECT_FALSE(session().isActive());
}

}  // namespace
}  // namespace corvane::testing
