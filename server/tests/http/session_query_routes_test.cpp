// The status routes of the server over loopback, in this process so that a
// test can flash a device through the server's own updater: the device
// list, the capture-machine status, availability, the firmware catalogue and
// the last session.

#include "core/utils.h"
#include "corvane_process.h"
#include "firmware_image.h"
#include "http/http_server.h"
#include "http/server_on_loopback.h"
#include "http_client.h"
#include "index/ambreldatabase.h"
#include "index/database_settings.h"
#include "peers/command_line.h"
#include "peers/sentinel.h"
#include "status/status_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvane::testing {
namespace {

using nerivo::testing::httpGet;
using nlohmann::json;
using nlohmann::ordered_json;

using SessionRoutesTest = RoutesTest<StatusDocumentTest>;
using NoDeviceRoutesTest = RoutesTest<NoDeviceLayerTest>;

// Polls the route, as the records may need a moment to become fresh. The status is expected within
// the poll, so a single answer other than 200 fails the test even if a later attempt succeeds.
TEST_F(SessionRoutesTest, DeviceListIsReadAfresh) {
    ASSERT_TRUE(eventually(
        [&] {
            const nerivo::testing::HttpAnswer answer = server_->get("/getNerivos");
            EXPECT_EQ(answer.status, 200);
            return answer.status == 200 && listsFreshRecords(answer.body);
        },
        std::chrono::seconds(30)));
}

TEST_F(SessionRoutesTest, ModelWithoutATextIsListedAsUnknown) {
    emulator().control({{"cmd", "add"}, {"id", 3}, {"model", "0x4C"}});
    // The emulator's new device becomes visible only some time after the command, so the routes
    // are asked once the statistics thread lists all three.
    ASSERT_TRUE(eventually([] { return StatsThread::get_devices().size() == 3; }));
    for (const char* path : {"/getNerivos", "/getCMStatus"}) {
        const nerivo::testing::HttpAnswer answer = server_->get(path);
        // Fatal, because parsing the body of a failed answer could throw and hide the status.
        ASSERT_EQ(answer.status, 200) << path << answer.body;
        const json devices = json::parse(answer.body)["devices"];
        ASSERT_EQ(devices.size(), 3u) << path;
        size_t unknown = 0;
        for (const json& device : devices) {
            // The comparison adds 1 for a device that has both the text "Unknown" and the new MAC.
            // A total of one shows that the new device, and no other entry, matches.
            unknown += device["model"] == "Unknown" && device["mac"] == "00:1b:4e:00:00:03";
        }
        EXPECT_EQ(unknown, 1u) << path;
    }
}

// Members in order and without blanks but the analyser's one; a flash in
// progress is left out of "firmware_updates", a finished one listed; the
// machine is unavailable only while the flash runs.
TEST_F(SessionRoutesTest, CaptureMachineStatusAndAvailabilityAroundAFlash) {
    // The raw text is kept beside the parsed one, since blanks are lost in parsing.
    const std::string idle = server_->get("/getCMStatus").body;
    // ordered_json keeps the members in the order received. Plain json sorts them by name and
    // would put "analyzer" before "devices".
    const ordered_json status = ordered_json::parse(idle);
    std::vector<std::string> keys;
    for (const auto& member : status.items()) {
        keys.push_back(member.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"devices", "analyzer", "firmware_updates", "interfaces"}));
    EXPECT_EQ(idle.substr(0, 12), "{\"devices\":[");
    // Begins with the end of a device object, so it also requires a list that is not empty. The
    // interfaces depend on the machine and are therefore asked for here instead of written out.
    const std::string tail = "}],\"analyzer\": {\"running\":\"false\",\"error\":\"false\",\"message\":\"You can run a "
                             "capture session or import a capture file\"},\"firmware_updates\":[],\"interfaces\":" +
                             captureInterfacesToJson() + "}";
    // The min keeps the subtraction from wrapping around. With a body of 50 characters and a tail
    // of 200, the start is 50 - 50 = 0, and the comparison fails with the whole body shown instead
    // of substr throwing.
    EXPECT_EQ(idle.substr(idle.size() - std::min(idle.size(), tail.size())), tail);

    const nerivo::testing::HttpAnswer available = server_->get("/getAvailability");
    EXPECT_EQ(available.status, 200);
    // While the machine is free, "information" is the string "{}". During a flash it is an array
    // with the devices being flashed, as checked further down.
    EXPECT_EQ(available.body,
              "{\"general_message\":\"Capture machine available\",\"command\":\"get_availability\",\"analyzer\": "
              "{\"errors\":\"0\",\"message\":\"Sucessfully executed command\"},\"command_result\":{\n    "
              "\"available\": true,\n    \"information\": \"{}\"\n},\"interfaces\":[],\"nerivos\":[]}");

    // The updater has to be the server's own, so that the routes report on the very job started
    // here.
    NerivoFirmwareUpdater& updater = HttpServer::instance().firmwareUpdater();
    ASSERT_TRUE(updater.start(device(1), imageInfo(writeImage(server_->folder(), "flash.bin", true))).start_success);
    // The shared pointer keeps the job alive for the polling below, even if the server lets go of
    // it first.
    const std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job();
    ASSERT_NE(job, nullptr);
    // Both answers are fetched before the job is asked whether it has finished. If it is still
    // running after them, it was running during both, and the checks hold. Asking first would let
    // the flash end between the question and the requests.
    const nerivo::testing::HttpAnswer busy = server_->get("/getAvailability");
    const json during = json::parse(server_->get("/getCMStatus").body);
    if (!job->isFinished()) {  // a loaded machine may have finished already
        EXPECT_EQ(busy.status, 200);
        const json reply = json::parse(busy.body);
        EXPECT_EQ(reply["general_message"], "Capture machine is not available, there is a firmware flash in progress");
        EXPECT_EQ(reply["command_result"]["available"], false);
        EXPECT_EQ(reply["command_result"]["information"][0]["device"]["mac"], "00:1b:4e:00:00:01");
        EXPECT_EQ(during["firmware_updates"], json::array());
    }

    // Waits for the real end of the flash, as the checks from here on need a finished job and are
    // not skipped on a slow machine.
    ASSERT_TRUE(eventually([&] { return job->isFinished(); }, std::chrono::seconds(60)));
    const json after = json::parse(server_->get("/getCMStatus").body);
    // Fatal, since the next lines read element 0.
    ASSERT_EQ(after["firmware_updates"].size(), 1u);
    EXPECT_EQ(after["firmware_updates"][0]["device"]["mac"], "00:1b:4e:00:00:01");
    EXPECT_EQ(after["firmware_updates"][0]["update_success"], true);
    EXPECT_EQ(json::parse(server_->get("/getAvailability").body)["command_result"]["available"], true);
}

TEST_F(NoDeviceRoutesTest, EmptyListsCatalogueAndDatabase) {
    const nerivo::testing::HttpAnswer devices = server_->get("/getNerivos");
    EXPECT_EQ(devices.status, 200);
    EXPECT_EQ(devices.body, devicesToJson({}));
    // The first 28 characters reach just into the analyser's object, enough to show an empty
    // device list followed directly by "analyzer".
    EXPECT_EQ(server_->get("/getCMStatus").body.substr(0, 28), "{\"devices\":[],\"analyzer\": {\"");

    const nerivo::testing::HttpAnswer firmwares = server_->get("/getNerivoFirmwares");
    EXPECT_EQ(firmwares.status, 200);
    // An empty catalogue is written as null and not as an empty array, so clients have to accept
    // both forms. The fixture clears the stash before the server starts.
    EXPECT_EQ(firmwares.body, "{\n    \"firmwares\": null\n}");

    const nerivo::testing::HttpAnswer last = server_->get("/getLastSession");
    EXPECT_EQ(last.status, 200);
    // Without a stored session the list still holds one entry, filled with zeros, empty texts and
    // the time zone "N/A".
    EXPECT_EQ(last.body,
              "{\"general_message\":\"No session is running\",\"command\":\"unknown\",\"analyzer\": "
              "{\"errors\":\"0\",\"message\":\"Sucessfully executed command\"},\"command_result\":{\n"
              "    \"sessions\": [\n        {\n            \"devices\": [],\n            \"end_ts\": 0,\n"
              "            \"interfaces\": [],\n            \"running\": false,\n            \"start_ts\": 0,\n"
              "            \"timezone\": \"N/A\",\n            \"user_name\": \"\",\n"
              "            \"user_permissions\": \"\",\n            \"uuid\": \"\"\n        }\n    ]\n},"
              "\"interfaces\":[],\"nerivos\":[]}");
}

TEST_F(NoDeviceRoutesTest, FixtureCatalogueAndStoredSession) {
    // The folder is the one ServerOnLoopback set as firmware folder. Both entries share their name
    // and file but differ in versions and type.
    writeWholeFile(server_->folder() + "/firmware/firmware.xml", R"(<devices>
  <device><name>K+ family</name><file>kplus.bin</file><swversion>1.0.2.7</swversion><hwversion>3</hwversion><type>5</type></device>
  <device><name>K+ family</name><file>kplus.bin</file><swversion>9.9.9.9</swversion><hwversion>4</hwversion><type>8</type></device>
</devices>)");
    // The file was written after the server had started, so it is loaded by hand before the route
    // is asked.
    ASSERT_TRUE(FirmwareStash::instance().load());
    const json firmwares = json::parse(server_->get("/getNerivoFirmwares").body)["firmwares"];
    // The two entries come back as one firmware with two types, not as two firmwares.
    ASSERT_EQ(firmwares.size(), 1u);
    EXPECT_EQ(firmwares[0]["firmware_name"], "K+ family");
    EXPECT_EQ(firmwares[0]["types"].size(), 2u);

    // Works on the server's private database, whose path ServerOnLoopback has set. An insertRow
    // that succeeds returns 0.
    AmbrelDatabase database;
    ASSERT_EQ(database.insertRow("User", "id, name, permissions, last_seen",
                                 {int64_t{2}, std::string("root"), std::string("admin"), int64_t{1}}),
              0u);
    // The third value, 2, is the id of the user stored above. Through it the reply gets the name
    // "root" and the permissions "admin".
    ASSERT_EQ(database.insertRow("Session", "uuid, is_active, user, start_ts, end_ts, timezone",
                                 {std::string("s"), int64_t{1}, int64_t{2}, int64_t{10}, int64_t{20},
                                  std::string("CET")}),
              0u);
    // The test's own connection is closed before the route reads the rows.
    database.close();
    const nerivo::testing::HttpAnswer last = server_->get("/getLastSession");
    EXPECT_EQ(last.status, 200);
    const json reply = json::parse(last.body);
    // The message speaks of this server's session, the document of the stored one.
    EXPECT_EQ(reply["general_message"], "No session is running");
    // is_active 1 becomes "running": true, and 10 and 20 are passed on as they are. The stored
    // uuid "s" is not part of the reply, where "uuid" is empty. Both sides are parsed, so the
    // order of members does not matter.
    EXPECT_EQ(reply["command_result"]["sessions"],
              json::parse(R"j([{"uuid":"","timezone":"CET","start_ts":10,"end_ts":20,"user_name":"root",
                  "user_permissions":"admin","running":true,"devices":[],"interfaces":[]}])j"));
}

TEST_F(NoDeviceRoutesTest, AnalyzerFollowsTheProgramTheServerRuns) {
    using namespace std::chrono_literals;
    ::setenv("SENTINEL_STANDIN_RECORD", (server_->folder() + "/record").c_str(), 1);
    // The waits belong to the class and not to one object, so they would carry over into later
    // tests if they were not put back.
    Sentinel::setWaits({100ms, 200ms, 500ms, 10s});
    // The destructor runs on every way out of the test, including the return of a failed ASSERT,
    // so neither the program nor the waits outlive it. It stops the program first, while the
    // test's waits still apply, and only then restores the defaults.
    struct StopAtEnd {
        ~StopAtEnd() {
            Sentinel::stop();
            Sentinel::setWaits(Sentinel::Waits{});
        }
    } stopAtEnd;

    Sentinel sentinel;
    // The command is one string, so the path is quoted to stay a single argument even if it
    // contains blanks.
    sentinel.command = quoteArgument(SENTINEL_STANDIN_PATH) + " /c --interface \"lo\" --dns-mode 1";
    ASSERT_EQ(sentinel.start(), Sentinel::Success);
    // Searches the raw text from the end of the device list to the start of "firmware_updates", so
    // the position of the analyser between them is checked too.
    EXPECT_NE(server_->get("/getCMStatus").body.find(
                  "],\"analyzer\": {\"running\":\"true\",\"error\":\"false\",\"message\":\"To start a new session "
                  "stop your current job or wait until its finished\"},\"firmware_updates\":"),
              std::string::npos);

    // The status is read right after stop() without polling, so the server must report the program
    // as ended by the time stop() returns.
    ASSERT_EQ(Sentinel::stop(), Sentinel::Success);
    const json analyzer = json::parse(server_->get("/getCMStatus").body)["analyzer"];
    // "running" and "error" are the strings "true" and "false", not JSON booleans. A change of
    // type would fail here.
    EXPECT_EQ(analyzer, json({{"running", "false"},
                              {"error", "false"},
                              {"message", "You can run a capture session or import a capture file"}}));
}

}  // namespace
}  // namespace corvane::testing
