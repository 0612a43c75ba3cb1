// The session's status queries on the real library and a private emulator:
// device lists read afresh, the capture-machine status, availability during
// a flash, and the last session.

#include "core/utils.h"
#include "firmware_image.h"
#include "firmware/nerivofirmwareupdater.h"
#include "index/database_fixture.h"
#include "manager_settings.h"
#include "session/ambrelsession.h"
#include "status/firmwaredocuments.h"
#include "status/status_fixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>


namespace corvane::testing {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Checks the replies to the session's read-only questions: device lists, capture-machine status,
// availability, firmware progress, the firmware catalogue and the last session. Device tests run
// against an emulator whose state changes in the background, so they poll with eventually() where
// a reply may lag behind. Some replies are compared as exact text, because parsing would hide
// spacing, escaping or key order. The flash test follows one job from idle through busy to
// finished, and the database tests show when a stored session takes the place of the one in
// memory.
class StatusQueriesTest : public StatusDocumentTest {
protected:
    void SetUp() override {
        StatusDocumentTest::SetUp();
        clearManagerSettings();
    }

    AmbrelSession session_;
};

// Uses a fixture without devices, so the lists are empty from the start and whole replies can be
// written out as text.
class NoDeviceQueriesTest : public NoDeviceLayerTest {
protected:
    AmbrelSession session_;
};

TEST_F(NoDeviceQueriesTest, EmptyListsAndTheOtherMembers) {
    EXPECT_EQ(session_.getDevices().json, devicesToJson({}));
    // The reply is a bare member without outer braces, ready to be placed into a larger object.
    // Tests that parse it have to add the braces themselves.
    EXPECT_EQ(session_.getDevicesStatus(), "\"devices\":[]");
    NerivoFirmwareUpdater updater;
    EXPECT_EQ(session_.getCaptureMachineStatus(updater),
              "{\"devices\":[],\"analyzer\": {\"running\":\"false\",\"error\":\"false\",\"message\":\"You can run a "
              "capture session or import a capture file\"},\"firmware_updates\":[],\"interfaces\":" +
                  captureInterfacesToJson() + "}");
}

TEST_F(StatusQueriesTest, GetDevicesListsEveryDeviceReadAfresh) {
    // The reply and the records it is compared with are read at different moments, so a mismatch
    // is tried again for up to 30 seconds.
    ASSERT_TRUE(eventually([&] {
        const CommandReply reply = session_.getDevices();
        EXPECT_EQ(reply.http_status, 200u);
        EXPECT_EQ(reply.message, "Successfully retrieved all nerivo nerivo_devices");
        return listsFreshRecords(reply.json);
    }, std::chrono::seconds(30)));
    EXPECT_EQ(json::parse(session_.getDevices().json)["devices"].size(), 2u);
}

TEST_F(StatusQueriesTest, ModelWithoutATextIsUnknownInEveryList) {
    emulator().control({{"cmd", "add"}, {"id", 3}, {"model", "0x4C"}});
    // The new device takes a moment to reach the library's list; asking earlier would test only
    // the first two.
    ASSERT_TRUE(eventually([] { return StatsThread::get_devices().size() == 3; }));
    // Gives a null value when the device is not listed, so a missing entry fails the comparison
    // with "Unknown" and cannot pass unnoticed.
    auto modelOf3 = [](const json& list) {
        for (const json& device : list) {
            if (device["mac"] == "00:1b:4e:00:00:03") {
                return device["model"];
            }
        }
        return json();
    };
    EXPECT_EQ(modelOf3(json::parse(session_.getDevices().json)["devices"]), "Unknown");
    EXPECT_EQ(modelOf3(json::parse("{" + session_.getDevicesStatus() + "}")["devices"]), "Unknown");
}

TEST_F(StatusQueriesTest, DevicesStatusUsesTheManagersAliasAndTheCaptureState) {
    // The alias is stored under the MAC without colons. It holds a quote, which the JSON text must
    // escape, and a two-byte UTF-8 letter, which must come through unchanged.
    storeDeviceAlias(QStringLiteral("001b4e000001"), QString::fromUtf8("Lab \"A\" \xC3\xBC"));
    {
        // The record's own name is not what the dashboard is shown.
        std::lock_guard<std::mutex> lock(StatsThread::devicesMutex);
        StatsThread::devices[2].friendly_name = "record name";
    }
    StatsThreadInfo capturing = device(1);
    // The same name goes into the folder path created below, ahead of the capture's start.
    capturing.friendly_name = "lab";
    capturing.setCapturePath(u"dump");
    capturing.dd_config.cacheSize = 104857600;
    ASSERT_TRUE(createDirectories(makeDatedFolderPath(Configuration::instance().getCapturePath(), "lab")));
    ASSERT_EQ(StatsThread::api_start(capturing), CommandSuccess);

    const std::string text = session_.getDevicesStatus();
    const ordered_json document = ordered_json::parse("{" + text + "}");
    ASSERT_EQ(document["devices"].size(), 2u);
    // The device table keeps no order.
    const bool rj45First = document["devices"][0]["mac"] == "00:1b:4e:00:00:01";
    const std::string rj45Entry = "{\"model\":\"Nerivo K+\",\"model_id\":5,\"mac\":\"00:1b:4e:00:00:01\","
                                  "\"friendly_name\":\"Lab \\\"A\\\" \xC3\xBC\",\"capturing\":\"1\","
                                  "\"capture_statistics\":{\n    \"bytes_dropped\"";
    // Looks for the entry in the raw text to pin spacing and escaping. It either opens the list or
    // follows the end of the other device's entry, depending on the order found above.
    EXPECT_NE(text.find(rj45First ? "\"devices\":[" + rj45Entry : "\n}}," + rj45Entry), std::string::npos) << text;
    EXPECT_TRUE(document["devices"][rj45First ? 0 : 1]["capture_statistics"]["is_running"].get<bool>());

    const ordered_json& other = document["devices"][rj45First ? 1 : 0];
    std::vector<std::string> keys;
    // ordered_json keeps the members in the order they were written, so this checks their sequence
    // too; plain json would sort the keys.
    for (const auto& member : other.items()) {
        keys.push_back(member.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "model_id", "mac", "friendly_name", "capturing",
                                              "capture_statistics"}));
    EXPECT_EQ(other["model_id"], 12);
    // Device 2 has no stored alias, so its name is empty even though its record was renamed above.
    EXPECT_EQ(other["friendly_name"], "");
    EXPECT_EQ(other["capturing"], "0");

    ASSERT_EQ(StatsThread::api_stop(capturing), CommandSuccess);
    // A successful stop does not promise that the status has changed already, so the test waits
    // until no device is shown as capturing.
    ASSERT_TRUE(eventually([&] { return session_.getDevicesStatus().find("\"capturing\":\"1\"") == std::string::npos; }));
}

// A flash in progress makes the machine unavailable and is left out of the
// status's update list; once it ends, the list holds it.
TEST_F(StatusQueriesTest, AvailabilityAndUpdatesAroundAFlash) {
    NerivoFirmwareUpdater updater;
    CommandReply free = session_.getAvailability(updater);
    EXPECT_EQ(free.http_status, 200u);
    EXPECT_EQ(free.json,
              "{\"general_message\":\"Capture machine available\",\"command\":\"get_availability\",\"analyzer\": "
              "{\"errors\":\"0\",\"message\":\"Sucessfully executed command\"},\"command_result\":" +
                  availabilityToJson("") + ",\"interfaces\":[],\"nerivos\":[]}");
    // With no flash running the text is empty, the same value that the availability document above
    // was built from.
    EXPECT_EQ(session_.flashStatusText(updater), "");

    const StatsThreadInfo rj45 = device(1);
    ASSERT_TRUE(updater.start(rj45, imageInfo(writeImage(emulator().folder(), "flash.bin", true))).start_success);
    const CommandReply busy = session_.getAvailability(updater);
    // Taken after the reply on purpose. If the job is still unfinished now, it was unfinished when
    // availability was asked, so that reply must have said busy.
    const std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job();
    ASSERT_NE(job, nullptr);
    if (!job->isFinished()) {  // a loaded machine may have finished already
        EXPECT_EQ(busy.http_status, 200u);
        EXPECT_EQ(busy.message, "Capture machine is not available, there is a firmware flash in progress");
        const json result = json::parse(busy.json)["command_result"];
        EXPECT_EQ(result["available"], false);
        ASSERT_EQ(result["information"].size(), 1u);
        EXPECT_EQ(result["information"][0]["device"]["mac"], "00:1b:4e:00:00:01");
        EXPECT_EQ(result["information"][0]["update_in_progress"], true);
        const json status = json::parse(session_.getCaptureMachineStatus(updater));
        EXPECT_EQ(status["firmware_updates"], json::array());
    }

    // Holding the job by shared_ptr keeps it valid for polling after the library has let go of it.
    ASSERT_TRUE(eventually([&] { return job->isFinished(); }, std::chrono::seconds(60)));
    // The same question that gave an empty update list during the flash now has one entry, and the
    // machine is available again.
    const json status = json::parse(session_.getCaptureMachineStatus(updater));
    ASSERT_EQ(status["firmware_updates"].size(), 1u);
    EXPECT_EQ(status["firmware_updates"][0]["update_success"], true);
    EXPECT_EQ(session_.getAvailability(updater).message, "Capture machine available");

    const CommandReply finished = session_.getFirmwareUpdateStatus(updater, rj45);
    EXPECT_EQ(finished.message,
              "The firmware update for device with mac [00:1b:4e:00:00:01] has completed successfully");
    EXPECT_EQ(json::parse(finished.json)["command"], "get_ambrel_firmware_update_status");
    EXPECT_EQ(json::parse(finished.json)["command_result"][0]["update_progress"], 100);
}

// An empty catalogue is written as null and not as an empty array, which readers of the list have
// to allow for.
TEST(FirmwaresQueryTest, EmptyAndFilledCatalogues) {
    AmbrelSession session;
    FirmwareStash catalogue;
    CommandReply empty = session.getFirmwares(catalogue);
    EXPECT_EQ(empty.http_status, 200u);
    EXPECT_EQ(empty.message, "Successfully returned all available firmware");
    EXPECT_EQ(empty.json, "{\n    \"firmwares\": null\n}");

    catalogue.entries[5] = imageInfo("/fw/kplus.bin");
    EXPECT_EQ(session.getFirmwares(catalogue).json, firmwaresToJson(catalogue.entries));
}

class LastSessionTest : public DatabaseTest {};

// getLastSession takes no database argument and looks for a stored session on each call. While
// there is none it describes the session object itself, and after the insert the stored one takes
// over.
TEST_F(LastSessionTest, DescribesTheCurrentSessionUntilOneIsStored) {
    std::unique_ptr<AmbrelDatabase> database = laidOut();
    AmbrelSession session;
    // Given to the in-memory session only, so the interface shows which of the two sessions a
    // reply describes.
    session.setInterfaces({NetworkInterface(1, "eth0", "AA:BB:CC:00:00:01")});
    CommandReply current = session.getLastSession();
    EXPECT_EQ(current.http_status, 200u);
    EXPECT_EQ(current.message, "No session is running");
    const json described = json::parse(current.json);
    EXPECT_EQ(described["command"], "unknown");
    EXPECT_EQ(described["interfaces"].size(), 1u);
    EXPECT_EQ(described["command_result"],
              json::parse(R"j({"sessions":[{"uuid":"","timezone":"N/A","start_ts":0,"end_ts":0,"user_name":"",
                  "user_permissions":"","running":false,"devices":[],
                  "interfaces":[{"id":1,"mac":"AA:BB:CC:00:00:01","name":"eth0"}]}]})j"));

    ASSERT_EQ(database->insertRow("User", "id, name, permissions, last_seen",
                                  {int64_t{5}, std::string("ann"), std::string("viewer"), int64_t{1}}),
              0u);
    ASSERT_EQ(database->insertRow("Session", "uuid, is_active, user, start_ts, end_ts, timezone",
                                  {std::string("s1"), int64_t{0}, int64_t{5}, int64_t{100}, int64_t{200},
                                   std::string("UTC")}),
              0u);
    // The stored session replaces the current one entirely: eth0 is gone from the interfaces, and
    // the uuid is empty although the row holds "s1".
    const json stored = json::parse(session.getLastSession().json)["command_result"]["sessions"];
    EXPECT_EQ(stored, json::parse(R"j([{"uuid":"","timezone":"UTC","start_ts":100,"end_ts":200,"user_name":"ann",
                  "user_permissions":"viewer","running":false,"devices":[],"interfaces":[]}])j"));
}

TEST_F(LastSessionTest, AnUnreadableDatabaseLeavesTheCurrentSession) {
    // A file that cannot be opened is looked for by its name in the working
    // folder, so that is made private too.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    // The folders in this path are never created, so the database cannot be opened.
    setDatabasePath(std::string(folder_ / "missing") + "/folder/ambrel-cv.db");
    AmbrelSession session;
    const json sessions = json::parse(session.getLastSession().json)["command_result"]["sessions"];
    // Put back before the checks, because the working folder belongs to the whole process and a
    // failing ASSERT would leave the test without restoring it.
    std::filesystem::current_path(previous);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["timezone"], "N/A");
}

}  // namespace
}  // namespace corvane::testing
